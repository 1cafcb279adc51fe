// SPDX-License-Identifier: MIT
// The one failure path of the tool: the fatal run-time error, the pending
// I/O error code and the I/O check that turns it into a fatal error.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>

namespace tunetab {

// Codes the run can end with besides those of the host's file services.
enum ErrorCode : std::uint16_t {
  kDiskWriteError = 101,
  kInvalidNumericFormat = 106,
  kDivisionByZero = 200,
  kRangeCheck = 201,
  kFloatingPointOverflow = 205,
  kInvalidFloatingPointOperation = 207,
};

// Where a fatal error was raised: a module number and the source line.
struct ErrorLocation {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

// Thrown by RaiseFatalError and caught once, by the run sequence.
struct FatalError {
  std::uint16_t code = 0;
  ErrorLocation location;
};

// Thrown when the break key ends the dialogue.
struct BreakKey {};

// The location of a raise site: the module's number and the line.
ErrorLocation LocationOf(const std::source_location& where);

[[noreturn]] void RaiseFatalError(
    std::uint16_t code, const std::source_location& where = std::source_location::current());

// "Runtime error NNN at SSSS:OOOO." followed by CR LF.
std::string FatalErrorReport(const FatalError& error);

// The pending I/O error code, 0 meaning none. A failing file or console
// operation stores its code here; every such operation does nothing while
// a code is pending.
std::uint16_t PendingIoError();
bool IoErrorPending();
// Stores code unless another is already pending.
void SetIoError(std::uint16_t code);
void ClearIoError();

// The sentence that says in words what failed, shown on standard error
// before the report line. The first one noted stands until cleared, as the
// pending code does; ClearIoError clears both.
void ExplainFailure(std::string sentence);
const std::string& FailureExplanation();

// The I/O check after a statement: a pending code becomes a fatal error.
void CheckIo(const std::source_location& where = std::source_location::current());

}  // namespace tunetab
