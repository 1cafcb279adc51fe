// SPDX-License-Identifier: MIT
// The main of the tests that need root: files and links of other users,
// runs as other users, a directory owned by another. Run by an ordinary
// user, the binary runs itself again through sudo, which must not ask for a
// password; without that it fails instead of passing with nothing checked.
// Listing the tests needs no privilege.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

int main(int argc, char** argv) {
  const bool listing = std::any_of(argv + 1, argv + argc, [](const char* argument) {
    return std::string_view(argument).starts_with("--gtest_list_tests");
  });
  if (::geteuid() != 0 && !listing) {
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    std::vector<const char*> command = {"sudo", "-n", "-E", "--", self.c_str()};
    command.insert(command.end(), argv + 1, argv + argc);
    command.push_back(nullptr);
    ::execvp("sudo", const_cast<char* const*>(command.data()));
    std::cerr << std::filesystem::path(self).filename().string()
              << ": these cases need root, or sudo without a password\n";
    return 1;
  }
  // A run that ends without reading its answers makes a test's write fail
  // (EPIPE) instead of ending the test; the tools get the default again.
  std::signal(SIGPIPE, SIG_IGN);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
