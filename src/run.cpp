// SPDX-License-Identifier: MIT
#include "run.h"

#include <cstdio>
#include <vector>

#include "check.h"
#include "decimal.h"
#include "failure.h"
#include "list_file.h"
#include "report.h"
#include "run_state.h"
#include "tables.h"

namespace tunetab {
namespace {

// Writes the prompt, reads one number and drops the rest of the line. Input
// that ends before a number is no answer: 106, as for a word that is none.
Real Ask(Console& console, ConsoleInput& input, std::string_view prompt) {
  console.Write(prompt);
  CheckIo();
  const Real answer = ReadReal(input);
  if (input.ended) SetIoError(kInvalidNumericFormat);
  SkipRestOfLine(input);
  CheckIo();
  return answer;
}

void WarnOnLoneLineFeeds(const RunState& state) {
  if (!state.list_file.lone_line_feed) return;
  std::fputs(
      "tunetab: warning: nums.txt has LF line ends, so its lines were read as one; "
      "convert it with: unix2dos nums.txt\n",
      stderr);
}

// A table is never written onto nums.txt or onto the other table.
void GuardTables() {
  CheckOutputTargets({kIfTableName, kDecadesTableName}, kListFileName);
  CheckIo();
}

void RunSequence(Console& console, RunState& state) {
  console.ClearScreen();
  const bool list_file_present = EntryExists(kListFileName);
  CheckIo();  // a failed test is not taken for absence
  if (!list_file_present) {
    ConsoleInput input{.source = &console};
    state.clock = Ask(console, input, "Give CLOCK frequency in MHz: ");
    state.intermediate_frequency = Ask(console, input, "Give intermediate frequency in MHz: ");
    WriteDefaultListFile(state);
  }
  OpenListFile(state);
  console.ClearScreen();
  ReadListFile(state);
  WarnOnLoneLineFeeds(state);
  GuardTables();
  WriteIfTable(state);
  WriteDecadesTable(state);
}

// Text on standard output, checked like any other write.
void Print(Console& console, const std::string& text) {
  console.WriteReport(text);
  CheckIo();
}

// With check or report: nums.txt must be there, and the tables go to
// memory for a check. Returns the exit code of a run without a fatal error.
int RunWithoutDialogue(Console& console, RunState& state, const RunOptions& options) {
  if (!EntryExists(kListFileName)) {
    std::fputs(
        "tunetab: nums.txt not found; tunetab without options asks for the clock and "
        "the intermediate frequency and creates it\n",
        stderr);
  }
  OpenListFile(state);
  ReadListFile(state);
  WarnOnLoneLineFeeds(state);
  std::vector<TableText> tables;
  std::vector<WordRecord> words;
  const TableSink sink{.memory = options.check ? &tables : nullptr,
                       .words = options.report ? &words : nullptr};
  if (!options.check) GuardTables();
  WriteIfTable(state, sink);
  WriteDecadesTable(state, sink);
  const std::string findings = options.check ? CheckTables(tables) : "";
  if (options.report) Print(console, FrequencyReport(state.clock, words));
  if (findings.empty()) return 0;
  Print(console, findings);
  return kTablesDifferExitCode;
}

int BreakExit(Console& console) {
  console.ShowBreak();
  return kBreakExitCode;
}

}  // namespace

int Run(Console& console) { return Run(console, RunOptions{}); }

int Run(Console& console, const RunOptions& options) {
  ClearIoError();
  int exit_code = 0;
  try {
    // Unfinished output files are discarded as the state unwinds.
    RunState state;
    if (options.directory) {
      ChangeDirectory(*options.directory);
      CheckIo();
    }
    // One writing run at a time in a directory, until its last table is in place.
    DirectoryLock lock;
    if (!options.check) LockDirectory(lock);
    CheckIo();
    if (options.check || options.report) {
      exit_code = RunWithoutDialogue(console, state, options);
    } else {
      RunSequence(console, state);
    }
  } catch (const BreakKey&) {
    return kBreakExitCode;
  } catch (const FatalError& error) {
    if (console.BreakPressed()) return BreakExit(console);
    if (!FailureExplanation().empty()) {
      std::fprintf(stderr, "tunetab: %s\n", FailureExplanation().c_str());
    }
    console.WriteReport(FatalErrorReport(error));
    return error.code;
  }
  if (console.BreakPressed()) return BreakExit(console);
  return exit_code;
}

}  // namespace tunetab
