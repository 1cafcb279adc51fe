// SPDX-License-Identifier: MIT
// Writes the seed corpora of the fuzz targets from the nums.txt files under
// a directory (the examples): usage: fuzz_seeds EXAMPLES_DIR OUTPUT_DIR.
//   list_file/    each nums.txt as it is
//   parse_real/   each of their lines, and a few texts of the number grammar
//   format_fixed/ width and decimals of both uses, and the Real of each value
//                 in MHz and in Hz
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decimal.h"
#include "real.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& dir, int& count, const std::string& bytes) {
  std::ofstream out(dir / ("seed-" + std::to_string(++count)), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : text) {
    if (c == '\r' || c == '\n') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The input of the format target: width, decimals, then the Real's stored
// form (the exponent, then the 39 fraction bits with the sign as bit 39,
// little-endian), as the target reads it.
std::string FixedInput(int width, int decimals, tunetab::Real x) {
  std::string bytes{static_cast<char>(width), static_cast<char>(decimals)};
  std::uint64_t low = 0;
  if (!tunetab::IsZero(x)) {
    low = x.significand - (std::uint64_t{1} << 39);
    if (x.negative) low |= std::uint64_t{1} << 39;
  }
  bytes.push_back(static_cast<char>(x.exponent));
  for (int i = 1; i <= 5; ++i, low >>= 8) bytes.push_back(static_cast<char>(low & 0xFF));
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s EXAMPLES_DIR OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[2];
  for (const char* target : {"list_file", "parse_real", "format_fixed"}) {
    fs::remove_all(out / target);
    fs::create_directories(out / target);
  }
  int list_count = 0;
  int parse_count = 0;
  int fixed_count = 0;
  for (const char* text : {"80.000000", "  8.998500", "-3", "1E6", "1e+06", "1E$10", ".5", "5.",
                           ".", "1.7E38", "3E-39", "12abc", "1E-$1F"}) {
    Write(out / "parse_real", parse_count, text);
  }

  const tunetab::Real million = tunetab::RealFromInteger(1'000'000);
  for (const auto& entry : fs::recursive_directory_iterator(argv[1])) {
    if (entry.path().filename() != "nums.txt") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string nums{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Write(out / "list_file", list_count, nums);
    Write(out / "list_file", list_count, "\xEF\xBB\xBF" + nums);  // as some editors save it
    for (const std::string& line : Lines(nums)) {
      Write(out / "parse_real", parse_count, line);
      // The number of the line: after an "=", up to a blank after it.
      std::string number =
          line.substr(line.find('=') == std::string::npos ? 0 : line.find('=') + 1);
      number.erase(0, number.find_first_not_of(' '));
      number = number.substr(0, number.find(' '));
      const tunetab::Real value = tunetab::ParseReal(number).value;
      const tunetab::RealResult hertz = tunetab::RealMultiply(million, value);
      for (const tunetab::Real x : {value, hertz.value_or(value)}) {
        Write(out / "format_fixed", fixed_count, FixedInput(10, 6, x));
        Write(out / "format_fixed", fixed_count, FixedInput(16, 6, x));
      }
    }
  }
  std::printf("seeds: %d list_file, %d parse_real, %d format_fixed\n", list_count, parse_count,
              fixed_count);
  if (list_count == 0) std::fprintf(stderr, "warning: no nums.txt under %s\n", argv[1]);
  return 0;
}
