// SPDX-License-Identifier: MIT
// The file services on the Win32 API: error codes, presence, reading, the
// directory, and the release of a file with the control handler's record
// of the unfinished output. A kernel handle fits in 32 bits
// (sign-extended) on 64-bit Windows, so TextFile::fd holds the handle (a
// small positive number), and -1 is INVALID_HANDLE_VALUE.
#include "platform/files_windows.h"

#include <algorithm>
#include <array>
#include <cwchar>

#include "failure.h"
#include "platform/console.h"
#include "platform/file_host.h"
#include "platform/files.h"
#include "platform/wide_windows.h"

namespace tunetab {
namespace {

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
std::array<wchar_t, kMaxFileName + 1> unfinished_output{};
volatile LONG unfinished_output_armed = 0;

}  // namespace

HANDLE HandleOf(const TextFile& file) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle is stored sign-extended
  return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(file.fd));
}

void SetHandle(TextFile& file, HANDLE handle) {
  file.fd = static_cast<int>(reinterpret_cast<INT_PTR>(handle));
}

HostText HostMessage(DWORD host_error) {
  std::array<char, HostText::capacity()> text{};
  DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       host_error, 0, text.data(), static_cast<DWORD>(text.size()), nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == ' ' || text[length - 1] == '.')) {
    --length;
  }
  HostText message;
  if (length == 0) return AppendDecimal(message.append("Windows error "), host_error);
  return message.append(std::string_view(text.data(), length));
}

IoError HostFailure(DWORD host_error, const char* operation, std::string_view name) {
  IoError failure =
      Refusal(ErrorCodeFor(static_cast<int>(host_error)), operation, name, HostMessage(host_error));
  failure.cause.host_error = static_cast<int>(host_error);
  return failure;
}

IoError LastErrorFailure(const char* operation, std::string_view name) {
  return HostFailure(::GetLastError(), operation, name);
}

bool Wide(std::string_view name, WideName& wide) {
  if (ToWide(name, wide)) return true;
  ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
  return false;
}

bool MarkForRemoval(HANDLE handle, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

void ArmDiscard(const WideName& path) {
  static_assert(sizeof path.chars == sizeof unfinished_output);
  ::InterlockedExchange(&unfinished_output_armed, 0);
  std::wmemcpy(unfinished_output.data(), path.c_str(), path.size + 1);
  ::InterlockedExchange(&unfinished_output_armed, 1);
}

void DisarmDiscard(const WideName& path) {
  if (unfinished_output_armed != 0 && path.View() == unfinished_output.data()) {
    ::InterlockedExchange(&unfinished_output_armed, 0);
  }
}

void Release(TextFile& file) noexcept {
  if (file.fd != -1) {
    if (!file.temporary.empty() && file.temporary_marked) MarkForRemoval(HandleOf(file), true);
    ::CloseHandle(HandleOf(file));
  }
  // Removed before the handler forgets it (already gone when it was marked
  // for removal). A temporary name always fitted: the file was made by it.
  WideName temporary;
  if (!file.temporary.empty() && Wide(file.temporary, temporary)) {
    ::DeleteFileW(temporary.c_str());
    DisarmDiscard(temporary);
  }
  ResetClosedFile(file);
}

TextFile::~TextFile() { Release(*this); }

std::uint16_t ErrorCodeFor(int host_error) { return LookUpErrorCode(kErrorCodes, host_error); }

bool NamesADevice(const WideName& name) {
  std::array<wchar_t, kMaxHostPath + 1> full;
  const DWORD length =
      ::GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return false;
  const std::wstring_view path(full.data(), length);
  return path.size() >= 4 && path.compare(0, 4, L"\\\\.\\") == 0;
}

bool IsDevice(HANDLE handle) { return ::GetFileType(handle) != FILE_TYPE_DISK; }

IoError NotAFileRefusal(const char* operation, std::string_view name) {
  std::array<wchar_t, kMaxHostPath + 1> wide{};
  const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(wide.size()), wide.data());
  std::array<char, 3 * kMaxHostPath + 1> directory{};
  std::size_t size = 0;
  if (length > 0 && length < wide.size()) {
    size = Utf8FromWide(std::wstring_view(wide.data(), length), directory);
    if (size == kDoesNotFit) size = 0;
  }
  HostText message("it is a device (CON, NUL, COM1 and the like), not a file, in ");
  message.append(QuotedText(std::string_view(directory.data(), size)));
  return Refusal(5, operation, name, message.append("; only files are read or replaced"));
}

