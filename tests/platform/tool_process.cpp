// SPDX-License-Identifier: MIT
#include "platform/tool_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <utility>

extern char** environ;

namespace tunetab::testing {
namespace {

void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// The tool and the shim as copies that every user may read and run: the
// build tree may lie under a directory an ordinary user cannot enter.
class ReachableCopies {
 public:
  ReachableCopies() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tunetab_tool.XXXXXX").string();
    Require(::mkdtemp(pattern.data()) != nullptr, "mkdtemp failed");
    dir_ = pattern;
    std::filesystem::permissions(dir_, std::filesystem::perms(0755));
    tool_ = Copy(TUNETAB_BINARY, "tunetab");
    shim_ = Copy(TUNETAB_FAULT_SHIM, "fault_shim.so");
  }
  ~ReachableCopies() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  ReachableCopies(const ReachableCopies&) = delete;
  ReachableCopies& operator=(const ReachableCopies&) = delete;

  const std::string& tool() const { return tool_; }
  const std::string& shim() const { return shim_; }

 private:
  std::string Copy(const char* from, const char* name) const {
    const std::filesystem::path to = dir_ / name;
    std::filesystem::copy_file(from, to);
    std::filesystem::permissions(to, std::filesystem::perms(0755));
    return to.string();
  }

  std::filesystem::path dir_;
  std::string tool_;
  std::string shim_;
};

const ReachableCopies& Copies() {
  static const ReachableCopies copies;
  return copies;
}

}  // namespace

ToolProcess::ToolProcess(const std::filesystem::path& dir, const ToolStart& start) {
  // Everything the child needs is prepared before fork.
  std::vector<std::string> env_strings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto overridden = [&](const std::string& added) {
      const auto name_end = added.find('=') + 1;
      return text.substr(0, name_end) == std::string_view(added).substr(0, name_end);
    };
    if (std::none_of(start.env.begin(), start.env.end(), overridden)) {
      env_strings.emplace_back(text);
    }
  }
  env_strings.insert(env_strings.end(), start.env.begin(), start.env.end());
  std::vector<char*> env;
  for (std::string& entry : env_strings) env.push_back(entry.data());
  env.push_back(nullptr);
  const std::string work_dir = dir.string();
  const bool drop = start.as_ordinary_user && ::geteuid() == 0;
  const std::string& tool = Copies().tool();

  int input[2] = {-1, -1};
  Require(::pipe2(input, O_CLOEXEC) == 0, "pipe failed");
  // Small inputs fit the pipe: written now, the end follows at once.
  Require(::write(input[1], start.input.data(), start.input.size()) ==
              static_cast<ssize_t>(start.input.size()),
          "input too long for the pipe");
  ::close(input[1]);
  char out_name[] = "/tmp/tool_out.XXXXXX";
  out_ = ::mkostemp(out_name, O_CLOEXEC);
  Require(out_ >= 0, "mkostemp failed");
  ::unlink(out_name);
  char err_name[] = "/tmp/tool_err.XXXXXX";
  err_ = ::mkostemp(err_name, O_CLOEXEC);
  Require(err_ >= 0, "mkostemp failed");
  ::unlink(err_name);

  int gone[2] = {-1, -1};
  if (start.reader_gone) {
    Require(::pipe2(gone, O_CLOEXEC) == 0, "pipe failed");
    ::close(gone[0]);
  }
  const int out = start.reader_gone ? gone[1] : out_;

  std::vector<std::string> words = start.arguments;
  std::vector<char*> argv = {const_cast<char*>(tool.c_str())};
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_ = ::fork();
  Require(pid_ >= 0, "fork failed");
  if (pid_ == 0) {
    ::setsid();  // no controlling terminal
    // Default dispositions and no blocked signals, whatever the test has.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      ::signal(signal_number, SIG_DFL);
    }
    const struct rlimit no_core = {0, 0};  // SIGQUIT and the like leave no core file
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (::dup2(input[0], STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
        ::dup2(err_, STDERR_FILENO) < 0 || ::chdir(work_dir.c_str()) != 0) {
      ::_exit(127);
    }
    if (drop && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(127);
    ::execve(tool.c_str(), argv.data(), env.data());
    ::_exit(127);
  }
  ::close(input[0]);
  if (start.reader_gone) ::close(gone[1]);
}

ToolProcess::~ToolProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) ::close(out_);
  if (err_ >= 0) ::close(err_);
}

ToolEnd ToolProcess::Wait() {
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) Require(errno == EINTR, "waitpid failed");
  pid_ = -1;
  ToolEnd end;
  if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  for (const auto& [fd, text] : {std::pair{out_, &end.out}, std::pair{err_, &end.err}}) {
    char buffer[4096];
    ssize_t got = 0;
    off_t offset = 0;
    while ((got = ::pread(fd, buffer, sizeof buffer, offset)) > 0) {
      text->append(buffer, static_cast<std::size_t>(got));
      offset += got;
    }
  }
  return end;
}

ToolEnd RunTool(const std::filesystem::path& dir, const ToolStart& start) {
  ToolProcess tool(dir, start);
  return tool.Wait();
}

std::vector<std::string> FaultEnvironment(const std::string& kind, long nth, int error,
                                          const std::filesystem::path& mark) {
  return {
      "LD_PRELOAD=" + Copies().shim(),
      // A sanitizer runtime loaded by the tool need not come first.
      "ASAN_OPTIONS=verify_asan_link_order=0",
      "TUNETAB_FAULT_CALL=" + kind,
      "TUNETAB_FAULT_NTH=" + std::to_string(nth),
      "TUNETAB_FAULT_ERRNO=" + std::to_string(error),
      "TUNETAB_FAULT_MARK=" + mark.string(),
  };
}

}  // namespace tunetab::testing
