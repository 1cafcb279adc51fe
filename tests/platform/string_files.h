// SPDX-License-Identifier: MIT
// The file services called with std::string names and read into
// std::string, as the tests build them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/files.h"

namespace tunetab {

// These overloads pass strings on to the same-named services as C strings or spans. c_str() yields
// a const char*, so the inner call picks the service and not this overload again. A name with an
// embedded null byte is cut there.
inline Presence EntryExists(const std::string& name) { return EntryExists(name.c_str()); }
inline IoError CreateFile(TextFile& file, const std::string& name) {
  return CreateFile(file, name.c_str());
}
inline IoError CreateNewFile(TextFile& file, const std::string& name) {
  return CreateNewFile(file, name.c_str());
}
inline IoError OpenForReading(TextFile& file, const std::string& name) {
  return OpenForReading(file, name.c_str());
}
inline IoError ChangeDirectory(const std::string& path) { return ChangeDirectory(path.c_str()); }

inline IoError CheckOutputTargets(const std::vector<std::string>& outputs,
                                  const std::string& input) {
  std::vector<const char*> names;
  // The loop takes references because the pointers borrow from outputs; a copied string would be
  // gone before the check reads it.
  for (const std::string& output : outputs) names.push_back(output.c_str());
  return CheckOutputTargets(names, input.c_str());
}

// One chunk, appended to bytes.
inline Chunk ReadChunk(TextFile& file, std::string& bytes) {
  const std::size_t kept = bytes.size();
  // Makes room for a full chunk behind the kept bytes. The resize after the read drops the unused
  // tail: 10 bytes kept and 3 read leave 13.
  bytes.resize(kept + kReadChunkSize);
  const Chunk chunk = ReadChunk(file, std::span<char>(bytes).subspan(kept));
  bytes.resize(kept + chunk.size);
  return chunk;
}

// A file's bytes, up to max_bytes.
struct FileText {
  bool exists = false;
  std::string bytes;
  IoError error;
};
inline FileText ReadFileBytes(const std::string& name, std::size_t max_bytes) {
  std::string bytes(max_bytes, '\0');
  const FileContent content = ReadFileBytes(name.c_str(), bytes);
  // Cuts off the zero filling past what was read.
  bytes.resize(content.size);
  return {content.exists, bytes, content.error};
}

}  // namespace tunetab
