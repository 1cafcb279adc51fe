// SPDX-License-Identifier: MIT
// The two operations each host's file services give the shared text rules
// of text_file.cpp (lines, the end of the data, 128-byte blocks).
#pragma once

#include "platform/files.h"

namespace tunetab {

// Makes the next input byte available; false at the end of the file, on
// a read error (stored) and after a Ctrl-Z.
bool FillInput(TextFile& file);

// Hands a full block on: to the file, or to the content held for an
// in-place overwrite. False when a write failed (stored).
bool FlushBlock(TextFile& file);

}  // namespace tunetab
