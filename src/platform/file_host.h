// SPDX-License-Identifier: MIT
// The operations each host's file services give the shared text rules of
// text_file.cpp (lines, the end of the data, 128-byte blocks), and the
// shared steps the hosts take.
#pragma once

#include <cstddef>

#include "platform/files.h"

namespace tunetab {

// Host operations.

// Makes the next input byte available; false at the end of the file, on
// a read error (stored) and after a Ctrl-Z.
bool FillInput(TextFile& file);

// Writes all bytes; a failure or a short write stores its code.
bool WriteAll(const TextFile& file, const char* data, std::size_t size);

// Shared steps (text_file.cpp).

// Hands a full block on: to the file, or to the content held for an
// in-place overwrite. False when a write failed (stored).
bool FlushBlock(TextFile& file);

// The fields of a released file, its descriptor or handle closed and its
// temporary file removed, set back to those of a closed one.
void ResetClosedFile(TextFile& file);

}  // namespace tunetab
