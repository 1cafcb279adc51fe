// SPDX-License-Identifier: MIT
#include "run.h"

#include "decimal.h"
#include "failure.h"
#include "list_file.h"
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
  WriteIfTable(state);
  WriteDecadesTable(state);
}

int BreakExit(Console& console) {
  console.ShowBreak();
  return kBreakExitCode;
}

}  // namespace

int Run(Console& console) {
  ClearIoError();
  try {
    // Unfinished output files are discarded as the state unwinds.
    RunState state;
    RunSequence(console, state);
  } catch (const BreakKey&) {
    return kBreakExitCode;
  } catch (const FatalError& error) {
    if (console.BreakPressed()) return BreakExit(console);
    console.WriteReport(FatalErrorReport(error));
    return error.code;
  }
  if (console.BreakPressed()) return BreakExit(console);
  return 0;
}

}  // namespace tunetab
