// SPDX-License-Identifier: MIT
#include "platform/tool_process.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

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
    // mkdtemp writes the final name over the X's in place, so the pattern is a modifiable string
    // and dir_ is taken from it only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "tunetab_tool.XXXXXX").string();
    Require(::mkdtemp(pattern.data()) != nullptr, "mkdtemp failed");
    dir_ = pattern;
    // mkdtemp makes the directory with mode 0700, which would keep other users out of the copies.
    std::filesystem::permissions(dir_, std::filesystem::perms(0755));
    tool_ = Copy(TUNETAB_BINARY, "tunetab");
    shim_ = Copy(TUNETAB_FAULT_SHIM, "fault_shim.so");
  }
  ~ReachableCopies() {
    // With an error code remove_all does not throw on a file system error; an exception leaving a
    // destructor would end the test program.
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
    // The mode is set outright, so the copy can be read and run by others whatever the source
    // file's mode was.
    std::filesystem::permissions(to, std::filesystem::perms(0755));
    return to.string();
  }

  std::filesystem::path dir_;
  std::string tool_;
  std::string shim_;
};

const ReachableCopies& Copies() {
  // Built on first use and then shared, so the files are copied once per test process and removed
  // at its normal exit. If the constructor throws, the next call tries again. References to its
  // paths, such as ReachableTool's, stay valid until then.
  static const ReachableCopies copies;
  return copies;
}

Launch ToolLaunch(const std::filesystem::path& dir, const ToolStart& start) {
  Launch launch{.argv = {Copies().tool()},
                .dir = dir,
                .env = start.env,
                .input = Input::kText,
                .text = start.input,
                .out = start.reader_gone ? Output::kNobodyReads : Output::kCapture};
  launch.argv.insert(launch.argv.end(), start.arguments.begin(), start.arguments.end());
  // Only root can switch to another user, so without root the request is passed over and the tool
  // runs as the test's own user.
  if (start.as_ordinary_user && ::geteuid() == 0) launch.identity = Identity{65534, 65534};
  return launch;
}

}  // namespace

ToolProcess::ToolProcess(const std::filesystem::path& dir, const ToolStart& start)
    : child_(ToolLaunch(dir, start)) {}

ToolEnd ToolProcess::Wait() {
  const Ended ended = child_.Result(child_.Wait());
  // The values fill ToolEnd by position, so their order must match its fields; swapping exit_code
  // and signal would still compile.
  return {ended.exit_code, ended.signal, ended.out, ended.err};
}

ToolEnd RunTool(const std::filesystem::path& dir, const ToolStart& start) {
  ToolProcess tool(dir, start);
  return tool.Wait();
}

const std::string& ReachableTool() { return Copies().tool(); }

std::vector<std::string> FaultEnvironment(const std::string& kind, long nth, int error,
                                          const std::filesystem::path& mark) {
  // The shim is named by its reachable copy so that a tool run as an ordinary user can load it
  // too. Kind "open", nth 3 and error 5 give TUNETAB_FAULT_CALL=open, TUNETAB_FAULT_NTH=3 and
  // TUNETAB_FAULT_ERRNO=5.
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

std::vector<std::string> KillEnvironment(long nth, int signal_number,
                                         const std::filesystem::path& mark) {
  // No kind is passed, since the count runs over calls of every kind; nth and the signal go as
  // decimal numbers.
  return {
      "LD_PRELOAD=" + Copies().shim(),
      "ASAN_OPTIONS=verify_asan_link_order=0",
      "TUNETAB_KILL_NTH=" + std::to_string(nth),
      "TUNETAB_KILL_SIGNAL=" + std::to_string(signal_number),
      "TUNETAB_FAULT_MARK=" + mark.string(),
  };
}

// The pace is a whole number, so a fraction of the normal speed cannot be asked for; 10 gives
// TUNETAB_CLOCK_PACE=10.
std::vector<std::string> PacedClockEnvironment(long pace) {
  return {
      "LD_PRELOAD=" + Copies().shim(),
      "ASAN_OPTIONS=verify_asan_link_order=0",
      "TUNETAB_CLOCK_PACE=" + std::to_string(pace),
  };
}

}  // namespace tunetab::testing
