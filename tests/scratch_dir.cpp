// SPDX-License-Identifier: MIT
#include "scratch_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#endif
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace tunetab::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  static std::mt19937_64 names{std::random_device{}()};
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const fs::path candidate = fs::temp_directory_path() / ("tunetab." + std::to_string(names()));
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no new scratch directory");
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

std::set<std::string> EntryNames(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

#ifndef _WIN32
void MakeCharacterDevice(const fs::path& at, unsigned major, unsigned minor) {
  if (::mknod(at.c_str(), S_IFCHR | 0666, makedev(major, minor)) == 0) return;
  // Made by root, then given to this user, who may then set its times.
  const std::string command = "sudo -n mknod -m 666 '" + at.string() + "' c " +
                              std::to_string(major) + " " + std::to_string(minor) +
                              " && sudo -n chown " + std::to_string(::geteuid()) + ":" +
                              std::to_string(::getegid()) + " '" + at.string() + "'";
  if (::geteuid() != 0 && std::system(command.c_str()) == 0) return;
  throw std::runtime_error("cannot make the device node " + at.string() +
                           ": run as root, or with sudo without a password");
}
#endif

}  // namespace tunetab::testing
