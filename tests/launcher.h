// SPDX-License-Identifier: MIT
// The one way the tests start a program and wait for it: what it gets
// (arguments, directory, environment, standard streams, session, identity,
// limits, ignored signals) and how it ended (wait status, exit code or
// signal, captured output). Windows offers RunProgram with the text and null input
// and captured output its tests use; the rest is POSIX only.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tunetab::testing {

enum class Input {
  kNull,      // /dev/null (NUL)
  kText,      // a pipe holding Launch::text, then its end
  kPipe,      // a pipe the test writes (Child::Write) and closes, or never writes
  kTerminal,  // Launch::terminal, also standard output and error and the controlling terminal
};

enum class Output {
  kCapture,      // an anonymous file, readable while the program runs
  kNobodyReads,  // a pipe without a reader: writes fail with EPIPE
  kInherit,      // the test's own
};

enum class Group {
  kNewSession,  // a session of its own: no controlling terminal (unless Input::kTerminal)
  // As a shell starts a job: a small shell's part, the session leader, runs
  // the program in its own process group and ends as the program did.
  kForegroundJob,  // the program's group holds the terminal
  kBackgroundJob,  // `program &`: the shell's part keeps the terminal
};

// Who the program runs as; groups unset keeps the test's supplementary groups.
struct Identity {
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::optional<std::vector<std::uint32_t>> groups{};
};

struct Launch {
  std::vector<std::string> argv{};  // argv[0] is looked up in PATH when it holds no '/'
  std::filesystem::path dir = ".";
  std::vector<std::string> env{};  // NAME=value, replacing or adding to the test's environment
  Input input = Input::kNull;
  std::string text{};  // for Input::kText
  int terminal = -1;   // a pseudo-terminal's slave, for Input::kTerminal
  Output out = Output::kCapture;
  Output err = Output::kCapture;
  Group group = Group::kNewSession;
  std::optional<Identity> identity{};
  std::optional<std::uint64_t> file_size_limit{};  // RLIMIT_FSIZE, soft and hard
  std::vector<int> ignored_signals{};  // SIG_IGN from the start, as `trap ''` leaves them
};

struct Ended {
  int status = -1;     // the wait status
  int exit_code = -1;  // -1 when it did not exit
  int signal = 0;      // the signal that ended it, else 0
  std::string out;     // captured standard output
  std::string err;     // captured standard error
};

// The exit code in a wait status; -1 when the program did not exit.
int ExitCode(int status);
// The signal that ended the program; 0 when it exited.
int EndingSignal(int status);

// Starts the program and waits for it.
Ended RunProgram(const Launch& launch);

#ifndef _WIN32
// True when an executable of that name is found in PATH.
bool InPath(const std::string& program);

// A started program: every signal at its default and none blocked, no core
// files, its descriptors only the three standard streams. A program still
// running at destruction is killed (SIGKILL) and reaped.
class Child {
 public:
  explicit Child(const Launch& launch);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // False when the program could not be started.
  bool started() const { return program_ > 0; }
  // The program itself, for signals; in a job not the shell's part.
  int pid() const { return program_; }

  // To Input::kPipe; a write that fails closes the pipe.
  void Write(std::string_view text);
  void CloseInput();
  // As a shell's fg and bg in a job: the terminal to the program's group or
  // back to the shell's part, then SIGCONT to the program's group.
  void Foreground();
  void Background();

  // Captured so far.
  std::string Out() const;
  std::string Err() const;

  // The wait status once the program (in a job, the shell's part) has ended.
  std::optional<int> Poll();
  std::optional<int> WaitFor(std::chrono::milliseconds patience);
  int Wait();
  // The wait status and the captured output of an ended child.
  Ended Result(int status) const;

 private:
  int child_ = -1;    // the program, or the shell's part that runs it
  int program_ = -1;  // the program
  std::optional<int> status_{};
  int input_ = -1;
  int out_ = -1;
  int err_ = -1;
  int control_ = -1;  // to the shell's part: 'f' or 'b'
};
#endif

}  // namespace tunetab::testing
