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

#ifndef _WIN32
// A character device node of the given numbers at `at`, in a scratch
// directory, for the cases of devices: a regression that writes to it
// harms no device of the machine. Made by root, or through sudo without a
// password; throws when neither can.
void MakeCharacterDevice(const std::filesystem::path& at, unsigned major, unsigned minor);
#endif

}  // namespace tunetab::testing
