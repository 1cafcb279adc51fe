// SPDX-License-Identifier: MIT
// The targets of the outputs, and the directory lock on the Win32 API: one
// writing run at a time, by a named mutex of the directory's identity,
// which leaves no entry behind and is given up when the process ends.
#include <cstddef>
#include <span>

#include "bounded.h"
#include "platform/files.h"
#include "platform/files_windows.h"
#include "platform/wide_windows.h"

namespace tunetab {
namespace {

struct FileIdentity {
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of an existing file or directory, links followed.
bool IdentityOf(const char* name, FileIdentity& identity) {
  WideName wide;
  if (!Wide(name, wide)) return false;
  const HANDLE handle = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info = {};
  const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
  ::CloseHandle(handle);
  identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return known;
}

// The first of names whose identity is known and is identity, or null.
const char* SameFile(std::span<const char* const> names, const FileIdentity& identity) {
  for (const char* const name : names) {
    FileIdentity other;
    if (IdentityOf(name, other) && other == identity) return name;
  }
  return nullptr;
}

// The mutex of a directory: "Local\tunetab-<volume>-<high>-<low>", the
// numbers in decimal: ASCII, one unit a byte.
using LockName = WideText<64>;
LockName LockNameOf(const FileIdentity& directory) {
  BoundedText<64> name("Local\\tunetab-");  // 14 characters and three 10-digit numbers
  AppendDecimal(name, directory.volume).append("-");
  AppendDecimal(name, directory.high).append("-");
  AppendDecimal(name, directory.low);
  LockName wide;
  for (const char c : name) wide.chars[wide.size++] = static_cast<wchar_t>(c);
  wide.chars[wide.size] = L'\0';
  return wide;
}

}  // namespace

// Each output against the input, then against the outputs before it (which
// are distinct from each other, else the check had ended there).
IoError CheckOutputTargets(std::span<const char* const> outputs, const char* input) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    FileIdentity identity;
    if (!IdentityOf(outputs[i], identity)) continue;
    const char* same = SameFile(std::span(&input, 1), identity);
    if (same == nullptr) same = SameFile(outputs.first(i), identity);
    if (same != nullptr) {
      return NameRefusal(5, CauseForm::kSameFile, VerbatimExcerptOf(outputs[i]),
                         VerbatimExcerptOf(same));
    }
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
  const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, LockNameOf(directory).c_str());
  if (mutex == nullptr) return LastErrorFailure("lock", "the current directory");
  const DWORD waited = ::WaitForSingleObject(mutex, static_cast<DWORD>(patience.count()));
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    lock.host = reinterpret_cast<std::intptr_t>(mutex);
    return {};
  }
  ::CloseHandle(mutex);
  if (waited != WAIT_TIMEOUT) return LastErrorFailure("lock", "the current directory");
  IoError locked = NameRefusal(kDirectoryLocked, CauseForm::kRunHeldLock, {});
  locked.cause.numbers[0] = static_cast<std::uint64_t>(patience.count() / 1000);
  return locked;
}

IoError LockDirectory(DirectoryLock& lock, LockMode mode, std::chrono::milliseconds patience) {
  if (mode == LockMode::kShared) return {};  // a reader takes no lock here
  return LockDirectory(lock, patience);
}

}  // namespace tunetab
