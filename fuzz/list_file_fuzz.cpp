// SPDX-License-Identifier: MIT
// A whole run on a fuzzed nums.txt in a temporary directory, against an
// independent model of the list file reader, the tuning words in exact
// rounded arithmetic and the include tables: the exit code and report, both
// tables byte for byte on success, and on failure the include files that
// stood before left as they were, with no other file left behind.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "decimal.h"
#include "exact.h"
#include "fixed.h"
#include "platform/console.h"
#include "run.h"

namespace {

using tunetab::Real;
using tunetab::fuzz::Rounded;
using tunetab::fuzz::ValueOf;

constexpr std::string_view kIfTitle = "; Table of IF expressed in terms of DDS tuning word";
constexpr std::string_view kDecadesTitle =
    "; Table of decades expressed in terms of DDS tuning word";
constexpr std::string_view kPreviousIf = "previous iftable.inc\r\n";
constexpr std::string_view kPreviousDecades = "previous decades.inc\r\n";

// The run's own directory, and the one libFuzzer works in (its corpus and
// artifact paths may be relative), entered and left around each run.
std::string directory;
int start_directory = -1;

[[noreturn]] void Fail(std::string_view nums, const std::string& what) {
  std::fprintf(stderr, "run on nums.txt of %zu bytes: %s\n", nums.size(), what.c_str());
  if (fchdir(start_directory) != 0) std::perror("fchdir");
  std::abort();
}

// The run has nums.txt, so it must neither prompt nor read the keyboard.
class QuietConsole final : public tunetab::Console {
 public:
  tunetab::LineRead ReadLine(tunetab::LineText& /*line*/) override { Fail(nums, "reads the keyboard"); }
  tunetab::IoError ClearScreen() override { return {}; }
  tunetab::IoError Write(std::string_view /*text*/) override { Fail(nums, "writes to the screen"); }
  tunetab::IoError ShowBreak() override { Fail(nums, "shows a break"); }
  bool BreakPressed() override { return false; }
  tunetab::IoError WriteReport(std::string_view text) override {
    report.append(text);
    return {};
  }
  explicit QuietConsole(std::string_view input) : nums(input) {}
  std::string_view nums;
  std::string report;
};

std::string Slurp(const char* name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return "<missing>";
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put(const char* name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::abort();
}

std::set<std::string> Entries() {
  std::set<std::string> names;
  DIR* dir = opendir(".");
  if (dir == nullptr) std::abort();
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(dir);
  return names;
}

// The bytes after a UTF-8 byte-order mark that starts them.
std::string_view WithoutMark(std::string_view bytes) {
  return bytes.substr(0, 3) == "\xEF\xBB\xBF" ? bytes.substr(3) : bytes;
}

// The lines of nums.txt as the reader sees them: a byte-order mark first is
// skipped, CR, LF or CR LF ends a line, Ctrl-Z ends the data, 255
// characters kept.
struct Lines {
  std::string_view data;
  std::size_t next = 0;

  explicit Lines(std::string_view bytes)
      : data(WithoutMark(bytes).substr(0, WithoutMark(bytes).find('\x1a'))) {}
  bool AtEnd() const { return next >= data.size(); }
  std::string Read() {
    std::string line;
    while (next < data.size() && data[next] != '\r' && data[next] != '\n') {
      if (line.size() < 255) line.push_back(data[next]);
      ++next;
    }
    if (next < data.size()) {
      const bool cr = data[next] == '\r';
      ++next;
      if (cr && next < data.size() && data[next] == '\n') ++next;
    }
    return line;
  }
};

std::string AfterFirstEquals(const std::string& line) {
  const std::size_t equals = line.find('=');
  return equals == std::string::npos ? line : line.substr(equals + 1);
}

// Blanks and tabs after a number are no part of it.
std::string NumberText(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

// At most two leading blanks go, then what precedes the first "=" with it;
// the number ends at the first blank or at the end of the line.
std::string ClockText(std::string line) {
  for (int i = 0; i < 2 && !line.empty() && line[0] == ' '; ++i) line.erase(0, 1);
  line = AfterFirstEquals(line);
  return NumberText(line.substr(0, line.find(' ')));
}

// What a run must do: its exit code and, on success, the two tables.
struct Outcome {
  int code = 0;
  bool if_table_written = false;  // iftable.inc complete when a later step fails
  std::string if_table;
  std::string decades_table;
};

// A failed step of the model, with its code.
struct Stop {
  int code;
};

Real Check(const std::optional<Real>& r) {
  if (!r) throw Stop{205};
  return *r;
}

// (f * 65536) * (65536 / c), each product and quotient rounded once, then
// to the nearest integer, halves away from zero; only 0..2^31-1 has a text.
std::string HexWord(const Real& f, const Real& c) {
  if (c.exponent == 0) throw Stop{200};
  const Real t = Check(Rounded(mpq_class(65536) / ValueOf(c)));
  const Real u = Check(Rounded(ValueOf(f) * 65536));
  const mpq_class v = ValueOf(Check(Rounded(ValueOf(u) * ValueOf(t))));
  const mpq_class magnitude = abs(v) + mpq_class(1, 2);
  const mpz_class rounded = magnitude.get_num() / magnitude.get_den();
  if (sgn(v) >= 0 ? rounded > 2147483647 : rounded > 2147483648) throw Stop{207};
  if (sgn(v) < 0 && rounded != 0) throw Stop{201};
  std::array<char, 9> hex{};
  std::snprintf(hex.data(), hex.size(), "%08lX", rounded.get_ui());
  return hex.data();
}

void AppendLine(std::string& out, std::string_view line) {
  out.append(line);
  out.append("\r\n");
}

// A header line: blank-padded to 73 characters.
std::string Padded(std::string_view text) {
  std::string line(text);
  line.resize(73, ' ');
  return line;
}

std::string Header(std::string_view title) {
  const std::string rule = ";" + std::string(72, '-');
  std::string out;
  for (const std::string& line :
       {rule, Padded("; PIC16F8 controlled AD9851 DDS unit for universal generator or HAM"),
        Padded("; radio transceiver/receiver"), rule, Padded(title),
        Padded("; Tu calculate following values use program TUNETAB"),
        Padded("; Input values you can put into NUMS.TXT file (ASCII FILE!!!)"), rule,
        std::string(";")}) {
    AppendLine(out, line);
  }
  return out;
}

void AppendBlock(std::string& out, const Real& f, const Real& c) {
  const std::string hex = HexWord(f, c);
  const std::string prefix = "            retlw    0";
  AppendLine(out, prefix + hex.substr(6, 2) + "h     ;" +
                      std::string(tunetab::FormatFixed(f, 16, 6).View()));
  AppendLine(out, prefix + hex.substr(4, 2) + "h");
  AppendLine(out, prefix + hex.substr(2, 2) + "h");
  AppendLine(out, prefix + hex.substr(0, 2) + "h");
  AppendLine(out, "");
}

Outcome Model(std::string_view nums) {
  Outcome outcome;
  try {
    const Real million = tunetab::RealFromInteger(1'000'000);
    Lines lines(nums);
    const Real c = Check(
        Rounded(ValueOf(million) * ValueOf(tunetab::ParseReal(ClockText(lines.Read())).value)));
    const Real f = Check(
        Rounded(ValueOf(million) * ValueOf(tunetab::ParseReal(NumberText(lines.Read())).value)));
    std::vector<Real> list;
    do {
      const Real value = tunetab::ParseReal(NumberText(AfterFirstEquals(lines.Read()))).value;
      if (list.size() == 24) throw Stop{201};
      list.push_back(value);
    } while (!lines.AtEnd());

    outcome.if_table = Header(kIfTitle);
    AppendBlock(outcome.if_table, f, c);
    outcome.if_table_written = true;
    outcome.decades_table = Header(kDecadesTitle);
    for (std::size_t k = 1; k < list.size(); ++k) AppendBlock(outcome.decades_table, list[k], c);
  } catch (const Stop& stop) {
    outcome.code = stop.code;
  }
  return outcome;
}

std::string Report(int code) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%03d", code);
  return text.data();
}

bool LooksLikeReport(const std::string& report, int code) {
  const std::string head = "Runtime error " + Report(code) + " at ";
  if (report.size() != head.size() + 12 || report.compare(0, head.size(), head) != 0) return false;
  const std::string_view rest = std::string_view(report).substr(head.size());
  for (std::size_t i = 0; i < 9; ++i) {
    const char c = rest[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (i == 4 ? c != ':' : !hex) return false;
  }
  return rest.substr(9) == ".\r\n";
}

void RemoveDirectory() {
  if (directory.empty()) return;
  for (const std::string& name : {"nums.txt", "iftable.inc", "decades.inc"}) {
    unlink((directory + '/').append(name).c_str());
  }
  rmdir(directory.c_str());
}

void RunOn(std::string_view nums) {
  for (const std::string& name : Entries()) unlink(name.c_str());
  Put("nums.txt", nums);
  Put("iftable.inc", kPreviousIf);
  Put("decades.inc", kPreviousDecades);

  const Outcome expected = Model(nums);
  QuietConsole console(nums);
  const int code = tunetab::Run(console);

  if (code != expected.code) {
    Fail(nums, "exit code " + std::to_string(code) + ", expected " + std::to_string(expected.code));
  }
  if (code == 0 ? !console.report.empty() : !LooksLikeReport(console.report, code)) {
    Fail(nums, "report \"" + console.report + "\"");
  }
  if (Entries() != std::set<std::string>{"nums.txt", "iftable.inc", "decades.inc"}) {
    Fail(nums, "files left in the directory besides nums.txt and the two tables");
  }
  if (Slurp("nums.txt") != nums) Fail(nums, "nums.txt changed");

  const bool if_new = code == 0 || expected.if_table_written;
  if (Slurp("iftable.inc") != (if_new ? expected.if_table : std::string(kPreviousIf))) {
    Fail(nums, if_new ? "iftable.inc differs" : "the previous iftable.inc was not kept");
  }
  if (Slurp("decades.inc") !=
      (code == 0 ? expected.decades_table : std::string(kPreviousDecades))) {
    Fail(nums, code == 0 ? "decades.inc differs" : "the previous decades.inc was not kept");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tunetab-fuzz-XXXXXX";
  start_directory = open(".", O_RDONLY | O_DIRECTORY);
  if (start_directory < 0 || mkdtemp(pattern.data()) == nullptr) std::abort();
  directory = pattern;
  std::atexit(RemoveDirectory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (chdir(directory.c_str()) != 0) std::abort();
  RunOn(std::string_view(reinterpret_cast<const char*>(data), size));
  if (fchdir(start_directory) != 0) std::abort();
  return 0;
}
