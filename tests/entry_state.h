// SPDX-License-Identifier: MIT
// Snapshots of a directory tree: every entry's bytes and modification
// time, to show that a run touched nothing it must not.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace tunetab::testing {

// Bytes and modification time of one entry; directories have no bytes.
struct EntryState {
  bool directory = false;
  std::string bytes;
  std::int64_t mtime_ns = 0;
  friend bool operator==(const EntryState&, const EntryState&) = default;
};

using Snapshot = std::map<std::string, EntryState>;

EntryState StateOf(const std::filesystem::path& path);

// Every entry by its path relative to dir, and dir itself as ".": a file
// created and removed again shows in its directory's time.
Snapshot Take(const std::filesystem::path& dir);

// An old modification time on every entry, so that a rewrite shows even
// when it writes the same bytes.
void AgeEverything(const std::filesystem::path& dir);

}  // namespace tunetab::testing
