// SPDX-License-Identifier: MIT
// The file services on the Win32 API: error codes, presence, reading, the
// directory, and the release of a file with the control handler's record
// of the unfinished output. A kernel handle fits in 32 bits
// (sign-extended) on 64-bit Windows, so TextFile::fd holds the handle (a
// small positive number), and -1 is INVALID_HANDLE_VALUE.
#include "platform/files_windows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "failure.h"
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
std::array<wchar_t, MAX_PATH> unfinished_output{};
volatile LONG unfinished_output_armed = 0;

}  // namespace

HANDLE HandleOf(const TextFile& file) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle is stored sign-extended
  return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(file.fd));
}

void SetHandle(TextFile& file, HANDLE handle) {
  file.fd = static_cast<int>(reinterpret_cast<INT_PTR>(handle));
}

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

IoError HostFailure(DWORD host_error, std::string_view operation, std::string_view name) {
  return Refusal(ErrorCodeFor(static_cast<int>(host_error)), operation, name,
                 HostMessage(host_error));
}

IoError LastErrorFailure(std::string_view operation, std::string_view name) {
  return HostFailure(::GetLastError(), operation, name);
}

std::wstring Wide(const std::string& name) { return WideFromUtf8(name); }

bool MarkForRemoval(HANDLE handle, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

bool FitsUnfinishedRecord(const std::wstring& path) {
  return path.size() < unfinished_output.size();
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

void Release(TextFile& file) noexcept {
  if (file.fd != -1) {
    if (!file.temporary.empty() && file.temporary_marked) MarkForRemoval(HandleOf(file), true);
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

TextFile::~TextFile() { Release(*this); }

std::uint16_t ErrorCodeFor(int host_error) { return LookUpErrorCode(kErrorCodes, host_error); }

Presence EntryExists(const std::string& name) {
  if (::GetFileAttributesW(Wide(name).c_str()) != INVALID_FILE_ATTRIBUTES) return {};
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {false, {}};
  return {true, HostFailure(error, "look up", name)};
}

IoError OpenForReading(TextFile& file, const std::string& name) {
  Release(file);
  // A directory cannot be opened this way: access denied, 5.
  const HANDLE handle =
      ::CreateFileW(Wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastErrorFailure("open", name);
  SetHandle(file, handle);
  file.mode = FileMode::kInput;
  file.target = name;
  return {};
}

Chunk ReadChunk(TextFile& file, std::string& bytes) {
  if (file.fd == -1 || file.mode != FileMode::kInput) return {};
  const std::size_t kept = bytes.size();
  bytes.resize(kept + kReadChunkSize);
  DWORD got = 0;
  const BOOL ok = ::ReadFile(HandleOf(file), bytes.data() + kept,
                             static_cast<DWORD>(kReadChunkSize), &got, nullptr);
  const DWORD error = ::GetLastError();
  bytes.resize(kept + (ok == 0 ? 0 : got));
  if (ok == 0) return {0, HostFailure(error, "read", file.target)};
  return {got, {}};
}

IoError ChangeDirectory(const std::string& path) {
  // An empty name names nothing.
  if (path.empty()) return HostFailure(ERROR_FILE_NOT_FOUND, "enter directory", path);
  if (::SetCurrentDirectoryW(Wide(path).c_str()) == 0) {
    return LastErrorFailure("enter directory", path);
  }
  return {};
}

FileContent ReadFileBytes(const std::string& name, std::size_t max_bytes) {
  FileContent content;
  const HANDLE handle =
      ::CreateFileW(Wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) content.error = HostFailure(error, "open", name);
    return content;
  }
  content.exists = true;
  std::array<char, kReadChunkSize> buffer{};
  while (content.bytes.size() < max_bytes) {
    const DWORD wanted =
        static_cast<DWORD>(std::min(buffer.size(), max_bytes - content.bytes.size()));
    DWORD got = 0;
    if (::ReadFile(handle, buffer.data(), wanted, &got, nullptr) == 0) {
      content.error = LastErrorFailure("read", name);
      break;
    }
    if (got == 0) break;
    content.bytes.append(buffer.data(), got);
  }
  ::CloseHandle(handle);
  return content;
}

void DiscardUnfinishedOutput() noexcept {
  if (::InterlockedExchange(&unfinished_output_armed, 0) == 0) return;
  ::DeleteFileW(unfinished_output.data());
}

}  // namespace tunetab
