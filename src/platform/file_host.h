// SPDX-License-Identifier: MIT
// The operation each host's file services give the shared steps of
// text_file.cpp (128-byte blocks), and the shared steps the hosts take:
// the error-code lookup, the block flush, the reset of a released file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/files.h"

namespace tunetab {

// Host operations.

// Writes all bytes; a failure or a short write is refused.
IoError WriteAll(const TextFile& file, const char* data, std::size_t size);

// Shared steps (text_file.cpp).

// A host error number and the tool's code for it.
struct ErrorMapping {
  int host_error;
  std::uint16_t code;
};

// The general failure, for a host error the table does not name.
inline constexpr std::uint16_t kGeneralFailure = 162;

// The code the table gives host_error, else kGeneralFailure.
std::uint16_t LookUpErrorCode(std::span<const ErrorMapping> table, int host_error);

// Hands a full block on: to the file, or to the content held for an
// in-place overwrite. A refused write marks the file failed.
IoError FlushBlock(TextFile& file);

// The fields of a released file, its descriptor or handle closed and its
// temporary file removed, set back to those of a closed one.
void ResetClosedFile(TextFile& file);

}  // namespace tunetab
