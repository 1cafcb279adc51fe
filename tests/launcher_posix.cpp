// SPDX-License-Identifier: MIT
// The parent's side of a launch: the streams and the plan are made, the
// child is forked, and its end and output are collected.
#include "launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "launcher_start_posix.h"

namespace tunetab::testing {
namespace {

using Clock = std::chrono::steady_clock;

void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// Element 0 is the read end and element 1 the write end. Close-on-exec keeps both out of any
// program the test starts at the same time.
std::array<int, 2> Pipe() {
  std::array<int, 2> ends = {-1, -1};
  Require(::pipe2(ends.data(), O_CLOEXEC) == 0, "pipe failed");
  return ends;
}

// An anonymous file in the temporary directory.
int CaptureFile() {
  // mkostemp writes the chosen name over the X's, so the template has to be a writable string.
  std::string name = "/tmp/tunetab_child.XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  Require(fd >= 0, "mkostemp failed");
  ::unlink(name.c_str());
  return fd;
}

// The test's environment with the added entries replacing those of the same name.
std::vector<std::string> Environment(const std::vector<std::string>& added) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto replaced = [&](const std::string& add) {
      // The compared prefix includes the '=', so an added PATH=/x replaces PATH=/bin but leaves
      // PATHS=1 alone.
      const auto name_end = add.find('=') + 1;
      return text.substr(0, name_end) == std::string_view(add).substr(0, name_end);
    };
    if (std::none_of(added.begin(), added.end(), replaced)) env.emplace_back(text);
  }
  env.insert(env.end(), added.begin(), added.end());
  return env;
}

// The pointers lead into the strings themselves: the vector passed in must outlive the result and
// stay unchanged. The closing nullptr is the end mark that exec expects.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Writes all of text, or fails; a reader that is gone gives EPIPE, not a
// SIGPIPE that would end the test.
bool WriteAll(int fd, std::string_view text) {
  sigset_t pipe_signal;
  sigset_t old;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
  bool ok = true;
  while (ok && !text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) text.remove_prefix(static_cast<std::size_t>(n));
  }
  // The failed write left a SIGPIPE pending, which would be delivered as soon as the old mask
  // returns, so it is taken here with a zero timeout. If the caller had SIGPIPE blocked already,
  // it stays pending for the caller.
  if (!ok && errno == EPIPE && sigismember(&old, SIGPIPE) == 0) {
    const struct timespec now = {0, 0};
    ::sigtimedwait(&pipe_signal, nullptr, &now);
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

// What fits the pipe now, so that a small input is all there before the
// program starts; the rest.
std::string_view Prefill(int fd, std::string_view text) {
  // Non-blocking only for this fill: nobody reads yet, so a blocking write of a large text would
  // hang before the fork. The old flags come back because WriteAll later relies on blocking. If
  // the pipe takes 65536 bytes, a text of 1048576 leaves 983040 as the rest.
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) break;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  ::fcntl(fd, F_SETFL, flags);
  return text;
}