bool HeldByAnotherProgram(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

bool HeldFromReading(DWORD error) { return error == ERROR_SHARING_VIOLATION; }

void SayWaitingFor(const char* name) {
  BoundedText<kSentenceCapacity + 128> line("tunetab: another program holds ");
  line.append(QuotedText(name));
  line.append(" open; waiting up to 2 seconds for it to close it\n");
  WriteToStandardError(line);
}

Presence EntryExists(const char* name) {
  WideName wide;
  if (Wide(name, wide) && ::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return {};
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {false, {}};
  return {true, HostFailure(error, "look up", name)};
}

namespace {

// Opened for reading, shared with writers; INVALID_HANDLE_VALUE with the
// last error set when refused.
HANDLE OpenToRead(const char* name) {
  WideName wide;
  if (!Wide(name, wide)) return INVALID_HANDLE_VALUE;
  return ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

IoError OpenForReading(TextFile& file, const char* name) {
  Release(file);
  // A directory cannot be opened this way: access denied, 5.
  WideName wide;
  if (Wide(name, wide) && NamesADevice(wide)) return NotAFileRefusal("open", name);
  HANDLE handle = INVALID_HANDLE_VALUE;
  // An editor or a scanner that holds nums.txt is waited for, as for a table.
  const bool opened = RetryWhileHeld(name, HeldFromReading, [&] {
    handle = OpenToRead(name);
    return handle != INVALID_HANDLE_VALUE;
  });
  if (!opened) return LastErrorFailure("open", name);
  if (IsDevice(handle)) {
    ::CloseHandle(handle);
    return NotAFileRefusal("open", name);
  }
  SetHandle(file, handle);
  file.mode = FileMode::kInput;
  file.target = name;
  return {};
}

Chunk ReadChunk(TextFile& file, std::span<char> buffer) {
  if (file.fd == -1 || file.mode != FileMode::kInput) return {};
  const auto wanted = static_cast<DWORD>(std::min(buffer.size(), kReadChunkSize));
  DWORD got = 0;
  if (::ReadFile(HandleOf(file), buffer.data(), wanted, &got, nullptr) == 0) {
    return {0, LastErrorFailure("read", file.target)};
  }
  return {got, {}};
}

IoError ChangeDirectory(const char* path) {
  // An empty name names nothing.
  if (*path == '\0') return HostFailure(ERROR_FILE_NOT_FOUND, "enter directory", path);
  // Any path the host takes fits; one longer is refused as too long.
  WideText<kMaxHostPath> wide;
  if (!ToWide(path, wide)) return HostFailure(ERROR_FILENAME_EXCED_RANGE, "enter directory", path);
  if (::SetCurrentDirectoryW(wide.c_str()) == 0) return LastErrorFailure("enter directory", path);
  return {};
}

IoError AbsolutePath(const char* path, PathText& absolute) {
  WideText<kMaxHostPath> wide;
  if (*path == '\0') return HostFailure(ERROR_FILE_NOT_FOUND, "find", path);
  if (!ToWide(path, wide)) return HostFailure(ERROR_FILENAME_EXCED_RANGE, "find", path);
  WideText<kMaxHostPath> full;
  const DWORD size = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.chars.size()),
                                        full.chars.data(), nullptr);
  if (size == 0) return LastErrorFailure("find", path);
  if (size >= full.chars.size()) return HostFailure(ERROR_FILENAME_EXCED_RANGE, "find", path);
  full.size = size;
  std::array<char, PathText::capacity() + 1> narrow{};
  if (Utf8FromWide(full.View(), narrow) == kDoesNotFit) {
    return HostFailure(ERROR_FILENAME_EXCED_RANGE, "find", path);
  }
  absolute = PathText(narrow.data());
  return {};
}

FileContent ReadFileBytes(const char* name, std::span<char> buffer) {
  FileContent content;
  const HANDLE handle = OpenToRead(name);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) content.error = HostFailure(error, "open", name);
    return content;
  }
  content.exists = true;
  while (content.size < buffer.size()) {
    const auto wanted = static_cast<DWORD>(std::min(kReadChunkSize, buffer.size() - content.size));
    DWORD got = 0;
    if (::ReadFile(handle, buffer.data() + content.size, wanted, &got, nullptr) == 0) {
      content.error = LastErrorFailure("read", name);
      break;
    }
    if (got == 0) break;
    content.size += got;
  }
  ::CloseHandle(handle);
  return content;
}

void DiscardUnfinishedOutput() noexcept {
  if (::InterlockedExchange(&unfinished_output_armed, 0) == 0) return;
  ::DeleteFileW(unfinished_output.data());
}

}  // namespace tunetab
