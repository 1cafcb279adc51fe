// SPDX-License-Identifier: MIT
// The text rules of the file services, the same on every host: lines end
// at CR, LF or CR LF, Ctrl-Z ends the data, a line keeps
// 255 characters, output goes in 128-byte blocks.
#include "failure.h"
#include "platform/file_host.h"
#include "platform/files.h"

namespace tunetab {
namespace {

constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kEndOfData = 0x1A;  // Ctrl-Z

bool IsOpenFor(const TextFile& file, FileMode mode) { return file.fd != -1 && file.mode == mode; }

// Makes the next input byte available; false at the end of the file, on
// a read error (returned) and after a Ctrl-Z.
bool FillInput(TextFile& file, IoError& error) {
  if (file.input_next < file.input.size()) return true;
  if (file.input_exhausted || file.data_ended) return false;
  file.input.clear();
  file.input_next = 0;
  Chunk chunk = ReadChunk(file, file.input);
  if (chunk.size == 0) {
    error = std::move(chunk.error);
    file.input_exhausted = true;
    return false;
  }
  return true;
}

// The next byte, or -1 when the data has ended. Consumes nothing.
int PeekByte(TextFile& file, IoError& error) {
  if (!FillInput(file, error)) return -1;
  const auto byte = static_cast<unsigned char>(file.input[file.input_next]);
  if (byte == kEndOfData) {
    file.data_ended = true;
    return -1;
  }
  return byte;
}

}  // namespace

IoError Refusal(std::uint16_t code, std::string_view operation, std::string_view name,
                std::string_view host_message) {
  std::string object(operation);
  return Refusal(code, object.append(" ").append(QuotedText(name)), host_message);
}

IoError Refusal(std::uint16_t code, std::string_view operation, std::string_view host_message) {
  std::string sentence = "cannot ";
  sentence.append(operation).append(": ").append(host_message);
  return {code, std::move(sentence)};
}

std::uint16_t LookUpErrorCode(std::span<const ErrorMapping> table, int host_error) {
  for (const ErrorMapping& mapping : table) {
    if (mapping.host_error == host_error) return mapping.code;
  }
  return kGeneralFailure;
}

IoError FlushBlock(TextFile& file) {
  const std::size_t used = file.block_used;
  file.block_used = 0;
  if (file.in_place) {
    file.in_place_content.append(file.block.data(), used);
    return {};
  }
  IoError error = WriteAll(file, file.block.data(), used);
  if (error) file.write_failure = error;
  return error;
}

void ResetClosedFile(TextFile& file) {
  file.fd = -1;
  file.mode = FileMode::kClosed;
  file.target.clear();
  file.temporary.clear();
  file.target_existed = file.in_place = file.no_replace = false;
  file.temporary_marked = false;
  file.write_failure = {};
  file.in_place_content.clear();
  file.block_used = 0;
  file.input.clear();
  file.input_next = 0;
  file.input_exhausted = file.data_ended = false;
}

IoError ReadLine(TextFile& file, std::string& line) {
  line.clear();
  IoError error;
  if (!IsOpenFor(file, FileMode::kInput)) return error;
  for (int byte = PeekByte(file, error); byte >= 0; byte = PeekByte(file, error)) {
    ++file.input_next;
    if (byte == kCarriageReturn) {
      if (PeekByte(file, error) == kLineFeed) ++file.input_next;
      return error;
    }
    if (byte == kLineFeed) return error;
    if (line.size() < kMaxLineLength) line.push_back(static_cast<char>(byte));
  }
  return error;
}

EndTest AtEndOfFile(TextFile& file) {
  EndTest test;
  if (!IsOpenFor(file, FileMode::kInput)) return test;
  test.at_end = PeekByte(file, test.error) < 0;
  return test;
}

IoError WriteText(TextFile& file, std::string_view text) {
  if (!IsOpenFor(file, FileMode::kOutput)) return {};
  for (const char c : text) {
    if (file.write_failure) return file.write_failure;
    file.block[file.block_used++] = c;
    if (file.block_used == file.block.size()) {
      if (IoError error = FlushBlock(file)) return error;
    }
  }
  return {};
}

IoError WriteLineEnd(TextFile& file) { return WriteText(file, "\r\n"); }

IoError WriteLine(TextFile& file, std::string_view text) {
  if (IoError error = WriteText(file, text)) return error;
  return WriteLineEnd(file);
}

}  // namespace tunetab
