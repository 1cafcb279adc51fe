// SPDX-License-Identifier: MIT
// The numbers the benchmarks work on: those of a list file and its tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tunetab::bench {

// Number texts as a list file holds them: the clock and the intermediate
// frequency in MHz, the step frequencies in Hz.
inline const std::vector<std::string> kListTexts = {
    "180.000000", "  8.998500", " 10.700000", "  0.455000", "100.000000", "125.000000",
    "10",         "100",        "1000",       "10000",      "100000",     "1000000",
    "10000000",   "455000",     "8998500",    "10700000",
};

// The clocks of the three examples and the frequencies of their tables, Hz.
inline constexpr std::int32_t kClocks[] = {180'000'000, 100'000'000, 125'000'000};
inline constexpr std::int32_t kFrequencies[] = {10,      100,      1000,   10000,   100000,
                                                1000000, 10000000, 455000, 8998500, 10700000};

// Operation chains: this many dependent operations per iteration, with two
// operands taken in turn.
inline constexpr int kChainLength = 1000;
// Factors whose product is about 1, so that a chain stays near its start.
inline constexpr const char* kFactorTexts[2] = {"1.0000123", "0.9999877"};
// Addends of irregular significands; a chain of them grows to about 1000.
inline constexpr const char* kAddendTexts[2] = {"0.7071067811865", "1.4142135623731"};

}  // namespace tunetab::bench
