// SPDX-License-Identifier: MIT
// Signals sent to the built tool: one after each host call of a run, and
// some at random moments, leave no file behind; under a pseudo-terminal
// every terminating signal, a stop and a continue leave the terminal as
// the tool found it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "expected_tables.h"
#include "platform/run_scenes.h"
#include "platform/terminal_session.h"
#include "platform/tool_process.h"
#include "scratch_dir.h"

namespace tunetab::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRandomKills = 300;

// Raw mode set and restored at each of the two questions.
constexpr int kTerminalSettingsCalls = 4;

constexpr std::string_view kClockPrompt = "Give CLOCK frequency in MHz: ";
constexpr std::string_view kIfPrompt = "Give intermediate frequency in MHz: ";

// Signals another process sends; the synchronous ones are tried at the prompt.
std::vector<int> SentSignals() {
  return {SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,  SIGVTALRM,
          SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGRTMIN, SIGRTMAX};
}

std::vector<Scene> KilledScenes() {
  std::vector<Scene> picked;
  for (const Scene& scene : Scenes()) {
    if (scene.name == "TablesReplaced" || scene.name == "DialogueWritesAll" ||
        scene.name == "InPlace") {
      picked.push_back(scene);
    }
  }
  return picked;
}

// Every scene, and those that overwrite in place also over old tables
// longer than the new ones.
std::vector<Scene> WalkedScenes() {
  std::vector<Scene> scenes = Scenes();
  for (const Scene& scene : Scenes()) {
    if (!scene.closed_directory) continue;
    scenes.push_back(scene);
    scenes.back().name += "OverLongerTables";
    scenes.back().longer_old_tables = true;
  }
  return scenes;
}

// A signal right after the Nth host call the tool makes, for every N: the
// run ends by that signal (held ones arrive when the tool lets them) and
// leaves no file behind; past the last call the run is a clean one. The
// walk passes every call point the scene lists.
TEST(WalkedKills, EveryCallPointLeavesNoFileBehind) {
  const std::vector<int> signals = SentSignals();
  const ScratchDir marks;  // outside the tool's directory
  fs::permissions(marks.path(), fs::perms(0777));
  const fs::path mark = marks / "killed";
  for (const Scene& scene : WalkedScenes()) {
    const ScratchDir dir;
    std::map<std::string, int> passed;
    for (long nth = 1;; ++nth) {
      const int signal_number = signals[static_cast<std::size_t>(nth) % signals.size()];
      SCOPED_TRACE(scene.name + " signal " + std::to_string(signal_number) + " after call " +
                   std::to_string(nth));
      ASSERT_LT(nth, 2000) << "the signal is sent on every run";
      Prepare(dir.path(), scene);
      fs::remove(mark);
      const ToolEnd end = RunTool(dir.path(), {.input = scene.input,
                                               .env = KillEnvironment(nth, signal_number, mark),
                                               .as_ordinary_user = scene.closed_directory});
      fs::permissions(dir.path(), fs::perms(0755));
      const bool sent = fs::exists(mark);
      if (sent) {
        ++passed[ReadBytes(mark)];
        EXPECT_EQ(end.signal, signal_number) << "exit " << end.exit_code << "\n" << end.out;
      } else {
        EXPECT_EQ(end.signal, 0);
        EXPECT_EQ(end.exit_code, scene.clean_exit) << end.out;
      }
      EXPECT_EQ(FilesFault(dir.path(), scene, !sent), "");
      if (!sent) break;
    }
    for (const auto& [kind, count] : scene.calls) {
      EXPECT_GE(passed[kind], count) << scene.name << ": calls of " << kind;
    }
    std::cout << scene.name << ":";
    for (const auto& [kind, count] : passed) std::cout << " " << kind << " " << count;
    std::cout << "\n";
  }
}

