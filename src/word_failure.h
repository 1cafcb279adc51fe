// SPDX-License-Identifier: MIT
// The sentences that say why a tuning word could not be computed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "failure.h"
#include "real.h"
#include "tuning.h"

namespace tunetab {

// The value a word is computed for: the table, what the value is ("the
// step"), and its line in nums.txt.
struct WordSubject {
  const char* table = "";
  const char* what = "";
  int line = 0;
};

// A frequency in Hz as a sentence shows it: at most 6 decimals, trailing
// zeros and a trailing point left out.
std::string HertzText(Real hertz);

// The sentence for the fatal error code of one word, e.g. "decades.inc:
// the step 95000000 Hz (nums.txt line 5) is at or above half the clock
// (90000000 Hz)".
std::string WordFailureSentence(std::uint16_t code, const WordSubject& subject, Real frequency,
                                Real clock);

// The raise sites of one word's arithmetic, by failure.
struct WordSites {
  RaiseSite clock_zero;
  RaiseSite overflow;
  RaiseSite too_large;
  RaiseSite negative;
};

// The failure of a word: the failure of its arithmetic (200, 205 or 207),
// or 201 for a negative word, which has no hex text; at the site of its
// code, with the sentence that names the frequency. Nothing for a word of
// 0 or more.
std::optional<Failure> WordFailure(const WordResult& result, const WordSites& sites,
                                   const WordSubject& subject, Real frequency, Real clock);

}  // namespace tunetab
