// SPDX-License-Identifier: MIT
// The file services on the Win32 API. A kernel handle fits in 32 bits
// (sign-extended) on 64-bit Windows, so TextFile::fd holds the handle (a
// small positive number), and -1 is INVALID_HANDLE_VALUE.
#include <windows.h>
#undef CreateFile  // the tool's own CreateFile, not the Win32 macro

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"
#include "platform/file_host.h"
#include "platform/files.h"
#include "platform/wide_windows.h"

namespace tunetab {
namespace {

struct ErrorMapping {
  DWORD host_error;
  std::uint16_t code;
};

constexpr std::uint16_t kCodeOther = 162;  // general failure

// 2 to 5 are the tool's own codes; a critical device error N is 150 + N.
constexpr auto kErrorCodes = std::to_array<ErrorMapping>({
    {ERROR_FILE_NOT_FOUND, 2},
    {ERROR_PATH_NOT_FOUND, 3},
    {ERROR_TOO_MANY_OPEN_FILES, 4},
    {ERROR_ACCESS_DENIED, 5},
    {ERROR_DIRECTORY, 3},  // a file where a directory is needed
    {ERROR_DISK_FULL, kDiskWriteError},
    {ERROR_HANDLE_DISK_FULL, kDiskWriteError},
    {ERROR_WRITE_PROTECT, 150},
    {ERROR_NOT_READY, 152},
});

// The temporary output file being written, for the console control
// handler. At most one output file is open at a time.
std::array<wchar_t, MAX_PATH> unfinished_output{};
volatile LONG unfinished_output_armed = 0;
// The temporary output file is marked for removal at its last close (not
// every file system takes the mark).
bool temporary_marked = false;

HANDLE HandleOf(const TextFile& file) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle is stored sign-extended
  return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(file.fd));
}

void SetHandle(TextFile& file, HANDLE handle) {
  file.fd = static_cast<int>(reinterpret_cast<INT_PTR>(handle));
}

// The system's text of an error number, without its line end and final
// point; "Windows error N" where the system has none.
std::string HostMessage(DWORD host_error) {
  std::array<char, 256> text{};
  DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       host_error, 0, text.data(), static_cast<DWORD>(text.size()), nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == ' ' || text[length - 1] == '.')) {
    --length;
  }
  if (length == 0) return "Windows error " + std::to_string(host_error);
  return {text.data(), length};
}

// Stores the code of a refused operation on name, with its sentence.
void FailWith(DWORD host_error, std::string_view operation, std::string_view name) {
  StoreRefusal(ErrorCodeFor(static_cast<int>(host_error)), operation, name,
               HostMessage(host_error));
}
void FailWithLastError(std::string_view operation, std::string_view name) {
  FailWith(::GetLastError(), operation, name);
}

// The name (UTF-8) in the UTF-16 form of the Win32 calls.
std::wstring Wide(const std::string& name) { return WideFromUtf8(name); }

// The full path in the form of the kernel's rename ("\\??\\C:\\...",
// "\\??\\UNC\\server\\..."), which no length limit applies to.
std::wstring KernelPath(const std::string& path) {
  const std::wstring wide = Wide(path);
  std::wstring full(::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr), L'\0');
  full.resize(
      ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
  if (full.starts_with(L"\\\\?\\")) return L"\\??\\" + full.substr(4);
  if (full.starts_with(L"\\\\")) return L"\\??\\UNC\\" + full.substr(2);
  return L"\\??\\" + full;
}