// Signals at random moments of a run, as another process sends them: the
// run ends by the signal or as a clean one, and leaves no file behind.
TEST(RandomKills, LeaveNoFileBehind) {
  const std::vector<Scene> scenes = KilledScenes();
  const std::vector<int> signals = SentSignals();
  const ScratchDir dir;
  std::mt19937 random(20261222);

  // The kills are spread over about a whole run of each scene.
  std::vector<Clock::duration> run_time(scenes.size(), Clock::duration::zero());
  for (std::size_t s = 0; s < scenes.size(); ++s) {
    for (int i = 0; i < 3; ++i) {
      Prepare(dir.path(), scenes[s]);
      const auto start = Clock::now();
      RunTool(dir.path(),
              {.input = scenes[s].input, .as_ordinary_user = scenes[s].closed_directory});
      run_time[s] = std::max(run_time[s], Clock::now() - start);
    }
  }

  for (int kill = 0; kill < kRandomKills; ++kill) {
    const std::size_t s = static_cast<std::size_t>(kill) % scenes.size();
    const Scene& scene = scenes[s];
    const int signal_number = signals[random() % signals.size()];
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(run_time[s]);
    const std::chrono::microseconds delay(random() % (span.count() + 1));
    SCOPED_TRACE(scene.name + " signal " + std::to_string(signal_number) + " after " +
                 std::to_string(delay.count()) + " us");
    Prepare(dir.path(), scene);
    ToolProcess tool(dir.path(),
                     {.input = scene.input, .as_ordinary_user = scene.closed_directory});
    std::this_thread::sleep_for(delay);
    ::kill(tool.pid(), signal_number);
    const ToolEnd end = tool.Wait();
    fs::permissions(dir.path(), fs::perms(0755));

    if (end.signal != 0) {
      EXPECT_EQ(end.signal, signal_number);
    } else {
      EXPECT_EQ(end.exit_code, scene.clean_exit) << end.out;
    }
    EXPECT_EQ(FilesFault(dir.path(), scene, end.signal == 0), "");
  }
}

// ---------------------------------------------------------------------------
// Under a pseudo-terminal. A small shell's part runs the tool in its own
// foreground process group, so that a stop signal really stops it.
SessionStart AsJob(std::vector<std::string> env = {}) {
  return {.env = std::move(env), .own_process_group = true};
}

// The prompt and the line so far, shown again from the row's start.
std::string Redrawn(std::string_view prompt, const std::string& typed) {
  std::string text = "\r";
  text.append(prompt);
  text.append(typed);
  return text;
}

