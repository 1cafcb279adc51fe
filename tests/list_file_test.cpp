// SPDX-License-Identifier: MIT
// nums.txt from its bytes: the line rules, the warnings, the limits, and
// where a failed read ends the reading, for a read failing after every
// prefix of a file.
#include "list_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bounded_printing.h"
#include "decimal.h"
#include "expected_tables.h"
#include "fixed.h"
#include "sink_text.h"

namespace tunetab {
namespace {

Real Hz(std::int32_t n) { return RealFromInteger(n); }

// Copies the steps into a std::vector, so that one EXPECT_EQ compares their number, order and
// values with an expected list.
std::vector<Real> StepsOf(const ListReading& reading) {
  return {reading.values.steps.begin(), reading.values.steps.end()};
}

// The sentences in the order the reader recorded them, which the tests compare too. The text is
// copied into a std::string in the same statement, so the result does not depend on the sentence
// object living on.
std::vector<std::string> WarningsOf(const ListReading& reading) {
  std::vector<std::string> sentences;
  for (const ListWarning& warning : reading.warnings) {
    sentences.emplace_back(WarningSentence(warning).View());
  }
  return sentences;
}
// The product is computed in 32 bits, so n may be at most 2147. Larger clocks, such as 20000 MHz,
// go through MhzOf.
Real Mhz(std::int32_t n) { return RealFromInteger(n * 1'000'000); }
// A number of MHz in Hz, as the reader scales it.
Real MhzOf(const char* text) {
  // The product is dereferenced unchecked, so the text must be a number whose value in Hz a Real
  // can hold. A value such as 1E33, which is 1E39 Hz, belongs in LimitCases.
  return *RealMultiply(RealFromInteger(1'000'000), ParseReal(text).value);
}

// The warning of a line longer than 255 characters.
std::string CutWarning(int line) {
  // The bare sentence, as WarningSentence gives it: no program name before it and no line end
  // after it.
  return "nums.txt:" + std::to_string(line) +
         ": the line is longer than 255 characters; only its first 255 are read";
}

// A file and the whole reading expected of it. These cases must end without a failure; files that
// fail belong in LimitCases.
struct ReadingCase {
  const char* name;
  std::string bytes;
  // In Hz, as the reader stores it, though the file gives MHz.
  Real clock;
  Real intermediate_frequency;
  // In Hz, as the step lines are. It has at least one element: a file that ends before its first
  // step line reads as the single step 0, and that missing line gives no warning.
  std::vector<Real> steps;
  // In the order of the lines. A line that is both cut and no number gives two, the cut first.
  std::vector<std::string> warnings;
};

// Each case differs from a plain file in one rule or a few, with its name saying which. LineRules
// runs them, and TestedFiles feeds the same bytes in pieces, so a case added here is covered by
// both.
std::vector<ReadingCase> LineRuleCases() {
  // The cut cases count to 255: "10" and 253 blanks fill the line, so the "99" after them is lost
  // and the step is 10. 252 zeros and "100E-1" make 258 characters; the cut drops "E-1" and the
  // step reads as 100, not 10. Literals are split after \x1A and \xBF because a hex escape takes
  // every hex digit that follows: "\x1A20" would be one escape.
  return {
      {"the example",
       testing::ExampleListFile(),
       Mhz(180),
       Hz(8'998'500),
       {Hz(10), Hz(100), Hz(1000), Hz(10'000), Hz(100'000), Hz(1'000'000), Hz(10'000'000)},
       {}},
      {"LF line ends", "180\n9\n10\n20\n", Mhz(180), Mhz(9), {Hz(10), Hz(20)}, {}},
      {"CR line ends", "180\r9\r10\r20\r", Mhz(180), Mhz(9), {Hz(10), Hz(20)}, {}},
      {"mixed, CR LF once", "180\r\n9\n10\r20", Mhz(180), Mhz(9), {Hz(10), Hz(20)}, {}},
      {"LF CR is two line ends",
       "180\n\r9\n",
       Mhz(180),
       Hz(0),
       {Hz(9)},
       {"nums.txt:2: the line is empty; the intermediate frequency is 0"}},
      {"Ctrl-Z ends the data",
       "180\r\n9\r\n10\x1A"
       "20\r\n",
       Mhz(180),
       Mhz(9),
       {Hz(10)},
       {}},
      {"Ctrl-Z before the IF",
       "180\x1A\r\n9\r\n",
       Mhz(180),
       Hz(0),
       {Hz(0)},
       {"nums.txt:2: the file ends before this line; the intermediate frequency is 0"}},
      {"trailing blanks and tabs", "180 \t\r\n9\t \r\n10 \r\n", Mhz(180), Mhz(9), {Hz(10)}, {}},
      {"clock line: two blanks, text before =, words after the number",
       "  CLOCK=180 MHz CLOCK\r\n9\r\n10\r\n",
       Mhz(180),
       Mhz(9),
       {Hz(10)},
       {}},
      {"step lines: text up to the first = goes",
       "180\r\n9\r\nstep=a=10\r\nf = 20\r\n",
       Mhz(180),
       Mhz(9),
       {Hz(0), Hz(20)},
       {"nums.txt:3: 'step=a=10' is not a number; it counts as 0"}},
      {"empty file",
       "",
       Hz(0),
       Hz(0),
       {Hz(0)},
       {"nums.txt:1: the file ends before this line; the clock is 0",
        "nums.txt:2: the file ends before this line; the intermediate frequency is 0"}},
      {"words, empty lines and control bytes",
       "180 MHz\r\nabc\r\n\r\n1\x01\r\n",
       Mhz(180),
       Hz(0),
       {Hz(0), Hz(0)},
       {"nums.txt:2: 'abc' is not a number; the intermediate frequency is 0; write the number "
        "alone, in MHz",
        "nums.txt:3: the line is empty; it counts as 0",
        "nums.txt:4: '1\\x01' is not a number; its word is 0"}},
      // A clock beyond any DDS chip's is kept, and warned of in MHz; 20000 MHz is not.
      {"a clock in Hz",
       "125000000 MHz CLOCK\r\n0.455\r\n10\r\n",
       MhzOf("125000000"),
       Hz(455'000),
       {Hz(10)},
       {"nums.txt:1: the clock '125000000' MHz is above 20000 MHz, more than any DDS chip runs "
        "at; line 1 is in MHz, not Hz"}},
      {"a clock of 20000.0000001 MHz",
       "CLOCK=20000.0000001\r\n0.455\r\n",
       MhzOf("20000.0000001"),
       Hz(455'000),
       {Hz(0)},
       {"nums.txt:1: the clock '20000.0000001' MHz is above 20000 MHz, more than any DDS chip runs "
        "at; line 1 is in MHz, not Hz"}},
      {"a clock of 20000 MHz", "20000\r\n0.455\r\n", MhzOf("20000"), Hz(455'000), {Hz(0)}, {}},
      {"a line keeps 255 characters, and a longer one is warned of",
       "180\r\n9\r\n10" + std::string(253, ' ') + "99\r\n",
       Mhz(180),
       Mhz(9),
       {Hz(10)},
       {CutWarning(3)}},
      {"100E-1 after 252 zeros is cut to 100 Hz, and warned of",
       "180 MHz\r\n9\r\n10\r\n" + std::string(252, '0') + "100E-1\r\n",
       Mhz(180),
       Mhz(9),
       {Hz(10), Hz(100)},
       {CutWarning(4)}},
      {"a cut line that gives no number warns twice",
       "180\r\n9\r\n10\r\n" + std::string(300, 'x') + "\r\n",
       Mhz(180),
       Mhz(9),
       {Hz(10), Hz(0)},
       {CutWarning(4),
        "nums.txt:4: '" + std::string(255, 'x') + "' is not a number; its word is 0"}},
      {"a byte-order mark first is skipped",
       "\xEF\xBB\xBF"
       "180 MHz\r\n9\r\n10\r\n",
       Mhz(180),
       Mhz(9),
       {Hz(10)},
       {}},
      {"a byte-order mark alone is an empty file",
       "\xEF\xBB\xBF",
       Hz(0),
       Hz(0),
       {Hz(0)},
       {"nums.txt:1: the file ends before this line; the clock is 0",
        "nums.txt:2: the file ends before this line; the intermediate frequency is 0"}},
      {"a second mark stays, shown escaped",
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "180 MHz\r\n9\r\n",
       Hz(0),
       Mhz(9),
       {Hz(0)},
       {"nums.txt:1: '\\xEF\\xBB\\xBF180 MHz' is not a number; the clock is 0"}},
      {"a mark on line 2 stays",
       "180 MHz\r\n\xEF\xBB\xBF"
       "9\r\n10\r\n",
       Mhz(180),
       Hz(0),
       {Hz(10)},
       {"nums.txt:2: '\\xEF\\xBB\\xBF9' is not a number; the intermediate frequency is 0; "
        "write the number alone, in MHz"}},
      {"the start of a mark is no mark",
       "\xEF\xBB"
       "180 MHz\r\n9\r\n",
       Hz(0),
       Mhz(9),
       {Hz(0)},
       {"nums.txt:1: '\\xEF\\xBB180 MHz' is not a number; the clock is 0"}},
      {"the start of a mark, then the end",
       "\xEF",
       Hz(0),
       Hz(0),
       {Hz(0)},
       {"nums.txt:1: '\\xEF' is not a number; the clock is 0",
        "nums.txt:2: the file ends before this line; the intermediate frequency is 0"}},
      {"a mark, then Ctrl-Z",
       "\xEF\xBB\xBF\x1A"
       "180 MHz\r\n",
       Hz(0),
       Hz(0),
       {Hz(0)},
       {"nums.txt:1: the file ends before this line; the clock is 0",
        "nums.txt:2: the file ends before this line; the intermediate frequency is 0"}},
  };
}

TEST(ParseListFile, LineRules) {
  for (const ReadingCase& c : LineRuleCases()) {
    SCOPED_TRACE(c.name);
    const ListReading reading = ParseListFile(c.bytes);
    // An empty, missing or unreadable line is not a failure here: its value is 0 and a warning
    // says so, except for a missing first step, which is silent.
    EXPECT_FALSE(reading.failure);
    EXPECT_EQ(reading.values.clock, c.clock);
    EXPECT_EQ(reading.values.intermediate_frequency, c.intermediate_frequency);
    EXPECT_EQ(StepsOf(reading), c.steps);
    EXPECT_EQ(WarningsOf(reading), c.warnings);
  }
}

// The line rules, seen through the step lines: after a clock and an IF
// line, every line below is no number, so each gives one warning that
// shows its text (or that it is empty).
struct LineCase {
  const char* name;
  // What follows the clock and IF lines; the test puts those two in front.
  std::string content;
  // The lines as the reader keeps them: without their line ends and already cut to 255 characters.
  // An empty string is an empty line, which counts as a step.
  std::vector<std::string> lines;
  std::vector<std::size_t> cut{};  // the lines (from 0) that were longer than 255
};

std::vector<LineCase> ByteRuleCases() {
  // Exactly as long as a line may be: alone it is kept whole without a cut warning, and with one
  // more character it loses that one.
  const std::string a255(255, 'a');
  // A line needs a byte of its own: "ab\r\n" is one line, not "ab" and an empty one, and Ctrl-Z
  // right after a line end adds none. In "ab\r\r\ncd" the first CR ends "ab", the second is no LF
  // and so ends an empty line, and the LF belongs to that second CR. The 8-bit case gives its
  // length, 4, because a std::string made from the literal alone would stop at the \x00.
  return {
      {"CR LF ends", "ab\r\ncd\r\n", {"ab", "cd"}},
      {"CR alone ends", "ab\rcd", {"ab", "cd"}},
      {"LF alone ends", "ab\ncd\n", {"ab", "cd"}},
      {"mixed line ends", "a\nb\r\nc\rd\n", {"a", "b", "c", "d"}},
      {"only one LF after CR skipped", "ab\r\n\ncd", {"ab", "", "cd"}},
      {"CR CR LF", "ab\r\r\ncd", {"ab", "", "cd"}},
      {"LF CR is two line ends", "\n\r", {"", ""}},
      {"LF LF", "ab\n\ncd", {"ab", "", "cd"}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"no final line end", "ab", {"ab"}},
      {"empty file", "", {}},
      {"Ctrl-Z after last line", "ab\r\n\x1a", {"ab"}},
      {"Ctrl-Z ends data for good",
       "ab\x1a"
       "cd\r\nef",
       {"ab"}},
      {"Ctrl-Z first", "\x1a\r\nab", {}},
      {"next byte CR is not the end", "\rab", {"", "ab"}},
      {"255 kept", a255 + "\r\nb", {a255, "b"}},
      {"longer cut at 255", a255 + "xyz\r\nb", {a255, "b"}, {0}},
      {"longer cut at 255 up to its LF", a255 + "xyz\nb", {a255, "b"}, {0}},
      {"cut line ends at Ctrl-Z",
       a255 + "xyz\x1a"
              "b",
       {a255},
       {0}},
      {"256 is cut", "b\r\n" + a255 + "c", {"b", a255}, {1}},
      {"8-bit bytes kept", std::string("\x80\xff\x00z", 4), {std::string("\x80\xff\x00z", 4)}},
      {"a mark after the start stays",
       "\xEF\xBB\xBF"
       "ab",
       {"\xEF\xBB\xBF"
        "ab"}},
  };
}

TEST(ParseListFile, LinesFollowTheByteRules) {
  for (const LineCase& c : ByteRuleCases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> warnings;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      const std::string line = "nums.txt:" + std::to_string(i + 3) + ": ";
      // The first step's warning is worded differently from those of the later steps.
      const std::string meaning = i == 0 ? "; it counts as 0" : "; its word is 0";
      // The cut warning goes in before the line's own, the order in which the reader gives them.
      if (std::find(c.cut.begin(), c.cut.end(), i) != c.cut.end()) {
        warnings.push_back(CutWarning(static_cast<int>(i) + 3));
      }
      warnings.push_back(line +
                         (c.lines[i].empty()
                              ? "the line is empty"
                              : std::string(QuotedText(c.lines[i])) + " is not a number") +
                         meaning);
    }
    // "1" and "2" are valid numbers, so the clock and IF lines add no warning and each one in the
    // reading comes from the content.
    const ListReading reading = ParseListFile("1\r\n2\r\n" + c.content);
    EXPECT_FALSE(reading.failure);
    EXPECT_EQ(WarningsOf(reading), warnings);
    // Content without a line, such as "" or Ctrl-Z first, still gives one step. The loop above
    // built no warning for it, so the comparison before this one also proves that step silent.
    EXPECT_EQ(reading.values.steps.size(), std::max<std::size_t>(c.lines.size(), 1));
  }
}

// A file whose reading must stop with a failure of its own, not that of a read.
struct FailureCase {
  const char* name;
  std::string bytes;
  std::uint16_t code;
  // Tells apart failures that share a code: the clock and IF overflows are both
  // kFloatingPointOverflow.
  RaiseSite site;
  std::string sentence;
  std::size_t warnings;  // those of the lines before the failure
};

// Step lines holding 1 to count, all valid, so they add no warnings. Steps(3) is
// "1\r\n2\r\n3\r\n".
std::string Steps(int count) {
  std::string text;
  for (int k = 1; k <= count; ++k) text += std::to_string(k) + "\r\n";
  return text;
}

std::vector<FailureCase> LimitCases() {
  return {
      {"24 steps are the limit, the 25th fails", "180\r\n9\r\nx\r\n" + Steps(24), kRangeCheck,
       RaiseSite::kTooManySteps, "nums.txt line 27 is step 25; the limit is 24 steps", 1},
      {"the clock reaches 2^127 Hz", "1E33\r\nx\r\n", kFloatingPointOverflow,
       RaiseSite::kClockOverflow,
       "the clock is at least 2^127 Hz, about 1.7E38 Hz (nums.txt line 1)", 0},
      {"the IF reaches 2^127 Hz", "x\r\n1E33\r\n", kFloatingPointOverflow, RaiseSite::kIfOverflow,
       "the intermediate frequency is at least 2^127 Hz, about 1.7E38 Hz (nums.txt line 2)", 1},
  };
}

TEST(ParseListFile, Limits) {
  for (const FailureCase& c : LimitCases()) {
    SCOPED_TRACE(c.name);
    const ListReading reading = ParseListFile(c.bytes);
    // An ASSERT, since the lines below dereference the failure.
    ASSERT_TRUE(reading.failure);
    EXPECT_EQ(reading.failure->code, c.code);
    EXPECT_EQ(reading.failure->site, c.site);
    EXPECT_EQ(SentenceOf(*reading.failure), c.sentence);
    EXPECT_EQ(reading.warnings.size(), c.warnings);
  }
  // The other side of the limit: exactly 24 steps and then the end of the file is a full reading.
  const ListReading limit = ParseListFile("180\r\n9\r\n" + Steps(24));
  EXPECT_FALSE(limit.failure);
  EXPECT_EQ(limit.values.steps.size(), kMaxSteps);
}

// The site where a read failing right after `cut` bytes ends the reading:
// the line being read (its first byte, its line end, or the LF after a CR),
// or the end test after a step.
const std::string kFailingReadFile = "180\r\n9\r\n10\r20\n";
// The operation, the name and the message are all filled in because the tests compare the sentence
// made from this cause with that of the reading's failure.
Cause ReadRefused() {
  Cause cause;
  cause.form = CauseForm::kRefused;
  cause.operation = "read";
  Put(cause, CauseText::kName, ExcerptOf("nums.txt"));
  Put(cause, CauseText::kMessage, "Input/output error");
  return cause;
}
// The site is left at its default: the reader keeps the code and the cause but sets the site to
// the place where it needed the next byte.
const Failure kReadFailure{162, RaiseSite{}, ReadRefused()};

TEST(ParseListFile, ReadFailureAfterEveryPrefix) {
  const std::string& file = kFailingReadFile;
  const Failure& read_failure = kReadFailure;
  const RaiseSite clock = RaiseSite::kReadClockLine;
  const RaiseSite intermediate = RaiseSite::kReadIfLine;
  const RaiseSite step = RaiseSite::kReadStepLine;
  // The end test comes after a step, not before the first one. At cut 8, right after the IF line,
  // a failing read is therefore still kReadStepLine; only at cut 14, after the LF of step 2, is it
  // the end test.
  const RaiseSite end = RaiseSite::kListFileEndTest;
  // By cut: 0..4 in "180\r" (the CR waits for a possible LF), 5..7 the IF
  // line, 8..10 step 1 (its CR too), 11..13 step 2, 14 after its LF.
  const RaiseSite expected[] = {clock,        clock,        clock,        clock, clock,
                                intermediate, intermediate, intermediate, step,  step,
                                step,         step,         step,         step,  end};
  // One site for each prefix, from the empty one to the whole file: 15 for 14 bytes. Stopping here
  // keeps expected[cut] within the array if the file is changed alone.
  ASSERT_EQ(std::size(expected), file.size() + 1);
  for (std::size_t cut = 0; cut <= file.size(); ++cut) {
    SCOPED_TRACE(cut);
    const ListReading reading = ParseListFile(file.substr(0, cut), read_failure);
    ASSERT_TRUE(reading.failure);
    EXPECT_EQ(reading.failure->code, 162);
    EXPECT_EQ(SentenceOf(*reading.failure), SentenceOf(read_failure));
    EXPECT_EQ(reading.failure->site, expected[cut]);
    // This holds for the whole file too: it has no Ctrl-Z and fewer than 25 steps, so only a
    // further read can show that no step follows.
    EXPECT_FALSE(ListFileComplete(file.substr(0, cut)));
  }
}

// Where the reading ends before the bytes do, a failed read after them
// changes nothing, and no more bytes are needed.
std::vector<std::string> EndedReadingFiles() {
  return {"180\r\n9\r\n10\x1A", "1E33\r\n", "1\r\n2\r\n" + Steps(25)};
}

TEST(ParseListFile, ReadFailureAfterTheEndOfTheReadingIsNoFailure) {
  const Failure& read_failure = kReadFailure;
  for (const std::string& file : EndedReadingFiles()) {
    SCOPED_TRACE(file);
    const ListReading whole = ParseListFile(file);
    const ListReading failed = ParseListFile(file, read_failure);
    // The read failure must not replace the outcome: the Ctrl-Z file stays without a failure, and
    // the other two keep their own.
    EXPECT_EQ(failed.failure.has_value(), whole.failure.has_value());
    if (whole.failure) {
      EXPECT_EQ(failed.failure->site, whole.failure->site);
    }
    EXPECT_EQ(StepsOf(failed), StepsOf(whole));
    EXPECT_TRUE(ListFileComplete(file));
  }
  // A CR at the end waits for the next byte, which may be its LF.
  EXPECT_FALSE(ListFileComplete("1E33\r"));
}

// The reading fed in pieces: after each piece the reader is done exactly
// when the one-piece parse of the bytes so far needs no more of them; the
// bytes after that are not fed, as the tool reads no further.
ListReading FedInPieces(std::string_view bytes, const std::vector<std::size_t>& sizes,
                        const std::optional<Failure>& read_failure) {
  // The sizes are used in turn, again and again, until the bytes run out or the reader is done.
  // They must not be empty, and at least one must be above 0, or the loop would not advance.
  ListReader reader;
  std::size_t fed = 0;
  for (std::size_t k = 0; fed < bytes.size() && !ListReaderDone(reader); ++k) {
    // The last piece is clipped to the bytes left, so a size larger than the file feeds it whole.
    const std::size_t size = std::min(sizes[k % sizes.size()], bytes.size() - fed);
    FeedListReader(reader, bytes.substr(fed, size));
    fed += size;
    // An empty Failure serves as a probe with code 0. The parse returns it just when it needs a
    // byte beyond the prefix; no failure, or one with another code, means the reading has ended by
    // itself.
    const ListReading prefix = ParseListFile(bytes.substr(0, fed), Failure{});
    EXPECT_EQ(ListReaderDone(reader), !prefix.failure || prefix.failure->code != 0) << fed;
  }
  // The read failure is handed over even when the reader is already done, where it must change
  // nothing.
  return FinishListReader(reader, read_failure);
}

// Values, steps and warnings are compared even when the reading failed, so what was read before
// the failure has to match as well.
void ExpectSameReading(const ListReading& got, const ListReading& want) {
  EXPECT_EQ(got.values.clock, want.values.clock);
  EXPECT_EQ(got.values.intermediate_frequency, want.values.intermediate_frequency);
  EXPECT_EQ(StepsOf(got), StepsOf(want));
  EXPECT_EQ(WarningsOf(got), WarningsOf(want));
  // This leaves only the helper, not the calling test, and keeps the dereferences below from an
  // empty optional.
  ASSERT_EQ(got.failure.has_value(), want.failure.has_value());
  if (want.failure) {
    EXPECT_EQ(got.failure->code, want.failure->code);
    EXPECT_EQ(got.failure->site, want.failure->site);
    EXPECT_EQ(SentenceOf(*got.failure), SentenceOf(*want.failure));
  }
}

// Every file of the tests above.
std::vector<std::string> TestedFiles() {
  std::vector<std::string> files;
  for (const ReadingCase& c : LineRuleCases()) files.push_back(c.bytes);
  // The same two lines in front as in LinesFollowTheByteRules; without them the content would be
  // read as the clock and the IF.
  for (const LineCase& c : ByteRuleCases()) files.push_back("1\r\n2\r\n" + c.content);
  for (const FailureCase& c : LimitCases()) files.push_back(c.bytes);
  // Every prefix, the empty one and the whole file included, so that files ending in a lone CR or
  // in the middle of a number are fed in pieces too.
  for (std::size_t cut = 0; cut <= kFailingReadFile.size(); ++cut) {
    files.push_back(kFailingReadFile.substr(0, cut));
  }
  for (const std::string& file : EndedReadingFiles()) files.push_back(file);
  files.push_back("180\r\n9\r\n" + Steps(24));
  return files;
}

TEST(ListReader, ReadsInPiecesOfEverySizeWhatItReadsInOnePiece) {
  std::mt19937 random(20);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same splits every run
  int readings = 0;
  for (const std::string& file : TestedFiles()) {
    SCOPED_TRACE(::testing::PrintToString(file));
    // Once with the bytes ending at the end of the file, once with a read failing there.
    for (const std::optional<Failure>& read_failure :
         {std::optional<Failure>(), std::optional<Failure>(kReadFailure)}) {
      const ListReading whole = ParseListFile(file, read_failure);
      // Size 1 splits every CR LF and every byte-order mark. The bound is one above the file's
      // size so that an empty file gets a run as well.
      for (std::size_t size = 1; size <= file.size() + 1; ++size) {
        SCOPED_TRACE(size);
        ExpectSameReading(FedInPieces(file, {size}, read_failure), whole);
        ++readings;
      }
      for (int split = 0; split < 20; ++split) {  // random sizes, empty pieces among them
        std::vector<std::size_t> sizes(8);
        // About one size in six is 0, the others are 1 to 9.
        for (std::size_t& size : sizes) size = random() % 6 == 0 ? 0 : 1 + random() % 9;
        // With eight zeros FedInPieces would loop forever.
        if (std::all_of(sizes.begin(), sizes.end(), [](std::size_t n) { return n == 0; })) {
          sizes[0] = 1;
        }
        SCOPED_TRACE(::testing::PrintToString(sizes));
        ExpectSameReading(FedInPieces(file, sizes, read_failure), whole);
        ++readings;
      }
    }
  }
  // A file gives 2 * (size + 1 + 20) readings, 70 for the 14 bytes of kFailingReadFile. The floor
  // makes the test fail if the lists of cases or the loops shrink unnoticed.
  EXPECT_GT(readings, 6'000);
}

// A line of megabytes takes no more than its first 255 characters: the
// reading is that of the file with the line cut there.
TEST(ListReader, ALongLineStreamsThroughTheLineOf255Characters) {
  // 16 MiB, fed as 4096 pieces of 4096 bytes. The piece size must divide it, or the loop would
  // feed more than kLong bytes.
  constexpr std::size_t kLong = 16u << 20;
  const std::string kilobytes(4096, 'y');
  const struct {
    const char* name;
    std::string before;  // the long line starts with these bytes, then kLong bytes 'y'
    std::string after;
    int line;  // its number
  } cases[] = {
      {"the clock line", "180 MHz ", "\r\n9\r\n10\r\n20\r\n", 1},
      {"the IF line", "180 MHz\r\n9", "\r\n10\r\n", 2},
      {"a step line", "180 MHz\r\n9\r\n10\r\n", "\n20\r", 4},
      {"the last line, ended by Ctrl-Z", "180 MHz\r\n9\r\n10\r\n20 ",
       "\x1A"
       "30\r\n",
       4},
  };
  static_assert(sizeof(ListReader) < 20 * 1024,
                "the reader holds one line and its warnings, not the file");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ListReader reader;
    FeedListReader(reader, c.before);
    for (std::size_t fed = 0; fed < kLong; fed += kilobytes.size()) {
      FeedListReader(reader, kilobytes);
    }
    FeedListReader(reader, c.after);
    // The long line starts after the last LF in `before`, or at 0 when there is none. For the IF
    // line `before` has 10 bytes and its LF is at 8, so the line starts at 9, holds the "9"
    // already, and has room for 254 of the 'y'.
    const std::size_t line_start =
        c.before.rfind('\n') == std::string::npos ? 0 : c.before.rfind('\n') + 1;
    const std::string expected_file =
        c.before + std::string(kMaxListLine - (c.before.size() - line_start), 'y') + c.after;
    // The reading of the cut file, and the cut warned of first on its line.
    const ListReading got = FinishListReader(reader);
    // The line in this file is exactly as long as allowed, so its reading lacks the cut warning,
    // which is put in below.
    const ListReading want = ParseListFile(expected_file);
    EXPECT_EQ(got.values.clock, want.values.clock);
    EXPECT_EQ(got.values.intermediate_frequency, want.values.intermediate_frequency);
    EXPECT_EQ(StepsOf(got), StepsOf(want));
    std::vector<std::string> warnings = WarningsOf(want);
    // Counts the warnings of earlier lines. They are looked up in want.warnings, which has line
    // numbers, and the index holds for the sentences because both lists are in the same order.
    std::size_t at = 0;
    while (at < want.warnings.size() && want.warnings[at].line < c.line) ++at;
    warnings.insert(warnings.begin() + static_cast<std::ptrdiff_t>(at), CutWarning(c.line));
    EXPECT_EQ(WarningsOf(got), warnings);
    EXPECT_FALSE(got.failure);
  }
}

// Blank lines after three values: the 25th step ends the reading within
// the first chunk of the tool's read, whatever follows.
TEST(ListReader, TheReadingEndsAtThe25thStepWhateverFollows) {
  const std::string head = "180 MHz\r\n9\r\n10\r\n";
  std::string blank_lines;
  // 2048 line ends are 4096 bytes, far more than the 24 empty lines that bring the reading to step
  // 25.
  for (int k = 0; k < 2048; ++k) blank_lines += "\r\n";
  ListReader reader;
  FeedListReader(reader, head);
  FeedListReader(reader, blank_lines);
  // The reader has to be done from the bytes alone, before FinishListReader tells it that a read
  // failed.
  ASSERT_TRUE(ListReaderDone(reader));
  const ListReading reading = FinishListReader(reader, kReadFailure);
  ASSERT_TRUE(reading.failure);
  EXPECT_EQ(reading.failure->site, RaiseSite::kTooManySteps);
  EXPECT_EQ(SentenceOf(*reading.failure), "nums.txt line 27 is step 25; the limit is 24 steps");
  EXPECT_EQ(reading.warnings.size(), 24u);  // the empty lines 4 to 27
  // 50 bytes are 25 empty lines, one more than the reading uses, so the short file ends in the
  // same failure as the long one.
  ExpectSameReading(reading, ParseListFile(head + blank_lines.substr(0, 50)));
}

// Every line converted can warn, the 25th step line too: the warnings have
// room for all of them, and a sentence for a line of 255 bytes that are
// each shown escaped.
TEST(ListReader, RoomForEveryWarning) {
  std::string file;
  for (std::size_t k = 0; k < kMaxListWarnings; ++k) file += std::string(300, 'x') + "\r\n";
  const ListReading reading = ParseListFile(file);
  ASSERT_TRUE(reading.failure);
  EXPECT_EQ(reading.failure->site, RaiseSite::kTooManySteps);
  EXPECT_EQ(reading.warnings.size(), kMaxListWarnings);
  // The size alone would not show a warning dropped for lack of room.
  EXPECT_FALSE(reading.warnings.truncated());
  EXPECT_EQ(WarningsOf(reading).back(),
            "nums.txt:27: '" + std::string(255, 'x') + "' is not a number; its word is 0");

  const ListReading escaped = ParseListFile("1\r\n2\r\n3\r\n" + std::string(300, '\x01'));
  ASSERT_EQ(escaped.warnings.size(), 2u);
  EXPECT_EQ(WarningsOf(escaped)[0], CutWarning(4));
  const Sentence sentence = WarningSentence(escaped.warnings[1]);
  EXPECT_FALSE(sentence.truncated());
  std::string expected = "nums.txt:4: '";
  // Each byte is shown as four characters, so the quoted text alone is 255 * 4 = 1020 characters
  // long.
  for (int k = 0; k < 255; ++k) expected += "\\x01";
  EXPECT_EQ(sentence, expected + "' is not a number; its word is 0");
}

// Runs WriteDefaultList into a sink that collects the text. Both answers are in MHz, the unit of
// the file's first two lines, and not in Hz as in a ListReading.
std::string DefaultListFileText(Real clock_mhz, Real if_mhz) {
  return TextOf([&](const Sink& sink) { WriteDefaultList(clock_mhz, if_mhz, sink); });
}

TEST(DefaultListFileText, IsTheExampleForItsAnswers) {
  EXPECT_EQ(DefaultListFileText(RealFromInteger(180), ParseReal("8.9985").value),
            testing::ExampleListFile());
}

// The longest answers: the largest magnitude, negative, 39 integer digits.
TEST(DefaultListFileText, HoldsTheLongestAnswers) {
  // All 40 bits of the significand are set at exponent 255, the largest magnitude a Real holds. It
  // lies just below 2^127, about 1.7E38, hence the 39 integer digits.
  const Real largest{.significand = (std::uint64_t{1} << 40) - 1, .exponent = 255, .negative = 1};
  const Real smallest{.significand = std::uint64_t{1} << 39, .exponent = 1, .negative = 0};
  for (const Real answer : {largest, smallest, Real{}}) {
    const std::string text = DefaultListFileText(answer, answer);
    const std::string fixed(FormatFixed(answer, 10, 6));
    // Only the clock line has words after its number; the IF line is the number alone.
    std::string expected = fixed + " MHz CLOCK\r\n" + fixed + "\r\n";
    for (const char* step : {"10", "100", "1000", "10000", "100000", "1000000", "10000000"}) {
      expected.append(step).append("\r\n");
    }
    EXPECT_EQ(text, expected);
  }
  // Sign, 39 digits, point and 6 decimals make 47 characters, so the 10 passed to FormatFixed does
  // not cap the length.
  EXPECT_EQ(FormatFixed(largest, 10, 6).size(), 1 + 39 + 1 + 6U);
}

}  // namespace
}  // namespace tunetab
