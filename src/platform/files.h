// SPDX-License-Identifier: MIT
// Text files of the current directory: presence test, create, open for
// reading, lines, end-of-file test, write and close. A refused operation
// stores its code as the pending I/O error; every operation does nothing
// while a code is pending.
//
// Output goes to a temporary file beside the target and replaces it only
// when closed without error; an unfinished output file is removed, so a
// failed run never leaves a half-written file where a good one stood. A
// new file never replaces an entry that appeared meanwhile.
//
// Where the directory refuses new entries, a writable file is overwritten
// in place instead: its whole new content is held in memory and written
// over the old bytes only at close, so a run that fails before the close
// keeps the old file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tunetab {

enum class FileMode { kClosed, kInput, kOutput };

struct TextFile {
  int fd = -1;
  FileMode mode = FileMode::kClosed;
  std::string target;           // the path a finished output file replaces
  std::string temporary;        // the file being written; empty when written directly
  bool target_existed = false;  // the temporary file replaces an entry
  bool in_place = false;        // overwritten at close with in_place_content
  std::string in_place_content;

  // Output: bytes wait here until a 128-byte block is full.
  std::array<char, 128> block{};
  std::size_t block_used = 0;

  // Input: bytes read ahead from the file.
  std::array<unsigned char, 4096> input{};
  std::size_t input_used = 0;
  std::size_t input_next = 0;
  bool input_exhausted = false;  // the host reported the end of the file
  bool data_ended = false;       // a Ctrl-Z ended the data

  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  // Closes the descriptor; an unfinished output file is removed.
  ~TextFile();
};

// The longest line kept; the rest up to the line end is dropped.
inline constexpr std::size_t kMaxLineLength = 255;

// True when the directory holds an entry of that name, of any kind. Only
// "no such entry" (also along the path) means absent: any other failure of
// the test stores its code and gives true, so nothing is taken for absent
// that may be there.
bool EntryExists(const std::string& name);

// Create or truncate for writing. An existing file without owner write
// permission is read-only (code 5), also for root.
void CreateFile(TextFile& file, const std::string& name);

// Open read-only; a directory fails with 5.
void OpenForReading(TextFile& file, const std::string& name);

// One line: it ends at CR, at LF, or at CR LF (one line end); Ctrl-Z ends
// the data; at most 255 characters are kept. At the end of the data the
// line is empty.
void ReadLine(TextFile& file, std::string& line);

// True when no byte is left or the next one is Ctrl-Z. Consumes nothing.
bool AtEndOfFile(TextFile& file);

void WriteText(TextFile& file, std::string_view text);
void WriteLineEnd(TextFile& file);  // CR LF
// The text, then CR LF.
void WriteLine(TextFile& file, std::string_view text);

// Writes what is left, and moves a finished output file into place, or
// overwrites the old file in place (write, truncate, fsync).
void CloseFile(TextFile& file);

// Changes the current directory; a refusal stores its code.
void ChangeDirectory(const std::string& path);

// The content of a file, byte for byte, up to max_bytes (a device that
// never ends stops there). False, with nothing stored, when there is no
// such file; a file that cannot be read stores its code.
bool ReadFileBytes(const std::string& name, std::string& bytes, std::size_t max_bytes);

// The tool's code for a host error number.
std::uint16_t ErrorCodeFor(int host_error);

// For a signal handler (async-signal-safe): removes the output file being
// written, if any.
void DiscardUnfinishedOutput() noexcept;

}  // namespace tunetab
