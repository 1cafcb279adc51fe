// SPDX-License-Identifier: MIT
// The run sequence, and the one place where a failure becomes the stderr
// sentence, the report line and the exit code.
#include "run.h"

#include <array>
#include <cstdio>
#include <span>
#include <string_view>

#include "check.h"
#include "dialogue.h"
#include "failure.h"
#include "list_file.h"
#include "platform/files.h"
#include "report.h"
#include "tables.h"

namespace tunetab {
namespace {

using Outcome = std::optional<Failure>;

// A refused host operation as the failure of the step at site.
Outcome At(RaiseSite site, const IoError& error) {
  if (!error) return std::nullopt;
  return FailureAt(site, error);
}

// How a run ends, before the report: an exit code, a failure, or the break
// key during the dialogue.
struct RunEnd {
  int exit_code = 0;
  Outcome failure{};
  bool broken_off = false;
};

// Only with a failure: a step that may succeed ends the run with Exit.
RunEnd Failed(const Outcome& failure) { return {0, failure, false}; }
RunEnd Exit(int code) { return {code, std::nullopt, false}; }

// Where the run reads its list file: the path it opens, and the name its
// messages give, as the command line gave it.
struct ListFile {
  const char* path = kListFileName;
  std::string_view shown = kListFileName;
};

void ShowWarnings(std::span<const ListWarning> warnings, std::string_view file) {
  for (const ListWarning& warning : warnings) {
    WriteError(WarningSentence(warning, file));
  }
}

// The open nums.txt, parsed as its chunks arrive, until the reading has all
// it can use or the file ends; then the file is closed. A line of any
// length takes no more than the reader's line of 255 characters.
ListReading ReadListFile(TextFile& file) {
  ListReader reader;
  std::array<char, kReadChunkSize> buffer;
  Outcome read_failure;
  while (!ListReaderDone(reader)) {
    const Chunk chunk = ReadChunk(file, std::span<char>(buffer));
    if (chunk.error) {
      read_failure = FailureAt(RaiseSite{}, chunk.error);
      break;
    }
    if (chunk.size == 0) break;
    FeedListReader(reader, std::string_view(buffer.data(), chunk.size));
  }
  ListReading reading = FinishListReader(reader, read_failure);
  if (!reading.failure) reading.failure = At(RaiseSite::kCloseListFile, CloseFile(file));
  return reading;
}

// Reads nums.txt and shows its warnings, also when the reading fails; with
// strict, a warning ends the run before any table is opened.
Outcome ReadListFileAndWarn(TextFile& file, const ListFile& list, bool strict, ListValues& values) {
  const ListReading reading = ReadListFile(file);
  ShowWarnings(reading.warnings, list.shown);
  if (reading.failure) return reading.failure;
  if (strict && !reading.warnings.empty()) {
    return Failure{kInvalidNumericFormat, RaiseSite::kStrictWarnings,
                   StrictWarningsCause(reading.warnings, list.shown)};
  }
  values = reading.values;
  return std::nullopt;
}

// A table is never written onto nums.txt or onto the other table.
Outcome GuardTables(TableFormat format, const ListFile& list) {
  const std::array<const char*, 2> tables = {TableFileName(TableKind::kIf, format),
                                             TableFileName(TableKind::kDecades, format)};
  return At(RaiseSite::kTableTargets, CheckOutputTargets(tables, list.path));
}

// Whatever the run writes fits an output file whole.
static_assert(kTableCapacity <= kMaxOutputBytes && kDefaultListCapacity <= kMaxOutputBytes);

// The raise sites of one table's file.
struct TableSites {
  RaiseSite create;
  RaiseSite write;
  RaiseSite close;
};

constexpr TableSites kIfTableSites = {RaiseSite::kCreateIfTable, RaiseSite::kWriteIfTable,
                                      RaiseSite::kCloseIfTable};
constexpr TableSites kDecadesTableSites = {
    RaiseSite::kCreateDecadesTable, RaiseSite::kWriteDecadesTable, RaiseSite::kCloseDecadesTable};

// Creates the table's file, then computes its words, writes them and
// brings them to disk, not yet in place: an output that cannot be opened
// fails before any word is computed, and what precedes a word that fails is
// written before that failure.
Outcome PrepareTable(TableKind kind, const ListValues& values, const TableRules& rules,
                     TextFile& file, WordRecords& words) {
  const TableSites& sites = kind == TableKind::kIf ? kIfTableSites : kDecadesTableSites;
  if (Outcome failure = At(sites.create, CreateFile(file, TableFileName(kind, rules.format)))) {
    return failure;
  }
  file.interim_line = InterimLine(rules.format);
  Table table = BuildTable(kind, values, rules);
  if (Outcome failure = At(sites.write, WriteText(file, table.bytes))) return failure;
  if (table.failure) return table.failure;
  if (Outcome failure = At(sites.close, FinishFile(file))) return failure;
  for (const WordRecord& word : table.words) words.push_back(word);
  return std::nullopt;
}

// Both tables written and on disk, then put in place in order, then their
// directory entries on disk: the tables end as if written one after the
// other, iftable.inc in place before a failure of decades.inc ends the run.
Outcome WriteTables(const ListValues& values, const TableRules& rules, WordRecords& words) {
  TextFile if_table;  // removed unless published
  TextFile decades_table;
  if (Outcome failure = PrepareTable(TableKind::kIf, values, rules, if_table, words)) {
    return failure;
  }
  const Outcome decades_failure =
      PrepareTable(TableKind::kDecades, values, rules, decades_table, words);
  const std::array<TextFile*, 1> if_only = {&if_table};
  const std::array<TextFile*, 2> both = {&if_table, &decades_table};
  if (Outcome failure = At(RaiseSite::kCloseIfTable, PublishFile(if_table))) return failure;
  if (decades_failure) {
    if (Outcome failure = At(RaiseSite::kCloseIfTable, SyncDirectories(if_only))) return failure;
    return decades_failure;
  }
  if (Outcome failure = At(RaiseSite::kCloseDecadesTable, PublishFile(decades_table))) {
    SyncDirectories(if_only);  // the run has failed already
    return failure;
  }
  return At(RaiseSite::kCloseDecadesTable, SyncDirectories(both));
}

// nums.txt from the two answers; it never replaces what appeared meanwhile.
Outcome WriteDefaultListFile(const DialogueOutcome& answers, const ListFile& list) {
  TextFile file;
  if (Outcome failure = At(RaiseSite::kCreateListFile, CreateNewFile(file, list.path))) {
    return failure;
  }
  const DefaultListText text = DefaultListFileText(answers.clock_mhz, answers.if_mhz);
  if (Outcome failure = At(RaiseSite::kWriteListFile, WriteText(file, text))) return failure;
  return At(RaiseSite::kCloseWrittenListFile, CloseFile(file));
}

RunEnd RunSequence(Console& console, const RunOptions& options, const ListFile& list) {
  // A screen that cannot be cleared fails the step that follows.
  if (Outcome failure = At(RaiseSite::kPresenceTest, console.ClearScreen())) return Failed(failure);
  const Presence list_file = EntryExists(list.path);
  // A failed test is not taken for absence.
  if (Outcome failure = At(RaiseSite::kPresenceTest, list_file.error)) return Failed(failure);
  if (!list_file.exists) {
    const DialogueOutcome answers = AskClockAndIf(console);
    if (answers.broken_off) return {0, std::nullopt, true};
    if (answers.failure) return Failed(answers.failure);
    if (Outcome failure = WriteDefaultListFile(answers, list)) return Failed(failure);
  }
  TextFile file;
  if (Outcome failure = At(RaiseSite::kOpenListFile, OpenForReading(file, list.path))) {
    return Failed(failure);
  }
  if (Outcome failure = At(RaiseSite::kReadClockLine, console.ClearScreen())) {
    return Failed(failure);
  }
  ListValues values;
  if (Outcome failure = ReadListFileAndWarn(file, list, options.strict, values)) {
    return Failed(failure);
  }
  if (Outcome failure = GuardTables(options.format, list)) return Failed(failure);
  WordRecords words;
  if (Outcome failure = WriteTables(values, {options.format, options.nearest}, words)) {
    return Failed(failure);
  }
  return Exit(0);
}

// Text on standard output, checked like any other write.
Outcome Print(Console& console, std::string_view text) {
  return At(RaiseSite::kStandardOutput, console.WriteReport(text));
}

// The calibration's lines, or its usage error.
RunEnd PrintCalibration(Console& console, const ListValues& values, const Measurement& measurement,
                        bool nearest) {
  const Calibration calibration = Calibrate(values, measurement, nearest);
  if (calibration.failure) return Failed(calibration.failure);
  if (calibration.error) {
    WriteUsageError(*calibration.error);
    return Exit(kUsageExitCode);
  }
  if (!calibration.warning.empty()) {
    WriteWarning(calibration.warning);
  }
  if (Outcome failure = Print(console, calibration.text)) return Failed(failure);
  return Exit(0);
}

// The check's findings: a verdict for each table.
using Findings = BoundedText<2 * kDifferenceCapacity>;

// The check: each table the run would write against the file of its name,
// all read before any is compared; the findings, and the words for the
// report.
struct CheckResult {
  Outcome failure;
  WordRecords words;
  Findings findings;
  bool line_ends_only = false;  // a table differs in its line ends alone
};

CheckResult CheckTables(const ListValues& values, const TableRules& rules) {
  CheckResult result;
  constexpr std::array<TableKind, 2> kKinds = {TableKind::kIf, TableKind::kDecades};
  std::array<Table, kKinds.size()> tables;
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    tables[i] = BuildTable(kKinds[i], values, rules);
    if (tables[i].failure) {
      result.failure = tables[i].failure;
      result.words.clear();
      return result;
    }
    for (const WordRecord& word : tables[i].words) result.words.push_back(word);
  }
  // Each file as far as it can differ in a line that is shown: the size of
  // its table and kCheckReadBeyond.
  std::array<std::array<char, kCheckReadCapacity>, kKinds.size()> buffers{};
  std::array<FileContent, kKinds.size()> found;
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    const std::size_t wanted = tables[i].bytes.size() + kCheckReadBeyond;
    found[i] = ReadFileBytes(tables[i].name, std::span<char>(buffers[i].data(), wanted));
    if (Outcome failure = At(RaiseSite::kReadTableForCheck, found[i].error)) {
      result.failure = failure;
      result.words.clear();
      return result;
    }
  }
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    const std::optional<std::string_view> bytes =
        found[i].exists
            ? std::optional<std::string_view>(std::in_place, buffers[i].data(), found[i].size)
            : std::nullopt;
    result.findings.append(TableDifference(tables[i].name, tables[i].bytes, bytes));
    if (OnlyLineEndsDiffer(tables[i].bytes, bytes)) result.line_ends_only = true;
  }
  return result;
}