// Marks an open file for removal when its last handle closes, or takes the
// mark back; false where the file system refuses it.
bool MarkForRemoval(HANDLE handle, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// Another program (an editor, a virus scanner) holding the file gives one
// of these; it may close it a moment later.
bool HeldByAnotherProgram(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

// Repeats attempt while it fails because the file is held, with a growing
// pause, for about two seconds; true when it succeeded, else the last
// error stays in GetLastError.
template <typename Attempt>
bool RetryWhileHeld(Attempt attempt) {
  constexpr ULONGLONG kBoundMs = 2000;
  const ULONGLONG start = ::GetTickCount64();
  DWORD pause_ms = 10;
  for (;;) {
    if (attempt()) return true;
    const DWORD error = ::GetLastError();
    if (!HeldByAnotherProgram(error) || ::GetTickCount64() - start >= kBoundMs) {
      ::SetLastError(error);
      return false;
    }
    ::Sleep(pause_ms);
    pause_ms = std::min<DWORD>(pause_ms * 2, 250);
  }
}

// Ends a replace that the retries did not get through: 5, and the sentence
// that says why, unless the file itself refuses (read-only, a directory).
void FailHeld(const std::string& name, DWORD error) {
  const DWORD attributes = ::GetFileAttributesW(Wide(name).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0) {
    ExplainFailure(
        name +
        " could not be replaced: another program holds it open; close it there and run again");
    return FailWith(ERROR_ACCESS_DENIED, "move the new file to", name);
  }
  FailWith(error, "move the new file to", name);
}

// True when the directory of path refuses this process new files: a probe
// file of a fresh name cannot be created there either. A denial for one
// name only (a file still being removed, a scanner) is not the directory's.
bool DirectoryRefusesNewEntries(const std::string& path) {
  const std::string probe = path + ".~probe" + std::to_string(::GetCurrentProcessId());
  const HANDLE handle =
      ::CreateFileW(Wide(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
    return false;
  }
  return ::GetLastError() == ERROR_ACCESS_DENIED;
}

void ArmDiscard(const std::wstring& path) {
  ::InterlockedExchange(&unfinished_output_armed, 0);
  std::wmemcpy(unfinished_output.data(), path.c_str(), path.size() + 1);
  ::InterlockedExchange(&unfinished_output_armed, 1);
}

void DisarmDiscard(const std::wstring& path) {
  if (unfinished_output_armed != 0 && path == unfinished_output.data()) {
    ::InterlockedExchange(&unfinished_output_armed, 0);
  }
}

// Closes the handle and removes an unfinished temporary file; an old file
// waiting to be overwritten in place is left as it was.
void Release(TextFile& file) noexcept {
  if (file.fd != -1) {
    if (!file.temporary.empty() && temporary_marked) MarkForRemoval(HandleOf(file), true);
    ::CloseHandle(HandleOf(file));
  }
  if (!file.temporary.empty()) {
    // Removed before the handler forgets it (already gone when it was
    // marked for removal).
    const std::wstring temporary = Wide(file.temporary);
    ::DeleteFileW(temporary.c_str());
    DisarmDiscard(temporary);
  }
  ResetClosedFile(file);
}

// Creates a new file beside the target ("iftable.inc.~1" ...); its name
// goes to file.temporary. Shared for deletion, so that the control handler
// can remove it while it is open; the handler knows the name before the
// file exists. It is marked for removal from the start and published by
// its handle, so that it goes with the last handle even while a scanner
// holds it; with the delete access held, no other program can open it
// without delete sharing. A name refused while the directory takes new
// files (a file of that name still being removed) is passed over.
bool OpenTemporary(TextFile& file, const std::string& target, bool target_exists) {
  constexpr int kAttempts = 1000;
  for (int n = 1; n <= kAttempts; ++n) {
    const std::string name = target + ".~" + std::to_string(n);
    const std::wstring wide = Wide(name);
    if (wide.size() >= unfinished_output.size()) {
      ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return false;
    }
    ArmDiscard(wide);
    const HANDLE handle =
        ::CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      temporary_marked = MarkForRemoval(handle, true);
      SetHandle(file, handle);
      file.temporary = name;
      file.target_existed = target_exists;
      return true;
    }
    const DWORD error = ::GetLastError();
    DisarmDiscard(wide);
    if (error == ERROR_ACCESS_DENIED && !DirectoryRefusesNewEntries(target)) continue;
    ::SetLastError(error);
    if (error != ERROR_FILE_EXISTS) return false;
  }
  ::SetLastError(ERROR_FILE_EXISTS);
  return false;
}

// Opened for writing without truncating: the old bytes stay until close.
bool OpenInPlace(TextFile& file, const std::string& target) {
  const std::wstring wide = Wide(target);
  HANDLE handle = INVALID_HANDLE_VALUE;
  const bool opened = RetryWhileHeld([&] {
    handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  if (!opened) {
    const DWORD error = ::GetLastError();
    if (HeldByAnotherProgram(error)) FailHeld(target, error);
    ::SetLastError(error);
    return false;
  }
  SetHandle(file, handle);
  file.in_place = true;
  return true;
}

}  // namespace

// Writes all bytes; a failure or a short write stores its code.
bool WriteAll(const TextFile& file, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (::WriteFile(HandleOf(file), data, static_cast<DWORD>(size), &written, nullptr) == 0) {
      FailWithLastError("write", file.target);
      return false;
    }
    if (written == 0) {
      StoreRefusal(kDiskWriteError, "write", file.target, HostMessage(ERROR_DISK_FULL));
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

namespace {

// The whole new content over the old bytes, cut to its length, on disk.
bool OverwriteInPlace(TextFile& file) {
  const HANDLE handle = HandleOf(file);
  const std::string& content = file.in_place_content;
  if (!WriteAll(file, content.data(), content.size())) return false;
  if (::SetEndOfFile(handle) == 0 || ::FlushFileBuffers(handle) == 0) {
    FailWithLastError("write", file.target);
    return false;
  }
  return true;
}

// Renames the open temporary file to the target; a new file does not
// replace an entry that appeared since the create. A target held by
// another program is tried again for about two seconds; between the tries
// the file stays marked for removal.
bool PublishTemporary(const TextFile& file) {
  const std::wstring name = KernelPath(file.target);
  const std::size_t name_bytes = name.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = file.target_existed ? TRUE : FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(static_cast<void*>(rename->FileName), name.data(), name_bytes);
  const HANDLE handle = HandleOf(file);
  return RetryWhileHeld([&] {
    if (temporary_marked && !MarkForRemoval(handle, false)) return false;
    if (::SetFileInformationByHandle(handle, FileRenameInfo, rename,
                                     static_cast<DWORD>(buffer.size())) != 0) {
      temporary_marked = false;
      return true;
    }
    const DWORD error = ::GetLastError();
    if (temporary_marked) MarkForRemoval(handle, true);
    ::SetLastError(error);
    return false;
  });
}

}  // namespace

// Makes the next input byte available; false at the end of the file, on
// a read error (stored) and after a Ctrl-Z.
bool FillInput(TextFile& file) {
  if (file.input_next < file.input_used) return true;
  if (file.input_exhausted || file.data_ended) return false;
  DWORD got = 0;
  const BOOL ok = ::ReadFile(HandleOf(file), file.input.data(),
                             static_cast<DWORD>(file.input.size()), &got, nullptr);
  if (ok == 0 || got == 0) {
    if (ok == 0) FailWithLastError("read", file.target);
    file.input_exhausted = true;
    return false;
  }
  file.input_used = got;
  file.input_next = 0;
  return true;
}

TextFile::~TextFile() { Release(*this); }

std::uint16_t ErrorCodeFor(int host_error) {
  for (const ErrorMapping& mapping : kErrorCodes) {
    if (mapping.host_error == static_cast<DWORD>(host_error)) return mapping.code;
  }
  return kCodeOther;
}

bool EntryExists(const std::string& name) {
  if (::GetFileAttributesW(Wide(name).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
  FailWith(error, "look up", name);
  return true;
}

void CreateFile(TextFile& file, const std::string& name) {
  if (IoErrorPending()) return;
  Release(file);
  const DWORD attributes = ::GetFileAttributesW(Wide(name).c_str());
  bool opened = false;
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return FailWith(error, "create", name);
    opened = OpenTemporary(file, name, false);
  } else if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    // A directory, or a read-only file.
    return FailWith(ERROR_ACCESS_DENIED, "create", name);
  } else {
    opened = OpenTemporary(file, name, true);
    // A writable file in a directory that refuses new entries is
    // overwritten in place.
    if (!opened && file.fd == -1 && ::GetLastError() == ERROR_ACCESS_DENIED) {
      opened = OpenInPlace(file, name);
    }
  }
  if (!opened) {
    const DWORD error = ::GetLastError();
    Release(file);
    return FailWith(error, "create", name);
  }
  file.mode = FileMode::kOutput;
  file.target = name;
}

void OpenForReading(TextFile& file, const std::string& name) {
  if (IoErrorPending()) return;
  Release(file);
  // A directory cannot be opened this way: access denied, 5.
  const HANDLE handle =
      ::CreateFileW(Wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FailWithLastError("open", name);
  SetHandle(file, handle);
  file.mode = FileMode::kInput;
  file.target = name;
}

void CloseFile(TextFile& file) {
  if (IoErrorPending() || file.fd == -1) return;
  const HANDLE handle = HandleOf(file);
  if (file.mode == FileMode::kOutput) {
    if (!FlushBlock(file)) return;
    if (file.in_place && !OverwriteInPlace(file)) return;
    if (!file.temporary.empty() && ::FlushFileBuffers(handle) == 0) {
      return FailWithLastError("write", file.target);
    }
  }
  if (!file.temporary.empty()) {
    if (!PublishTemporary(file)) {
      const DWORD error = ::GetLastError();
      if (HeldByAnotherProgram(error)) return FailHeld(file.target, error);
      return FailWith(error, "move the new file to", file.target);
    }
    // Published: the name is the target's now.
    DisarmDiscard(Wide(file.temporary));
    file.temporary.clear();
  }
  file.fd = -1;
  if (::CloseHandle(handle) == 0) return FailWithLastError("close", file.target);
  Release(file);
}

void ChangeDirectory(const std::string& path) {
  if (IoErrorPending()) return;
  // An empty name names nothing.
  if (path.empty()) return FailWith(ERROR_FILE_NOT_FOUND, "enter directory", path);
  if (::SetCurrentDirectoryW(Wide(path).c_str()) == 0) FailWithLastError("enter directory", path);
}

bool ReadFileBytes(const std::string& name, std::string& bytes, std::size_t max_bytes) {
  bytes.clear();
  if (IoErrorPending()) return false;
  const HANDLE handle =
      ::CreateFileW(Wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) FailWith(error, "open", name);
    return false;
  }
  std::array<char, 4096> buffer{};
  while (bytes.size() < max_bytes) {
    const DWORD wanted = static_cast<DWORD>(std::min(buffer.size(), max_bytes - bytes.size()));
    DWORD got = 0;
    if (::ReadFile(handle, buffer.data(), wanted, &got, nullptr) == 0) {
      FailWithLastError("read", name);
      break;
    }
    if (got == 0) break;
    bytes.append(buffer.data(), got);
  }
  ::CloseHandle(handle);
  return !IoErrorPending();
}

void DiscardUnfinishedOutput() noexcept {
  if (::InterlockedExchange(&unfinished_output_armed, 0) == 0) return;
  ::DeleteFileW(unfinished_output.data());
}

}  // namespace tunetab

// ---------------------------------------------------------------------------
// A file created as new, the targets of the outputs, and the directory lock:
// one writing run at a time, by a named mutex of the directory's identity,
// which leaves no entry behind and is given up when the process ends.
namespace tunetab {
namespace {

struct FileIdentity {
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of an existing file or directory, links followed.
bool IdentityOf(const std::string& name, FileIdentity& identity) {
  const HANDLE handle = ::CreateFileW(Wide(name).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info = {};
  const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
  ::CloseHandle(handle);
  identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return known;
}

}  // namespace

void CreateNewFile(TextFile& file, const std::string& name) {
  if (IoErrorPending()) return;
  if (EntryExists(name)) {
    if (IoErrorPending()) return;
    ExplainFailure(name + " appeared while the tool was about to write it; it is kept as it is");
    return SetIoError(kCodeOther);
  }
  CreateFile(file, name);  // a new file's move never replaces an entry
}

void CheckOutputTargets(const std::vector<std::string>& outputs, const std::string& input) {
  if (IoErrorPending()) return;
  std::vector<std::pair<std::string, FileIdentity>> seen;
  FileIdentity identity;
  if (IdentityOf(input, identity)) seen.emplace_back(input, identity);
  for (const std::string& output : outputs) {
    if (!IdentityOf(output, identity)) continue;
    for (const auto& [name, other] : seen) {
      if (other == identity) {
        std::string sentence = output;
        sentence.append(" is the same file as ").append(name);
        ExplainFailure(sentence.append("; a table is never written onto it"));
        return SetIoError(5);
      }
    }
    seen.emplace_back(output, identity);
  }
}

DirectoryLock::~DirectoryLock() {
  if (host == -1) return;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle is stored as an integer
  auto* const mutex = reinterpret_cast<HANDLE>(host);
  ::ReleaseMutex(mutex);
  ::CloseHandle(mutex);
}

void LockDirectory(DirectoryLock& lock, std::chrono::milliseconds patience) {
  if (IoErrorPending() || lock.host != -1) return;
  FileIdentity directory;
  if (!IdentityOf(".", directory)) return;  // no identity to name the lock by: unlocked
  const std::wstring name = L"Local\\tunetab-" + std::to_wstring(directory.volume) + L"-" +
                            std::to_wstring(directory.high) + L"-" + std::to_wstring(directory.low);
  const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return FailWithLastError("lock", "the current directory");
  const DWORD waited = ::WaitForSingleObject(mutex, static_cast<DWORD>(patience.count()));
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    lock.host = reinterpret_cast<std::intptr_t>(mutex);
    return;
  }
  ::CloseHandle(mutex);
  if (waited != WAIT_TIMEOUT) return FailWithLastError("lock", "the current directory");
  ExplainFailure("another run of tunetab in this directory held its lock for " +
                 std::to_string(patience.count() / 1000) + " seconds; try again when it has ended");
  SetIoError(kDirectoryLocked);
}

}  // namespace tunetab