TEST(TerminalSignals, EveryTerminatingSignalRestoresTheTerminal) {
  std::vector<int> signals = {SIGHUP,    SIGQUIT, SIGILL,   SIGTRAP,      SIGABRT, SIGBUS,
                              SIGFPE,    SIGSEGV, SIGUSR1,  SIGUSR2,      SIGALRM, SIGTERM,
                              SIGSTKFLT, SIGXCPU, SIGXFSZ,  SIGVTALRM,    SIGPROF, SIGIO,
                              SIGPWR,    SIGSYS,  SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
  int left_raw = 0;
  for (const bool second_question : {false, true}) {
    for (const int signal_number : signals) {
      SCOPED_TRACE("signal " + std::to_string(signal_number) +
                   (second_question ? " at the second question" : " at the first"));
      const ScratchDir dir;
      TerminalSession tool(dir.path(), AsJob());
      ASSERT_TRUE(tool.started());
      ASSERT_TRUE(tool.WaitForScreen(kClockPrompt)) << tool.screen();
      if (second_question) {
        tool.Type("180\r");
        ASSERT_TRUE(tool.WaitForScreen(kIfPrompt)) << tool.screen();
      }
      tool.Type("12");
      ASSERT_TRUE(tool.WaitForScreen("12")) << tool.screen();
      ::kill(tool.pid(), signal_number);
      const int status = tool.Finish();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
      if (!tool.SettingsAsFound()) ++left_raw;
      EXPECT_TRUE(tool.SettingsAsFound());
      EXPECT_EQ(EntryNames(dir.path()), std::set<std::string>{});
    }
  }
  std::cout << 2 * signals.size() << " signals at the prompt, " << left_raw
            << " left the terminal changed\n";
}

TEST(TerminalSignals, BrokenPipeIsIgnored) {
  const ScratchDir dir;
  TerminalSession tool(dir.path(), AsJob());
  ASSERT_TRUE(tool.started());
  ASSERT_TRUE(tool.WaitForScreen(kClockPrompt)) << tool.screen();
  ::kill(tool.pid(), SIGPIPE);
  tool.Type("180\r");
  ASSERT_TRUE(tool.WaitForScreen(kIfPrompt)) << tool.screen();
  tool.Type("8.9985\r");
  EXPECT_EQ(ExitCode(tool.Finish()), 0) << tool.screen();
  EXPECT_TRUE(tool.SettingsAsFound());
  EXPECT_EQ(ReadBytes(dir / "nums.txt"), ExampleListFile());
}

// A termination signal ignored by whoever started the tool (nohup, trap '')
// stays ignored: the run goes on and writes its files; one not ignored
// still ends it.
TEST(TerminalSignals, SignalsIgnoredAtTheStartStayIgnored) {
  const std::vector<int> ignored = {SIGHUP, SIGTERM, SIGRTMIN + 5};
  const ScratchDir dir;
  SessionStart start = AsJob();
  start.ignored_signals = ignored;
  TerminalSession tool(dir.path(), start);
  ASSERT_TRUE(tool.started());
  ASSERT_TRUE(tool.WaitForScreen(kClockPrompt)) << tool.screen();
  for (const int signal_number : ignored) ::kill(tool.pid(), signal_number);
  tool.Type("180\r");
  ASSERT_TRUE(tool.WaitForScreen(kIfPrompt)) << tool.screen();
  tool.Type("8.9985\r");
  EXPECT_EQ(ExitCode(tool.Finish()), 0) << tool.screen();
  EXPECT_EQ(ReadBytes(dir / "nums.txt"), ExampleListFile());

  const ScratchDir other;
  TerminalSession ended(other.path(), start);
  ASSERT_TRUE(ended.started());
  ASSERT_TRUE(ended.WaitForScreen(kClockPrompt)) << ended.screen();
  ::kill(ended.pid(), SIGQUIT);
  const int status = ended.Finish();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGQUIT) << status;
  EXPECT_TRUE(ended.SettingsAsFound());
}