// nums.txt, opened when it is there; a failed presence test fails the open.
Outcome OpenExistingListFile(TextFile& file, const ListFile& list) {
  const Presence list_file = EntryExists(list.path);
  if (!list_file.exists) {
    Sentence absent = ShownText(list.shown);
    WriteError(
        absent.append(" not found; tunetab without options asks for the clock and the "
                      "intermediate frequency and creates it"));
  }
  if (list_file.error) return At(RaiseSite::kOpenListFile, list_file.error);
  return At(RaiseSite::kOpenListFile, OpenForReading(file, list.path));
}

// With check, report or measured: nums.txt must be there, and a check
// writes nothing.
RunEnd RunWithoutDialogue(Console& console, const RunOptions& options, const ListFile& list) {
  TextFile file;
  if (Outcome failure = OpenExistingListFile(file, list)) return Failed(failure);
  ListValues values;
  if (Outcome failure = ReadListFileAndWarn(file, list, options.strict, values)) {
    return Failed(failure);
  }
  if (options.measured)
    return PrintCalibration(console, values, *options.measured, options.nearest);
  const TableRules rules{options.format, options.nearest};
  // The tables checked, or written: their words, and a check's findings.
  CheckResult tables;
  if (options.check) {
    tables = CheckTables(values, rules);
  } else {
    tables.failure = GuardTables(options.format, list);
    if (!tables.failure) tables.failure = WriteTables(values, rules, tables.words);
  }
  if (tables.failure) return Failed(tables.failure);
  if (options.report) {
    if (Outcome failure = Print(console, FrequencyReport(values.clock, tables.words))) {
      return Failed(failure);
    }
  }
  if (tables.findings.empty()) return Exit(0);
  if (Outcome failure = Print(console, tables.findings)) return Failed(failure);
  if (tables.line_ends_only) {
    WriteError(
        "a checkout converts the tables' line ends: mark them -text in .gitattributes, then run "
        "'git add --renormalize .' and commit");
  }
  return Exit(kTablesDifferExitCode);
}

