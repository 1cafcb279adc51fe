// SPDX-License-Identifier: MIT
// nums.txt: the clock and the intermediate frequency in MHz, then the step
// frequencies in Hz, one per line. Read from its bytes as they stream in,
// in a fixed amount of memory, and written as text; the files themselves
// are the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "bounded.h"
#include "failure.h"
#include "real.h"
#include "sink.h"

namespace tunetab {

inline constexpr const char* kListFileName = "nums.txt";
inline constexpr std::size_t kMaxSteps = 24;
inline constexpr std::size_t kMaxListLine = 255;  // the rest up to the line end is dropped

using ListLineText = BoundedText<kMaxListLine>;

// The step frequencies of nums.txt, in file order.
using StepList = BoundedList<Real, kMaxSteps>;

// What nums.txt gives, in Hz.
struct ListValues {
  Real clock;
  Real intermediate_frequency;
  StepList steps;  // lines 3 on: step k (from 1) is line k + 2
};

// A clock above this is no DDS chip's: most likely Hz where MHz is meant.
inline constexpr std::int32_t kMostPlausibleClockMhz = 20'000;

// Why a line gives no number, that it was cut at 255 characters
// (kLongLine), or a clock above kMostPlausibleClockMhz that is kept
// (kClockTooHigh).
enum class ListFinding : std::uint8_t {
  kFileEnds,
  kEmptyLine,
  kNotANumber,
  kLongLine,
  kClockTooHigh
};

// Whether the warning is of a line that gives no number.
constexpr bool GivesNoNumber(ListFinding finding) {
  return finding != ListFinding::kClockTooHigh && finding != ListFinding::kLongLine;
}

// A line warned of: its number, why, and (kNotANumber, kClockTooHigh) its
// text.
struct ListWarning {
  int line = 0;
  ListFinding finding = ListFinding::kEmptyLine;
  ListLineText text;
};

// Every line converted can warn twice, that it was cut and that it gives
// no number: the clock, the intermediate frequency, 24 steps and the 25th
// step line, converted before it fails.
inline constexpr std::size_t kMaxListWarnings = 2 * (2 + kMaxSteps + 1);

// The warning as the tool shows it, e.g.
// "nums.txt:4: '100 Hz' is not a number; its word is 0", naming the file.
Sentence WarningSentence(const ListWarning& warning, std::string_view file = kListFileName);

// Why --strict ends the run after these warnings (at least one) of the
// file, e.g. "nums.txt gives no number on 2 lines, and --strict makes that
// fatal".
Cause StrictWarningsCause(std::span<const ListWarning> warnings,
                          std::string_view file = kListFileName);

// The values, the warnings of the lines that gave no number, and the
// failure that stopped the reading, if any; the warnings of the lines read
// before it stand.
struct ListReading {
  ListValues values;
  BoundedList<ListWarning, kMaxListWarnings> warnings;
  std::optional<Failure> failure;
};

// nums.txt read as its bytes arrive, chunk by chunk, holding one line.
// A UTF-8 byte-order mark that starts the file is skipped; lines end at CR,
// LF or CR LF; Ctrl-Z ends the data; a line keeps 255 characters, and a
// longer one is warned of; blanks and tabs after a number are ignored. A
// line that gives no number counts as 0 and is warned of. A 25th step is
// fatal run-time error 201, a value of 2^127 Hz or more 205.
enum class ListPhase : std::uint8_t { kClockLine, kIfLine, kStepLine, kEndTest, kDone };

struct ListReader {
  ListReading reading;
  ListPhase phase = ListPhase::kClockLine;
  ListLineText line;            // the line being read, without its line end
  bool line_begun = false;      // a byte of it has been read (else the data may end before it)
  bool after_return = false;    // it ended at a CR; an LF next is part of its line end
  bool past_start = false;      // the bytes at the start are known to be, or not be, a mark
  std::uint8_t mark_bytes = 0;  // the bytes of a byte-order mark held back so far
};

// The next bytes of the file; bytes that arrive once the reader is done are
// ignored.
void FeedListReader(ListReader& reader, std::string_view bytes);

// True when the reader has all it can use: the data ended (Ctrl-Z), or a
// value stopped the reading.
bool ListReaderDone(const ListReader& reader);

// The end of the bytes: the read after the last chunk found the end of the
// file, or failed (read_failure, its code and sentence), which ends the
// reading where a byte past them is needed, at the site of the line (or the
// end test) that needed it. The reading is the reader's own.
ListReading& FinishListReader(ListReader& reader,
                              const std::optional<Failure>& read_failure = std::nullopt);

// The reader fed the bytes in one piece, then finished.
ListReading ParseListFile(std::string_view bytes,
                          const std::optional<Failure>& read_failure = std::nullopt);

// True when the bytes hold all that ParseListFile can use.
bool ListFileComplete(std::string_view bytes);

// The default list from the two dialogue answers (MHz), CR LF line ends:
// each answer in at least 10 characters with 6 decimals, " MHz CLOCK"
// after the clock, then the 7 default steps.
void WriteDefaultList(Real clock_mhz, Real if_mhz, const Sink& sink);

}  // namespace tunetab