// Stopped: the terminal as found; continued: raw again, the prompt and the
// line so far shown again, and what is typed then echoed once.
TEST(TerminalSignals, StopGivesTheTerminalBackAndContinueRedrawsTheLine) {
  const struct {
    const char* name;
    bool second_question;
    std::string typed;  // before the stop
    std::string rest;   // after the continue
  } cases[] = {
      {"at the clock, part typed", false, "18", "0\r"},
      {"at the clock, nothing typed", false, "", "180\r"},
      {"at the intermediate frequency", true, "8.99", "85\r"},
      {"the longest line", false, "180 " + std::string(122, 'x'), "\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    TerminalSession tool(dir.path(), AsJob());
    ASSERT_TRUE(tool.started());
    ASSERT_TRUE(tool.WaitForScreen(kClockPrompt)) << tool.screen();
    const std::string_view prompt = c.second_question ? kIfPrompt : kClockPrompt;
    if (c.second_question) {
      tool.Type("180\r");
      ASSERT_TRUE(tool.WaitForScreen(kIfPrompt)) << tool.screen();
    }
    tool.Type(c.typed);
    ASSERT_TRUE(tool.WaitForScreen(c.typed)) << tool.screen();
    for (int round = 0; round < 2; ++round) {
      ::kill(tool.pid(), SIGTSTP);
      ASSERT_TRUE(tool.WaitForStop()) << tool.screen();
      EXPECT_TRUE(tool.SettingsAsFound());
      ::kill(tool.pid(), SIGCONT);
      ASSERT_TRUE(tool.WaitForScreen(Redrawn(prompt, c.typed))) << tool.screen();
    }
    tool.Type(c.rest);
    if (!c.second_question) {
      ASSERT_TRUE(tool.WaitForScreen(kIfPrompt)) << tool.screen();
      tool.Type("8.9985\r");
    }
    const int status = tool.Finish();
    EXPECT_EQ(ExitCode(status), 0) << tool.screen();
    const std::string redrawn = Redrawn(prompt, c.typed);
    const std::string after = tool.screen().substr(tool.screen().rfind(redrawn) + redrawn.size());
    EXPECT_EQ(after.substr(0, c.rest.size() + 1), c.rest + "\n") << tool.screen();
    EXPECT_TRUE(tool.SettingsAsFound());
    EXPECT_EQ(ReadBytes(dir / "nums.txt"), ExampleListFile());
  }
}

// A terminal call interrupted by a signal is made again; one that fails
// ends the run with its code, and the terminal is still restored.
TEST(TerminalSignals, FailingTerminalSettingsAreNotIgnored) {
  const ScratchDir marks;
  const fs::path mark = marks / "fired";
  for (const auto& [error, code] : {std::pair{EINTR, 0}, std::pair{EIO, 162}}) {
    long nth = 1;
    for (;; ++nth) {
      SCOPED_TRACE("tcsetattr #" + std::to_string(nth) + " errno " + std::to_string(error));
      ASSERT_LT(nth, 50);
      fs::remove(mark);
      const ScratchDir dir;
      TerminalSession tool(dir.path(), AsJob(FaultEnvironment("tcsetattr", nth, error, mark)));
      ASSERT_TRUE(tool.started());
      // The answers are typed ahead: a failing raw mode ends the run before.
      tool.Type("180\r8.9985\r");
      const int status = tool.Finish();
      const bool fired = fs::exists(mark);
      EXPECT_TRUE(tool.SettingsAsFound());
      if (fired && code != 0) {
        EXPECT_EQ(ExitCode(status), code) << tool.screen();
        EXPECT_NE(tool.screen().find("Runtime error " + std::to_string(code) + " at "),
                  std::string::npos)
            << tool.screen();
        EXPECT_FALSE(fs::exists(dir / "nums.txt"));
      } else {
        EXPECT_EQ(ExitCode(status), 0) << tool.screen();
        EXPECT_EQ(ReadBytes(dir / "nums.txt"), ExampleListFile());
      }
      if (!fired) break;
    }
    EXPECT_GE(nth - 1, kTerminalSettingsCalls) << "errno " << error;
  }
}

// The dialogue on a terminal under the faults of the file runs: whatever
// call fails, the terminal is left as found and no file is lost or left.
TEST(TerminalSignals, TerminalRunUnderFaultsLeavesTerminalAndFiles) {
  const char* const kinds[] = {"open",  "read",  "write", "tcsetattr",
                               "lstat", "fsync", "close", "rename"};
  const std::pair<int, int> faults[] = {{EIO, 162}, {EINTR, 162}, {ENOSPC, 101}};
  const Scene scene = [] {
    for (const Scene& s : Scenes()) {
      if (s.name == "DialogueWritesAll") return s;
    }
    return Scene{};
  }();
  // The dialogue's file calls and its terminal settings.
  std::map<std::string, int> calls = scene.calls;
  calls["tcsetattr"] = kTerminalSettingsCalls;
  const ScratchDir marks;
  const fs::path mark = marks / "fired";
  int runs = 0;
  int left_changed = 0;
  for (const char* kind : kinds) {
    for (const auto& [error, code] : faults) {
      long nth = 1;
      for (;; ++nth) {
        SCOPED_TRACE(std::string(kind) + " #" + std::to_string(nth) + " errno " +
                     std::to_string(error));
        ASSERT_LT(nth, 200);
        fs::remove(mark);
        const ScratchDir dir;
        TerminalSession tool(dir.path(), AsJob(FaultEnvironment(kind, nth, error, mark)));
        ASSERT_TRUE(tool.started());
        ++runs;
        tool.Type("180\r8.9985\r");
        const int status = tool.Finish();
        const bool fired = fs::exists(mark);
        if (!tool.SettingsAsFound()) ++left_changed;
        EXPECT_TRUE(tool.SettingsAsFound());
        const int exit_code = ExitCode(status);
        EXPECT_TRUE(exit_code == 0 || (fired && exit_code == code)) << status << tool.screen();
        EXPECT_EQ(FilesFault(dir.path(), scene, exit_code == 0), "") << tool.screen();
        if (!fired) break;
      }
      const auto listed = calls.find(kind);
      EXPECT_GE(nth - 1, listed == calls.end() ? 0 : listed->second)
          << kind << " errno " << error << ": a listed call is no longer reached";
    }
  }
  std::cout << runs << " runs on a terminal under faults, " << left_changed
            << " left the terminal changed\n";
}

// A refused write to the terminal ends the run at the statement that wrote:
// the clear before the presence test, the prompt, or the clear after
// nums.txt is opened, which the reading of its first line reports.
TEST(TerminalSignals, RefusedTerminalWriteIsReportedWhereItWasWritten) {
  const struct {
    const char* name;
    bool list_file;
    long nth;  // of the tool's writes
    const char* report;
  } cases[] = {
      {"the first clear, before the dialogue", false, 1, "Runtime error 101 at 0000:0020."},
      {"the clock prompt", false, 2, "Runtime error 101 at 0000:0030."},
      {"the first clear, before the tables", true, 1, "Runtime error 101 at 0000:0020."},
      {"the clear after nums.txt is opened", true, 2, "Runtime error 101 at 0006:0021."},
  };
  const std::string sentence =
      std::string("tunetab: cannot write to the terminal: ") + std::strerror(ENOSPC) + "\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir marks;
    const fs::path mark = marks / "fired";
    const ScratchDir dir;
    if (c.list_file) WriteBytes(dir / "nums.txt", ExampleListFile());
    TerminalSession tool(dir.path(), AsJob(FaultEnvironment("write", c.nth, ENOSPC, mark)));
    ASSERT_TRUE(tool.started());
    EXPECT_EQ(ExitCode(tool.Finish()), 101) << tool.screen();
    EXPECT_TRUE(fs::exists(mark));
    EXPECT_TRUE(tool.SettingsAsFound());
    EXPECT_NE(tool.screen().find(sentence + c.report), std::string::npos) << tool.screen();
    EXPECT_EQ(EntryNames(dir.path()),
              c.list_file ? std::set<std::string>{"nums.txt"} : std::set<std::string>{});
  }
}

}  // namespace
}  // namespace tunetab::testing

