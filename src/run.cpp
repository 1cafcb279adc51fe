// SPDX-License-Identifier: MIT
#include "run.h"

#include <cstdio>
#include <string>
#include <vector>

#include "c_header.h"
#include "calibrate.h"
#include "check.h"
#include "command_line.h"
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
Real Ask(Console& console, ConsoleInput& input, std::string_view prompt, RaiseSite prompt_site,
         RaiseSite answer_site) {
  RaiseIfFailed(console.Write(prompt), prompt_site);
  const Real answer = ReadReal(input);
  if (input.ended && !input.error) {
    input.error = {kInvalidNumericFormat, "the input ended before an answer"};
  }
  SkipRestOfLine(input);
  RaiseIfFailed(input.error, answer_site);
  return answer;
}

void ShowWarnings(const RunState& state) {
  for (const std::string& warning : state.warnings) {
    std::fprintf(stderr, "tunetab: %s\n", warning.c_str());
  }
}

// Reads nums.txt and shows its warnings, also when the reading fails; with
// strict, a warning ends the run before any table is opened.
void ReadListFileAndWarn(RunState& state, bool strict) {
  try {
    ReadListFile(state);
  } catch (const FatalError&) {
    ShowWarnings(state);
    throw;
  }
  ShowWarnings(state);
  if (strict && !state.warnings.empty()) {
    ExplainFailure("nums.txt gives no number on " + std::to_string(state.warnings.size()) +
                   (state.warnings.size() == 1 ? " line" : " lines") +
                   ", and --strict makes that fatal");
    RaiseFatalError(kInvalidNumericFormat, RaiseSite::kStrictWarnings);
  }
}

// A table is never written onto nums.txt or onto the other table.
void GuardTables(TableFormat format) {
  if (format == TableFormat::kC) {
    RaiseIfFailed(CheckOutputTargets({kIfHeader.file, kDecadesHeader.file}, kListFileName),
                  RaiseSite::kTableTargets);
  } else {
    RaiseIfFailed(CheckOutputTargets({kIfTableName, kDecadesTableName}, kListFileName),
                  RaiseSite::kTableTargets);
  }
}

void RunSequence(Console& console, RunState& state, const RunOptions& options) {
  const IoError cleared = console.ClearScreen();
  const Presence list_file = EntryExists(kListFileName);
  RaiseIfFailed(cleared, RaiseSite::kPresenceTest);
  RaiseIfFailed(list_file.error, RaiseSite::kPresenceTest);  // a failed test is not absence
  if (!list_file.exists) {
    ConsoleInput input{.source = &console};
    const Real clock_mhz =
        Ask(console, input, "Give CLOCK frequency in MHz: ", RaiseSite::kClockPrompt,
            RaiseSite::kClockAnswer);
    const Real if_mhz =
        Ask(console, input, "Give intermediate frequency in MHz: ", RaiseSite::kIfPrompt,
            RaiseSite::kIfAnswer);
    WriteDefaultListFile(state.list_file, clock_mhz, if_mhz);
  }
  OpenListFile(state);
  RaiseIfFailed(console.ClearScreen(), RaiseSite::kReadClockLine);
  ReadListFileAndWarn(state, options.strict);
  const TableSink sink{.format = options.format, .nearest = options.nearest};
  GuardTables(options.format);
  WriteIfTable(state, sink);
  WriteDecadesTable(state, sink);
}

// Text on standard output, checked like any other write.
void Print(Console& console, const std::string& text) {
  RaiseIfFailed(console.WriteReport(text), RaiseSite::kStandardOutput);
}

// The calibration's lines, or its usage error.
int PrintCalibration(Console& console, const RunState& state, const Measurement& measurement,
                     bool nearest) {
  const Calibration calibration = Calibrate(state, measurement, nearest);
  if (!calibration.error.empty()) {
    std::fputs(UsageErrorText(calibration.error).c_str(), stderr);
    return kUsageExitCode;
  }
  if (!calibration.warning.empty()) {
    std::fprintf(stderr, "tunetab: warning: %s\n", calibration.warning.c_str());
  }
  Print(console, calibration.text);
  return 0;
}

// With check, report or measured: nums.txt must be there, and the tables go to
// memory for a check. Returns the exit code of a run without a fatal error.
int RunWithoutDialogue(Console& console, RunState& state, const RunOptions& options) {
  const Presence list_file = EntryExists(kListFileName);
  RaiseIfFailed(list_file.error, RaiseSite::kOpenListFile);
  if (!list_file.exists) {
    std::fputs(
        "tunetab: nums.txt not found; tunetab without options asks for the clock and "
        "the intermediate frequency and creates it\n",
        stderr);
  }
  OpenListFile(state);
  ReadListFileAndWarn(state, options.strict);
  if (options.measured) return PrintCalibration(console, state, *options.measured, options.nearest);
  std::vector<TableText> tables;
  std::vector<WordRecord> words;
  const TableSink sink{.memory = options.check ? &tables : nullptr,
                       .words = options.report ? &words : nullptr,
                       .format = options.format,
                       .nearest = options.nearest};
  if (!options.check) GuardTables(options.format);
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
      RaiseIfFailed(ChangeDirectory(*options.directory), RaiseSite::kChangeDirectory);
    }
    // One writing run at a time in a directory, until its last table is in place.
    DirectoryLock lock;
    if (!options.check && !options.measured) {
      RaiseIfFailed(LockDirectory(lock), RaiseSite::kLockDirectory);
    }
    if (options.check || options.report || options.measured) {
      exit_code = RunWithoutDialogue(console, state, options);
    } else {
      RunSequence(console, state, options);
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
