// SPDX-License-Identifier: MIT
// The include tables: each tuning word as four retlw lines, least
// significant byte first.
#pragma once

#include "run_state.h"

namespace tunetab {

inline constexpr const char* kIfTableName = "iftable.inc";
inline constexpr const char* kDecadesTableName = "decades.inc";

// The word of the intermediate frequency.
void WriteIfTable(RunState& state);

// The words of list entries 2 to count.
void WriteDecadesTable(RunState& state);

}  // namespace tunetab
