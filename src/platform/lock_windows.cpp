// SPDX-License-Identifier: MIT
// The targets of the outputs, and the directory lock on the Win32 API: one
// writing run at a time, by a named mutex of the directory's identity,
// which leaves no entry behind and is given up when the process ends.
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/files_windows.h"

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

IoError CheckOutputTargets(const std::vector<std::string>& outputs, const std::string& input) {
  std::vector<std::pair<std::string, FileIdentity>> seen;
  FileIdentity identity;
  if (IdentityOf(input, identity)) seen.emplace_back(input, identity);
  for (const std::string& output : outputs) {
    if (!IdentityOf(output, identity)) continue;
    for (const auto& [name, other] : seen) {
      if (other == identity) {
        std::string sentence = output;
        sentence.append(" is the same file as ").append(name);
        return {5, sentence.append("; a table is never written onto it")};
      }
    }
    seen.emplace_back(output, identity);
  }
  return {};
}

DirectoryLock::~DirectoryLock() {
  if (host == -1) return;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle is stored as an integer
  auto* const mutex = reinterpret_cast<HANDLE>(host);
  ::ReleaseMutex(mutex);
  ::CloseHandle(mutex);
}

IoError LockDirectory(DirectoryLock& lock, std::chrono::milliseconds patience) {
  if (lock.host != -1) return {};
  FileIdentity directory;
  if (!IdentityOf(".", directory)) return {};  // no identity to name the lock by: unlocked
  const std::wstring name = L"Local\\tunetab-" + std::to_wstring(directory.volume) + L"-" +
                            std::to_wstring(directory.high) + L"-" + std::to_wstring(directory.low);
  const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return LastErrorFailure("lock", "the current directory");
  const DWORD waited = ::WaitForSingleObject(mutex, static_cast<DWORD>(patience.count()));
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    lock.host = reinterpret_cast<std::intptr_t>(mutex);
    return {};
  }
  ::CloseHandle(mutex);
  if (waited != WAIT_TIMEOUT) return LastErrorFailure("lock", "the current directory");
  return {kDirectoryLocked, "another run of tunetab in this directory held its lock for " +
                                std::to_string(patience.count() / 1000) +
                                " seconds; try again when it has ended"};
}

}  // namespace tunetab
