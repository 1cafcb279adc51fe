// SPDX-License-Identifier: MIT
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace tunetab::testing {
namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using TempFile = std::unique_ptr<FILE, FileCloser>;

std::string Contents(FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  return text;
}

void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                     const std::string& input) {
  // Output goes to anonymous files: no pipe to drain while the child runs.
  const TempFile out(std::tmpfile());
  const TempFile err(std::tmpfile());
  Require(out && err, "tmpfile failed");
  int input_pipe[2] = {-1, -1};
  if (!input.empty()) Require(::pipe(input_pipe) == 0, "pipe failed");

  // Everything the child needs is prepared before fork.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const std::string work_dir = dir.string();
  ::signal(SIGPIPE, SIG_IGN);  // a child that exits without reading its input

  const pid_t pid = ::fork();
  Require(pid >= 0, "fork failed");
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::setsid();
    // Above 2 first: with the test's own standard streams closed, these
    // descriptors may be 0 to 2 themselves.
    const int in = ::fcntl(input.empty() ? ::open("/dev/null", O_RDONLY) : input_pipe[0],
                           F_DUPFD_CLOEXEC, 3);
    const int out_fd = ::fcntl(::fileno(out.get()), F_DUPFD_CLOEXEC, 3);
    const int err_fd = ::fcntl(::fileno(err.get()), F_DUPFD_CLOEXEC, 3);
    if (in < 0 || out_fd < 0 || err_fd < 0 || ::dup2(in, STDIN_FILENO) < 0 ||
        ::dup2(out_fd, STDOUT_FILENO) < 0 || ::dup2(err_fd, STDERR_FILENO) < 0 ||
        ::chdir(work_dir.c_str()) != 0) {
      ::_exit(127);
    }
    if (!input.empty()) ::close(input_pipe[1]);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }

  if (!input.empty()) {
    ::close(input_pipe[0]);
    std::size_t written = 0;
    while (written < input.size()) {
      const ssize_t n = ::write(input_pipe[1], input.data() + written, input.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    ::close(input_pipe[1]);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) Require(errno == EINTR, "waitpid failed");

  ChildResult result;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = Contents(out.get());
  result.err = Contents(err.get());
  return result;
}

ChildResult RunTunetab(const std::filesystem::path& dir, const std::string& input) {
  return RunChild({TUNETAB_BINARY}, dir, input);
}

bool InPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace tunetab::testing
