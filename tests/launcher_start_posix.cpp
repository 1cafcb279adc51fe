// SPDX-License-Identifier: MIT
// The child's side of a launch, between fork and exec: only what is safe
// after fork, on what the parent prepared.
#include "launcher_start_posix.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <utility>

namespace tunetab::testing {
namespace {

// Exit codes of a child that never became the program.
constexpr int kSetupFailed = 120;
constexpr int kIdentityFailed = 121;
constexpr int kExecFailed = 127;
constexpr int kShellFailed = 125;
constexpr int kProgramLost = 126;

// Default dispositions and no blocked signals, whatever the test has.
void DefaultSignals() {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    ::signal(signal_number, SIG_DFL);
  }
}

bool Limits(const StartPlan& plan) {
  const struct rlimit no_core = {0, 0};  // SIGQUIT and the like leave no core file
  if (::setrlimit(RLIMIT_CORE, &no_core) != 0) return false;
  if (!plan.launch->file_size_limit) return true;
  const auto limit = static_cast<rlim_t>(*plan.launch->file_size_limit);
  const struct rlimit size = {limit, limit};
  return ::setrlimit(RLIMIT_FSIZE, &size) == 0;
}

bool Session(const StartPlan& plan) {
  if (::setsid() < 0) return false;
  return plan.launch->input != Input::kTerminal || ::ioctl(plan.in, TIOCSCTTY, 0) == 0;
}

// The three standard streams; every other descriptor closes at exec.
bool Streams(const StartPlan& plan) {
  std::array<int, 3> from = {plan.in, plan.out, plan.err};
  // Above 2 first: with the test's own standard streams closed, a source
  // may be 0 to 2 itself.
  for (int& fd : from) {
    if (fd < 0) continue;
    fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return false;
  }
  for (int target = 0; target < 3; ++target) {
    const int fd = from.at(static_cast<std::size_t>(target));
    if (fd >= 0 && ::dup2(fd, target) < 0) return false;
  }
  return ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0;
}

bool TakeIdentity(const StartPlan& plan) {
  const std::optional<Identity>& identity = plan.launch->identity;
  if (!identity) return true;
  if (identity->groups && ::setgroups(plan.groups.size(), plan.groups.data()) != 0) return false;
  return ::setgid(identity->gid) == 0 && ::setuid(identity->uid) == 0;
}

[[noreturn]] void ExecProgram(const StartPlan& plan) {
  if (!TakeIdentity(plan)) ::_exit(kIdentityFailed);
  for (const int signal_number : plan.launch->ignored_signals) ::signal(signal_number, SIG_IGN);
  ::execvpe(plan.argv[0], plan.argv.data(), plan.envp.data());
  ::_exit(kExecFailed);
}

// The program in its own process group, holding the terminal in the
// foreground.
[[noreturn]] void StartJob(const StartPlan& plan) {
  ::setpgid(0, 0);
  if (plan.launch->group == Group::kForegroundJob) {
    sigset_t quiet;
    sigemptyset(&quiet);
    sigaddset(&quiet, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &quiet, nullptr);
    ::tcsetpgrp(STDIN_FILENO, ::getpid());
    ::sigprocmask(SIG_UNBLOCK, &quiet, nullptr);
  }
  ExecProgram(plan);
}

// Ends the shell's part as the program ended.
[[noreturn]] void EndAs(int status) {
  if (WIFSIGNALED(status)) {
    ::signal(WTERMSIG(status), SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::kill(::getpid(), WTERMSIG(status));
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : kProgramLost);
}

// Closes every descriptor above 2 but the two given.
bool KeepOnly(int first, int second) {
  if (first > second) std::swap(first, second);
  unsigned from = 3;
  for (const int kept : {first, second}) {
    const auto fd = static_cast<unsigned>(kept);
    if (fd > from && ::close_range(from, fd - 1, 0) != 0) return false;
    from = std::max(from, fd + 1);
  }
  return ::close_range(from, ~0U, 0) == 0;
}

// The shell's part: the program's pid goes to pid_out, fg and bg come from
// control until the program ends.
[[noreturn]] void RunJobShell(const StartPlan& plan, int pid_out, int control) {
  const pid_t program = ::fork();
  if (program == 0) StartJob(plan);
  if (program < 0) ::_exit(kShellFailed);
  ::setpgid(program, program);
  ::signal(SIGTTOU, SIG_IGN);  // the shell's part hands the terminal on from anywhere
  [[maybe_unused]] const ssize_t sent = ::write(pid_out, &program, sizeof program);
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(program, &status, control >= 0 ? WNOHANG : 0);
    if (ended == program) break;
    if (ended < 0 && errno != EINTR) ::_exit(kShellFailed);
    if (control < 0) continue;
    struct pollfd ready = {control, POLLIN, 0};
    if (::poll(&ready, 1, 10) <= 0) continue;
    char command = 0;
    if (::read(control, &command, 1) != 1) {
      control = -1;
      continue;
    }
    ::tcsetpgrp(STDIN_FILENO, command == 'f' ? program : ::getpgrp());
    ::kill(-program, SIGCONT);
  }
  EndAs(status);
}

}  // namespace

void StartChild(const StartPlan& plan) {
  for (const int fd : plan.parent_ends) ::close(fd);
  DefaultSignals();
  // A job's pipes above 2, where the standard streams do not replace them.
  const bool job = plan.launch->group != Group::kNewSession;
  const int pid_out = job ? ::fcntl(plan.pid_out, F_DUPFD_CLOEXEC, 3) : -1;
  const int control = job ? ::fcntl(plan.control, F_DUPFD_CLOEXEC, 3) : -1;
  if ((job && (pid_out < 0 || control < 0)) || !Limits(plan) || !Session(plan) || !Streams(plan) ||
      ::chdir(plan.dir.c_str()) != 0) {
    ::_exit(kSetupFailed);
  }
  if (!job) ExecProgram(plan);
  // The shell's part holds nothing of the test's: no other child's pipe
  // stays open through it.
  if (!KeepOnly(pid_out, control)) ::_exit(kSetupFailed);
  RunJobShell(plan, pid_out, control);
}

}  // namespace tunetab::testing
