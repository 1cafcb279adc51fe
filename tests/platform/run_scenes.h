// SPDX-License-Identifier: MIT
// Directories the tool runs in under faults and signals, and the check that
// no file was lost or left: nums.txt as it was (or absent, or complete when
// the dialogue wrote it), each table its old bytes or the complete new ones,
// nothing else.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tunetab::testing {

struct Scene {
  std::string name;
  std::optional<std::string> nums;  // absent: the dialogue runs on input
  std::string input;
  bool old_tables = true;
  bool closed_directory = false;      // refuses new entries; the tool runs as an ordinary user
  int clean_exit = 0;                 // the exit code without a fault
  std::optional<std::string> new_if;  // the complete new table; absent: never written
  std::optional<std::string> new_decades;
  // Host calls (the fault shim's kinds) a clean run makes, at least so many
  // of each: every one is a point that faults and signals must reach.
  std::map<std::string, int> calls{};
  // Old tables longer than the new ones: an overwrite in place that a
  // signal cuts short shows. (A failing write or cut there may leave such
  // a table part old, part new: the faults run with short old tables.)
  bool longer_old_tables = false;
};

void PrintTo(const Scene& scene, std::ostream* os);

// Tables replaced, the dialogue writing all three files, a word failing in
// decades.inc, and the last two where the directory refuses new entries.
std::vector<Scene> Scenes();

// Empties dir and puts the scene's files in place.
void Prepare(const std::filesystem::path& dir, const Scene& scene);

// Empty when no file was lost or left, else what is wrong. finished: the
// run ended as a clean one does, so every table it writes is complete.
std::string FilesFault(const std::filesystem::path& dir, const Scene& scene, bool finished);

}  // namespace tunetab::testing
