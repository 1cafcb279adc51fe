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

// The next byte, or -1 when the data has ended. Consumes nothing.
int PeekByte(TextFile& file) {
  if (!FillInput(file)) return -1;
  const unsigned char byte = file.input[file.input_next];
  if (byte == kEndOfData) {
    file.data_ended = true;
    return -1;
  }
  return byte;
}

bool IsOpenFor(const TextFile& file, FileMode mode) { return file.fd >= 0 && file.mode == mode; }

}  // namespace

bool FlushBlock(TextFile& file) {
  const std::size_t used = file.block_used;
  file.block_used = 0;
  if (file.in_place) {
    file.in_place_content.append(file.block.data(), used);
    return true;
  }
  return WriteAll(file, file.block.data(), used);
}

void ResetClosedFile(TextFile& file) {
  file.fd = -1;
  file.mode = FileMode::kClosed;
  file.target.clear();
  file.temporary.clear();
  file.target_existed = file.in_place = file.no_replace = false;
  file.in_place_content.clear();
  file.block_used = 0;
  file.input_used = file.input_next = 0;
  file.input_exhausted = file.data_ended = false;
}

void ReadLine(TextFile& file, std::string& line) {
  line.clear();
  if (IoErrorPending() || !IsOpenFor(file, FileMode::kInput)) return;
  for (int byte = PeekByte(file); byte >= 0; byte = PeekByte(file)) {
    ++file.input_next;
    if (byte == kCarriageReturn) {
      if (PeekByte(file) == kLineFeed) ++file.input_next;
      return;
    }
    if (byte == kLineFeed) return;
    if (line.size() < kMaxLineLength) line.push_back(static_cast<char>(byte));
  }
}

bool AtEndOfFile(TextFile& file) {
  if (IoErrorPending() || !IsOpenFor(file, FileMode::kInput)) return true;
  return PeekByte(file) < 0;
}

void WriteText(TextFile& file, std::string_view text) {
  if (!IsOpenFor(file, FileMode::kOutput)) return;
  for (const char c : text) {
    if (IoErrorPending()) return;
    file.block[file.block_used++] = c;
    if (file.block_used == file.block.size()) FlushBlock(file);
  }
}

void WriteLineEnd(TextFile& file) { WriteText(file, "\r\n"); }

void WriteLine(TextFile& file, std::string_view text) {
  WriteText(file, text);
  WriteLineEnd(file);
}

}  // namespace tunetab
