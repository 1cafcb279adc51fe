// SPDX-License-Identifier: MIT
// A fresh temporary directory per test, and whole-file reads and writes.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace tunetab::testing {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::string& bytes);

// The names in a directory, to catch left-over temporary files.
std::set<std::string> EntryNames(const std::filesystem::path& dir);

}  // namespace tunetab::testing
