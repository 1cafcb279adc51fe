// SPDX-License-Identifier: MIT
#include "report.h"

#include <cstdint>

#include "bounded.h"
#include "digits.h"
#include "exact_text.h"
#include "nearest.h"

namespace tunetab {

void WriteFrequencyReport(Real clock, std::span<const WordRecord> words, const Sink& sink) {
  Put(sink, "# clock ", ExactHertzText(clock), " Hz; one word step is ", WordStepHertzText(clock),
      " Hz\n# file frequency_hz word output_hz error_hz vs_exact\n");
  for (const WordRecord& record : words) {
    const std::int64_t vs_exact = record.word - RoundedRatio(record.frequency, clock).value_or(0);
    // With its sign: "+1", "0", "-1".
    BoundedText<21> difference(vs_exact > 0 ? "+" : "");
    Put(sink, record.table, " ", ExactHertzText(record.frequency), " ", FormatHex8(record.word),
        " ", OutputHertzText(record.word, clock), " ",
        OutputErrorHertzText(record.word, clock, record.frequency), " ",
        AppendDecimal(difference, vs_exact), "\n");
  }
}

}  // namespace tunetab