std::string ReadAll(int fd) {
  std::string text;
  if (fd < 0) return text;
  std::array<char, 4096> buffer{};
  ssize_t got = 0;
  // pread leaves the file offset alone. The running program writes through the same open file, so
  // a plain read would move the place where its next output lands.
  for (off_t at = 0; (got = ::pread(fd, buffer.data(), buffer.size(), at)) > 0; at += got) {
    text.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return text;
}

// One output stream: the child's descriptor, and the capture file kept.
int OutputFor(Output output, int& captured, std::vector<int>& child_only) {
  // A capture file stays out of child_only because the parent reads it later. The pipe loses its
  // read end at once, and its write end goes to the child alone. The -1 for kInherit makes the
  // child leave that stream as it is.
  switch (output) {
    case Output::kCapture:
      captured = CaptureFile();
      return captured;
    case Output::kNobodyReads: {
      const std::array<int, 2> ends = Pipe();
      ::close(ends[0]);
      child_only.push_back(ends[1]);
      return ends[1];
    }
    case Output::kInherit:
      break;
  }
  return -1;
}

void CloseAll(std::vector<int>&& fds) {
  for (const int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
}

// The descriptors a launch makes, but the child's standard streams.
struct ChildEnds {
  std::vector<int> child_only{};  // closed in the parent once the child has them
  int input = -1;                 // to a pipe to standard input
  std::string_view rest{};        // the input text the pipe did not take before the start
  int out = -1;                   // capture files
  int err = -1;
  int pid_in = -1;   // a job: the program's pid comes from here
  int control = -1;  // a job: to the shell's part
};

void PlanStreams(const Launch& launch, StartPlan& plan, ChildEnds& ends) {
  if (launch.input == Input::kNull) {
    plan.in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    Require(plan.in >= 0, "cannot open /dev/null");
  } else {
    const std::array<int, 2> pipe = Pipe();
    plan.in = pipe[0];
    ends.input = pipe[1];
    // The child closes this end first; a copy kept there would hold the program's own input open,
    // and it would never see the end.
    plan.parent_ends.push_back(ends.input);
    if (launch.input == Input::kText) ends.rest = Prefill(ends.input, launch.text);
  }
  ends.child_only.push_back(plan.in);
  plan.out = OutputFor(launch.out, ends.out, ends.child_only);
  plan.err = OutputFor(launch.err, ends.err, ends.child_only);
}

// Two pipes in opposite directions: the shell's part reports the program's pid through one and
// takes 'f' and 'b' from the other.
void PlanJob(StartPlan& plan, ChildEnds& ends) {
  const std::array<int, 2> pid_pipe = Pipe();
  const std::array<int, 2> control = Pipe();
  plan.pid_out = pid_pipe[1];
  plan.control = control[0];
  ends.pid_in = pid_pipe[0];
  ends.control = control[1];
  plan.parent_ends.insert(plan.parent_ends.end(), {ends.pid_in, ends.control});
  ends.child_only.insert(ends.child_only.end(), {pid_pipe[1], control[0]});
}

}  // namespace

// On Linux, exit 7 gives status 1792, read here as 7, while an end by SIGTERM gives 15, read here
// as -1. Exit codes run from 0 to 255, so -1 cannot be one.
int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

int EndingSignal(int status) { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }

Child::Child(const Launch& launch) {
  Require(!launch.argv.empty(), "no program");
  // Copies, because exec wants mutable char pointers. They and the plan are complete before the
  // fork, since the child must not allocate memory after it.
  std::vector<std::string> argv = launch.argv;
  std::vector<std::string> env = Environment(launch.env);
  StartPlan plan{
      .launch = &launch, .argv = Pointers(argv), .envp = Pointers(env), .dir = launch.dir.string()};
  if (launch.identity && launch.identity->groups) {
    plan.groups.assign(launch.identity->groups->begin(), launch.identity->groups->end());
  }
  ChildEnds ends;
  if (launch.input == Input::kTerminal) {
    plan.in = plan.out = plan.err = launch.terminal;
  } else {
    PlanStreams(launch, plan, ends);
  }
  if (launch.group != Group::kNewSession) PlanJob(plan, ends);
  input_ = ends.input;
  out_ = ends.out;
  err_ = ends.err;
  control_ = ends.control;

  child_ = ::fork();
  if (child_ == 0) StartChild(plan);
  // Must come before the read and the write below. A pid pipe still open for writing here would
  // block the read forever if the shell's part died, and an input pipe still open for reading
  // would never give EPIPE.
  CloseAll(std::move(ends.child_only));
  if (child_ < 0) {
    // A throwing constructor runs no destructor, so everything opened so far is closed by hand;
    // input_ and control_ are among parent_ends.
    CloseAll(std::move(plan.parent_ends));
    CloseAll({out_, err_});
    Require(false, "fork failed");
  }
  program_ = child_;
  if (ends.pid_in >= 0) {
    // Blocks until the shell's part has forked the program. If it ends before that, the read gets
    // 0 bytes and started() is false, while child_ can still be waited for.
    if (::read(ends.pid_in, &program_, sizeof program_) != sizeof program_) program_ = -1;
    ::close(ends.pid_in);
  }
  if (launch.input == Input::kText) {
    // May block until the program reads or ends. Captured output goes to files, so a program that
    // writes much before reading cannot deadlock with this. The result is ignored because a
    // program may end without reading its input.
    WriteAll(input_, ends.rest);
    CloseInput();
  }
}

Child::~Child() {
  // Once the status is known the child is reaped and its pid may belong to another process, so no
  // signal is sent. In a job the program is killed, and the shell's part then ends by itself and
  // is reaped.
  if (child_ > 0 && !status_) {
    ::kill(program_ > 0 ? program_ : child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  CloseInput();
  CloseAll({out_, err_, control_});
}

void Child::Write(std::string_view text) {
  if (input_ >= 0 && !WriteAll(input_, text)) CloseInput();
}

void Child::CloseInput() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

void Child::Foreground() { [[maybe_unused]] const ssize_t sent = ::write(control_, "f", 1); }

void Child::Background() { [[maybe_unused]] const ssize_t sent = ::write(control_, "b", 1); }

std::string Child::Out() const { return ReadAll(out_); }

std::string Child::Err() const { return ReadAll(err_); }

std::optional<int> Child::Poll() {
  // A child can be reaped only once; another waitpid would fail with ECHILD, so the status is kept
  // for later calls.
  if (status_) return status_;
  int status = 0;
  pid_t ended = 0;
  while ((ended = ::waitpid(child_, &status, WNOHANG)) < 0) {
    Require(errno == EINTR, "waitpid failed");
  }
  if (ended == child_) status_ = status;
  return status_;
}

// Polls before looking at the clock, so a patience of zero still checks once. Between checks it
// sleeps 2 ms.
std::optional<int> Child::WaitFor(std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  while (!Poll() && Clock::now() < deadline) ::poll(nullptr, 0, 2);
  return status_;
}

int Child::Wait() {
  if (status_) return *status_;
  int status = 0;
  while (::waitpid(child_, &status, 0) < 0) Require(errno == EINTR, "waitpid failed");
  status_ = status;
  return status;
}

Ended Child::Result(int status) const {
  return {status, ExitCode(status), EndingSignal(status), Out(), Err()};
}

Ended RunProgram(const Launch& launch) {
  Child child(launch);
  return child.Result(child.Wait());
}

bool InPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // Empty PATH entries are skipped, not taken as the current directory. The append changes dir
    // in place, and the next getline overwrites it.
    if (!dir.empty() && ::access(dir.append("/").append(program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace tunetab::testing
