// SPDX-License-Identifier: MIT
#include "report.h"

#include <cstdint>

#include "digits.h"
#include "nearest.h"

namespace tunetab {
namespace {

// With its sign: "+1", "0", "-1".
void AppendSignedDifference(ReportText& text, std::int64_t difference) {
  if (difference > 0) text.push_back('+');
  AppendDecimal(text, difference);
}

}  // namespace

ReportText FrequencyReport(Real clock, std::span<const WordRecord> words) {
  ReportText text;
  text.append("# clock ")
      .append(ExactHertzText(clock))
      .append(" Hz; one word step is ")
      .append(WordStepHertzText(clock))
      .append(" Hz\n# file frequency_hz word output_hz error_hz vs_exact\n");
  for (const WordRecord& record : words) {
    const std::int64_t vs_exact = record.word - RoundedRatio(record.frequency, clock).value_or(0);
    text.append(record.table).push_back(' ');
    text.append(ExactHertzText(record.frequency)).push_back(' ');
    text.append(FormatHex8(record.word)).push_back(' ');
    text.append(OutputHertzText(record.word, clock)).push_back(' ');
    text.append(OutputErrorHertzText(record.word, clock, record.frequency)).push_back(' ');
    AppendSignedDifference(text, vs_exact);
    text.push_back('\n');
  }
  return text;
}

}  // namespace tunetab