// The most bytes of a directory named on the command line: no host takes a
// longer path (Windows 32767 UTF-16 units, each at most 3 bytes of UTF-8).
constexpr std::size_t kMaxDirectoryBytes = std::size_t{3} * 32767;

// Enters the directory, named NUL-terminated as the host takes it; a name
// longer than any path a host takes is refused as too long (3, as the hosts
// refuse one).
IoError EnterDirectory(std::string_view name) {
  const BoundedText<kMaxDirectoryBytes> directory(name);
  if (directory.truncated()) return Refusal(3, "enter directory", name, "the name is too long");
  return ChangeDirectory(directory.c_str());
}

// The run up to its report: the directory, the list file and the
// directory of the tables, its lock, then the sequence. The run works in the
// directory of the tables; a relative list file is found from where it
// started. Its files and the lock are given up before it returns.
RunEnd RunInDirectory(Console& console, const RunOptions& options) {
  if (options.directory.data() != nullptr) {
    if (Outcome failure = At(RaiseSite::kChangeDirectory, EnterDirectory(options.directory))) {
      return Failed(failure);
    }
  }
  ListFile list;
  if (options.input != nullptr) list = {options.input, options.input};
  PathText list_path;
  if (options.output_directory != nullptr) {
    if (Outcome failure = At(RaiseSite::kChangeDirectory, AbsolutePath(list.path, list_path))) {
      return Failed(failure);
    }
    list.path = list_path.c_str();
    if (Outcome failure =
            At(RaiseSite::kChangeDirectory, ChangeDirectory(options.output_directory))) {
      return Failed(failure);
    }
  }
  // One writing run at a time in a directory, until its last table is in
  // place; a check reads while none writes.
  DirectoryLock lock;
  if (!options.measured) {
    const LockMode mode = options.check ? LockMode::kShared : LockMode::kExclusive;
    if (Outcome failure = At(RaiseSite::kLockDirectory, LockDirectory(lock, mode))) {
      return Failed(failure);
    }
  }
  if (options.check || options.report || options.measured) {
    return RunWithoutDialogue(console, options, list);
  }
  return RunSequence(console, options, list);
}

int BreakExit(Console& console) {
  console.ShowBreak();
  return kBreakExitCode;
}

}  // namespace

int Run(Console& console) { return Run(console, RunOptions{}); }

int Run(Console& console, const RunOptions& options) {
  const RunEnd end = RunInDirectory(console, options);
  if (end.broken_off) return kBreakExitCode;  // "^C" is shown already
  if (console.BreakPressed()) return BreakExit(console);
  if (!end.failure) return end.exit_code;
  const Failure& failure = *end.failure;
  if (failure.cause.form != CauseForm::kNone) WriteError(SentenceOf(failure));
  console.WriteReport(FatalErrorReport(failure));
  return failure.code;
}

}  // namespace tunetab
