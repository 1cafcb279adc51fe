// SPDX-License-Identifier: MIT
// What a launched program gets and how its end is read, seen from inside
// the program: a shell reports its input, environment, signals,
// descriptors and limits.
#include "launcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace tunetab::testing {
namespace {

Ended Shell(const std::string& script, Launch launch = {}) {
  launch.argv = {"sh", "-c", script};
  return RunProgram(launch);
}

TEST(Launcher, StandardInputIsWhatWasAskedFor) {
  const std::string large(1 << 20, 'x');  // more than a pipe holds before the program reads
  const struct {
    const char* name;
    Input input;
    std::string text;
    std::string out;
  } cases[] = {
      {"null", Input::kNull, "", "0\n"},
      {"empty text", Input::kText, "", "0\n"},
      {"text", Input::kText, "180\r\n8.9985\r\n", "13\n"},
      {"large text", Input::kText, large, std::to_string(large.size()) + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Ended ended = Shell("wc -c", {.input = c.input, .text = c.text});
    EXPECT_EQ(ended.exit_code, 0) << ended.err;
    EXPECT_EQ(ended.out, c.out);
  }
}

TEST(Launcher, AWrittenPipeEndsWhenClosed) {
  Child child({.argv = {"cat"}, .input = Input::kPipe});
  child.Write("first ");
  child.Write("second");
  child.CloseInput();
  const Ended ended = child.Result(child.Wait());
  EXPECT_EQ(ended.out, "first second");
}

// A program that has ended makes a write fail, not end the test.
TEST(Launcher, WritingToAProgramThatHasEndedFails) {
  Child child({.argv = {"true"}, .input = Input::kPipe});
  EXPECT_EQ(ExitCode(child.Wait()), 0);
  child.Write("late");
  child.Write("later");
}

// With the test's standard input closed, the new pipe's ends take its
// place; the program still gets them as its standard input.
TEST(Launcher, StreamsAreSetWhenTheTestsOwnAreClosed) {
  const int saved = ::dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  ::close(STDIN_FILENO);
  const Ended ended = RunProgram({.argv = {"wc", "-c"}, .input = Input::kText, .text = "abc"});
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  EXPECT_EQ(ended.out, "3\n") << ended.err;
}

TEST(Launcher, ProgramThatReadsNothingDoesNotBlockTheTest) {
  const Ended ended = Shell("exit 3", {.input = Input::kText, .text = std::string(1 << 20, 'x')});
  EXPECT_EQ(ended.exit_code, 3);
}

TEST(Launcher, EndIsDecodedFromTheWaitStatus) {
  const struct {
    const char* script;
    int exit_code;
    int signal;
  } cases[] = {
      {"exit 0", 0, 0},
      {"exit 7", 7, 0},
      {"exit 255", 255, 0},
      {"kill -TERM $$", -1, SIGTERM},
      {"kill -QUIT $$", -1, SIGQUIT},
      {"exec /nonexistent/program", 127, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const Ended ended = Shell(c.script);
    EXPECT_EQ(ended.exit_code, c.exit_code);
    EXPECT_EQ(ended.signal, c.signal);
    EXPECT_EQ(ExitCode(ended.status), c.exit_code);
    EXPECT_EQ(EndingSignal(ended.status), c.signal);
  }
  EXPECT_EQ(RunProgram({.argv = {"/nonexistent/program"}}).exit_code, 127);
}

TEST(Launcher, OutputAndErrorAreCapturedApart) {
  const Ended ended = Shell("printf out; printf err >&2; pwd >&2", {.dir = "/usr"});
  EXPECT_EQ(ended.out, "out");
  EXPECT_EQ(ended.err, "err/usr\n");
}

TEST(Launcher, AnOutputNobodyReadsFailsTheWrite) {
  const Ended ended =
      Shell("trap '' PIPE; echo lost 2>/dev/null; echo $? >&2", {.out = Output::kNobodyReads});
  EXPECT_EQ(ended.out, "");
  EXPECT_EQ(ended.err, "1\n");
  EXPECT_EQ(Shell("echo lost", {.out = Output::kNobodyReads}).signal, SIGPIPE);
}

TEST(Launcher, EnvironmentEntriesReplaceOrAdd) {
  ::setenv("TUNETAB_LAUNCHER_KEPT", "kept", 1);
  ::setenv("TUNETAB_LAUNCHER_REPLACED", "old", 1);
  const Ended ended = Shell(
      "echo $TUNETAB_LAUNCHER_KEPT $TUNETAB_LAUNCHER_REPLACED $TUNETAB_LAUNCHER_ADDED;"
      " env | grep -c TUNETAB_LAUNCHER_REPLACED",
      {.env = {"TUNETAB_LAUNCHER_REPLACED=new", "TUNETAB_LAUNCHER_ADDED=added"}});
  EXPECT_EQ(ended.out, "kept new added\n1\n");
}

// The test's own ignored and blocked signals do not reach the program; the
// ones asked for are ignored from its start.
TEST(Launcher, SignalsAtTheirDefaultsButThoseAskedToBeIgnored) {
  const std::string script = "grep -E '^Sig(Blk|Ign)' /proc/self/status";
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_int = {};
  ::sigaction(SIGINT, &ignore, &old_int);
  sigset_t usr1;
  sigset_t old_mask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ::sigprocmask(SIG_BLOCK, &usr1, &old_mask);
  const Ended plain = Shell("exec " + script);
  const Ended ignoring = Shell("exec " + script, {.ignored_signals = {SIGTTOU, SIGTTIN}});
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(SIGINT, &old_int, nullptr);
  EXPECT_EQ(plain.out, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
  const unsigned long bits = (1UL << (SIGTTOU - 1)) | (1UL << (SIGTTIN - 1));
  char expected[64];
  std::snprintf(expected, sizeof expected, "SigBlk:\t0000000000000000\nSigIgn:\t%016lx\n", bits);
  EXPECT_EQ(ignoring.out, expected);
}

TEST(Launcher, OnlyTheStandardStreamsAreOpen) {
  const int leaked = ::open("/dev/null", O_RDONLY);  // without O_CLOEXEC
  ASSERT_GE(leaked, 0);
  const Ended ended = RunProgram({.argv = {"ls", "/proc/self/fd"}});
  ::close(leaked);
  // ls's own descriptor of the directory it lists is the fourth.
  EXPECT_EQ(ended.out, "0\n1\n2\n3\n");
}

TEST(Launcher, LimitsAreSet) {
  EXPECT_EQ(Shell("ulimit -c; ulimit -Hc").out, "0\n0\n");
  EXPECT_EQ(Shell("ulimit -f; ulimit -Hf", {.file_size_limit = 512 * 3}).out, "3\n3\n");
}

TEST(Launcher, AProgramStillRunningIsKilledAtTheEnd) {
  int pid = -1;
  {
    const Child child({.argv = {"sleep", "600"}});
    ASSERT_TRUE(child.started());
    pid = child.pid();
    ASSERT_EQ(::kill(pid, 0), 0);
  }
  EXPECT_NE(::kill(pid, 0), 0);  // reaped, so not even a zombie is left
}

TEST(Launcher, AProgramIsInASessionOfItsOwn) {
  // The fields pid, process group and session of the program itself.
  const Ended ended = Shell("exec cut -d' ' -f1,5,6 /proc/self/stat");
  std::istringstream words(ended.out);
  int pid = 0;
  int group = 0;
  int session = 0;
  words >> pid >> group >> session;
  EXPECT_EQ(session, pid) << ended.out;
  EXPECT_EQ(group, pid) << ended.out;
  EXPECT_NE(Shell("exec 3</dev/tty").exit_code, 0);  // no controlling terminal
}

// The program on a fresh pseudo-terminal; what it wrote there.
struct OnTerminal {
  int status = -1;
  std::string screen;
};

OnTerminal RunOnTerminal(Group group, const std::string& script) {
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  Child child(
      {.argv = {"sh", "-c", script}, .input = Input::kTerminal, .terminal = slave, .group = group});
  ::close(slave);
  OnTerminal run;
  char buffer[256];
  ssize_t got = 0;
  while ((got = ::read(master, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) run.screen.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(master);
  run.status = child.Wait();
  return run;
}

// From inside: pid, process group, session and the terminal's foreground group.
TEST(Launcher, OnATerminalAsSessionLeaderOrJob) {
  const struct {
    const char* name;
    Group group;
    const char* check;
  } cases[] = {
      {"session leader", Group::kNewSession, "[ $1 = $2 ] && [ $1 = $3 ] && [ $1 = $4 ]"},
      {"foreground job", Group::kForegroundJob, "[ $1 = $2 ] && [ $1 != $3 ] && [ $1 = $4 ]"},
      {"background job", Group::kBackgroundJob, "[ $1 = $2 ] && [ $1 != $3 ] && [ $3 = $4 ]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // cut runs in a subshell: its own ids are read from the shell's stat.
    const std::string from_shell =
        "set -- $(cut -d' ' -f1,5,6,8 /proc/$$/stat); echo \"$@\"; " + std::string(c.check);
    const OnTerminal run = RunOnTerminal(c.group, from_shell);
    EXPECT_EQ(ExitCode(run.status), 0) << run.screen;
    EXPECT_FALSE(run.screen.empty());
  }
  // A job's shell's part ends as the program did.
  for (const Group group : {Group::kForegroundJob, Group::kBackgroundJob}) {
    EXPECT_EQ(ExitCode(RunOnTerminal(group, "exit 5").status), 5);
    EXPECT_EQ(EndingSignal(RunOnTerminal(group, "kill -TERM $$").status), SIGTERM);
  }
}

// The shell's part of a job forks without exec: it must not hold another
// child's input open, or that child never sees its end.
TEST(Launcher, AJobHoldsNoOtherChildsPipe) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  Child reader({.argv = {"cat"}, .input = Input::kPipe});
  Child job({.argv = {"sleep", "600"},
             .input = Input::kTerminal,
             .terminal = slave,
             .group = Group::kForegroundJob});
  ::close(slave);
  ASSERT_TRUE(job.started());
  reader.CloseInput();
  // A hang guard, not a speed goal.
  EXPECT_TRUE(reader.WaitFor(std::chrono::seconds(30)));
  ::close(master);
}

}  // namespace
}  // namespace tunetab::testing