namespace tunetab::testing {
namespace {

// Started in the background (`tunetab &`), also with SIGTTOU or both
// terminal signals ignored: the tool never sets the terminal raw while it
// is not the foreground job; it stops as a background reader does, a
// termination signal ends it stopped or not (alone or with SIGCONT, as a
// shell's kill sends), and fg lets the dialogue run. Where it cannot stop,
// it ends with 162.
TEST(BackgroundJob, NeverTakesTheTerminalAndEndsWhenTold) {
  enum class Then { kTerminateAndContinue, kForeground, kBackgroundAgain };
  const struct {
    const char* name;
    std::vector<int> ignored;
    Then then;
    int signal_number = 0;
  } cases[] = {
      {"kill %1", {}, Then::kTerminateAndContinue, SIGTERM},
      {"kill -HUP %1", {}, Then::kTerminateAndContinue, SIGHUP},
      {"fg", {}, Then::kForeground},
      {"TTOU ignored, kill %1", {SIGTTOU}, Then::kTerminateAndContinue, SIGTERM},
      {"TTOU ignored, kill -QUIT %1", {SIGTTOU}, Then::kTerminateAndContinue, SIGQUIT},
      {"TTOU ignored, fg", {SIGTTOU}, Then::kForeground},
      {"bg after fg and a stop", {}, Then::kBackgroundAgain},
  };
  int runs = 0;
  int left_raw = 0;
  int left_stopped = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    ++runs;
    TerminalSession tool(dir.path(), {.background = true, .ignored_signals = c.ignored});
    ASSERT_TRUE(tool.started());
    ASSERT_TRUE(tool.WaitForStop()) << tool.screen();
    if (!tool.SettingsAsFound()) ++left_raw;
    EXPECT_TRUE(tool.SettingsAsFound());
    EXPECT_TRUE(tool.WaitForOutput(kClockPrompt)) << tool.screen();
    int status = -1;
    switch (c.then) {
      case Then::kTerminateAndContinue:
        ::kill(tool.pid(), c.signal_number);
        ::kill(tool.pid(), SIGCONT);
        status = tool.Finish();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << status;
        EXPECT_EQ(EntryNames(dir.path()), std::set<std::string>{});
        break;
      case Then::kForeground:
      case Then::kBackgroundAgain:
        tool.Foreground();
        ASSERT_TRUE(tool.WaitForScreen("")) << tool.screen();  // raw mode, in the foreground
        tool.Type("180\r");
        ASSERT_TRUE(tool.WaitForScreen(kIfPrompt)) << tool.screen();
        if (c.then == Then::kBackgroundAgain) {
          tool.Type("8.99");
          ASSERT_TRUE(tool.WaitForScreen("8.99")) << tool.screen();
          ::kill(tool.pid(), SIGTSTP);
          ASSERT_TRUE(tool.WaitForStop()) << tool.screen();
          tool.Background();
          // Continued in the background: stopped again, the terminal left alone.
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          ASSERT_TRUE(tool.WaitForStop()) << tool.screen();
          EXPECT_TRUE(tool.SettingsAsFound());
          tool.Foreground();
          ASSERT_TRUE(tool.WaitForScreen(Redrawn(kIfPrompt, "8.99"))) << tool.screen();
          tool.Type("85\r");
        } else {
          tool.Type("8.9985\r");
        }
        status = tool.Finish();
        EXPECT_EQ(ExitCode(status), 0) << tool.screen();
        EXPECT_EQ(ReadBytes(dir / "nums.txt"), ExampleListFile());
        break;
    }
    if (status == -1) ++left_stopped;
    if (!tool.SettingsAsFound()) ++left_raw;
    EXPECT_TRUE(tool.SettingsAsFound());
  }
  {
    SCOPED_TRACE("TTOU and TTIN ignored");
    const ScratchDir dir;
    ++runs;
    TerminalSession tool(dir.path(), {.background = true, .ignored_signals = {SIGTTOU, SIGTTIN}});
    ASSERT_TRUE(tool.started());
    const int status = tool.Finish();
    if (status == -1) ++left_stopped;
    EXPECT_EQ(ExitCode(status), 162) << tool.screen();
    EXPECT_NE(tool.screen().find("Runtime error 162 at "), std::string::npos) << tool.screen();
    if (!tool.SettingsAsFound()) ++left_raw;
    EXPECT_TRUE(tool.SettingsAsFound());
    EXPECT_EQ(EntryNames(dir.path()), std::set<std::string>{});
  }
  std::cout << runs << " background runs, " << left_raw << " left the terminal changed, "
            << left_stopped << " left stopped or running\n";
}

// Stopped at a prompt in the foreground (Ctrl-Z), the tool is ended by a
// termination signal and the continue that a shell's kill sends with it.
TEST(TerminalSignals, StoppedToolEndsOnTermination) {
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(signal_number));
    const ScratchDir dir;
    TerminalSession tool(dir.path(), AsJob());
    ASSERT_TRUE(tool.started());
    ASSERT_TRUE(tool.WaitForScreen(kClockPrompt)) << tool.screen();
    ::kill(tool.pid(), SIGTSTP);
    ASSERT_TRUE(tool.WaitForStop()) << tool.screen();
    ::kill(tool.pid(), signal_number);
    ::kill(tool.pid(), SIGCONT);
    const int status = tool.Finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_TRUE(tool.SettingsAsFound());
  }
}

}  // namespace
}  // namespace tunetab::testing
