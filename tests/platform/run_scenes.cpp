// SPDX-License-Identifier: MIT
#include "platform/run_scenes.h"

#include <sys/stat.h>

#include "expected_tables.h"
#include "scratch_dir.h"

namespace tunetab::testing {

namespace fs = std::filesystem;

namespace {

const std::string kOldIf = "; earlier iftable.inc\r\n";
const std::string kOldDecades = "; earlier decades.inc\r\n";

// The old table; longer than the new one when the scene asks.
std::string OldTable(const Scene& scene, const std::string& line) {
  if (!scene.longer_old_tables) return line;
  std::string text;
  for (int i = 0; i < 80; ++i) text += line;
  return text;
}
const std::string kFailingWordList = "180 MHz\r\n8.9985\r\n10\r\n100\r\n90000000\r\n";

std::optional<std::string> Content(const fs::path& file) {
  if (!fs::exists(fs::symlink_status(file))) return std::nullopt;
  return ReadBytes(file);
}

// One table after a run: its old bytes, the complete new ones, or absent
// when there was none; where it was overwritten in place, also refused by
// the assembler (an error directive first: in_place_test assembles such
// tables). Complete and new when complete is asked.
std::string TableFault(const fs::path& file, const std::optional<std::string>& old,
                       const std::optional<std::string>& fresh, bool complete, bool in_place) {
  const std::optional<std::string> now = Content(file);
  const bool is_new = fresh && now == fresh;
  if (complete) return is_new || (!fresh && now == old) ? "" : "not the finished table; ";
  if (is_new || now == old) return "";
  if (in_place && now && now->starts_with("        error     \"")) return "";
  return now ? "neither old nor new bytes; " : "old file gone; ";
}

// A file that is there has the mode it had, a new one 0666 less the umask.
std::string ModeFault(const fs::path& file, bool had_mode_0666) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const auto expected = fs::perms(had_mode_0666 ? 0666 : 0666 & ~mask);
  const fs::file_status status = fs::symlink_status(file);
  if (!fs::exists(status) || status.permissions() == expected) return "";
  return file.filename().string() + ": mode changed; ";
}

// The host calls each scene makes at least: nums.txt tested for presence,
// then read; each table's name resolved, an existing table checked for
// writing, then a temporary file written, synced, closed and renamed over
// it, or, where the directory refuses new entries, the old file opened,
// overwritten in place, cut and synced.
using Calls = std::map<std::string, int>;
const Calls kTablesReplacedCalls = {{"lstat", 3},    {"open", 1},   {"read", 1},  {"faccessat", 2},
                                    {"mkostemp", 2}, {"fchmod", 2}, {"write", 2}, {"fsync", 2},
                                    {"close", 2},    {"rename", 2}};
const Calls kDialogueCalls = {{"lstat", 4}, {"read", 2},  {"mkostemp", 3}, {"fchmod", 3},
                              {"write", 3}, {"fsync", 3}, {"close", 3},    {"rename", 3}};
const Calls kWordFailsCalls = {{"lstat", 3},    {"open", 1},   {"read", 1},  {"faccessat", 2},
                               {"mkostemp", 2}, {"fchmod", 2}, {"write", 1}, {"fsync", 1},
                               {"close", 2},    {"rename", 1}};
const Calls kInPlaceCalls = {{"lstat", 3},     {"open", 3},     {"read", 1},
                             {"faccessat", 4}, {"mkostemp", 2}, {"write", 2},
                             {"ftruncate", 2}, {"fsync", 2},    {"close", 2}};
const Calls kInPlaceWordFailsCalls = {{"lstat", 3},     {"open", 3},     {"read", 1},
                                      {"faccessat", 4}, {"mkostemp", 2}, {"write", 1},
                                      {"ftruncate", 1}, {"fsync", 1},    {"close", 2}};

}  // namespace

void PrintTo(const Scene& scene, std::ostream* os) { *os << scene.name; }

std::vector<Scene> Scenes() {
  const std::string example_if(kExampleIfTable);
  const std::string example_decades = ExampleDecadesTable();
  return {
      {"TablesReplaced", ExampleListFile(), "", true, false, 0, example_if, example_decades,
       kTablesReplacedCalls},
      {"DialogueWritesAll", std::nullopt, "180\n8.9985\n", false, false, 0, example_if,
       example_decades, kDialogueCalls},
      {"WordFailsInDecades", kFailingWordList, "", true, false, 207, example_if, std::nullopt,
       kWordFailsCalls},
      {"InPlace", ExampleListFile(), "", true, true, 0, example_if, example_decades, kInPlaceCalls},
      {"InPlaceWordFailsInDecades", kFailingWordList, "", true, true, 207, example_if, std::nullopt,
       kInPlaceWordFailsCalls},
  };
}

void Prepare(const fs::path& dir, const Scene& scene) {
  fs::permissions(dir, fs::perms(0755));
  for (const std::string& name : EntryNames(dir)) fs::remove_all(dir / name);
  if (scene.nums) WriteBytes(dir / "nums.txt", *scene.nums);
  if (scene.old_tables) {
    WriteBytes(dir / "iftable.inc", OldTable(scene, kOldIf));
    WriteBytes(dir / "decades.inc", OldTable(scene, kOldDecades));
    fs::permissions(dir / "iftable.inc", fs::perms(0666));
    fs::permissions(dir / "decades.inc", fs::perms(0666));
  }
  if (scene.closed_directory) fs::permissions(dir, fs::perms(0555));
}

// Empty when no file was lost or left, else what is wrong.
std::string FilesFault(const fs::path& dir, const Scene& scene, bool finished) {
  std::string fault;
  const std::optional<std::string> nums = Content(dir / "nums.txt");
  if (scene.nums) {
    if (nums != scene.nums) fault += "nums.txt changed; ";
  } else if (nums && *nums != ExampleListFile()) {
    fault += "nums.txt incomplete; ";
  } else if (finished && !nums) {
    fault += "nums.txt not written; ";
  }
  const std::optional<std::string> old_if =
      scene.old_tables ? std::optional(OldTable(scene, kOldIf)) : std::nullopt;
  const std::optional<std::string> old_decades =
      scene.old_tables ? std::optional(OldTable(scene, kOldDecades)) : std::nullopt;
  // A clean run that ends with a word error has written iftable.inc only.
  const bool in_place = scene.closed_directory;
  fault += "iftable.inc: " +
           TableFault(dir / "iftable.inc", old_if, scene.new_if, finished, in_place);
  fault += "decades.inc: " +
           TableFault(dir / "decades.inc", old_decades, scene.new_decades, finished, in_place);
  if (fault == "iftable.inc: decades.inc: ") fault.clear();
  fault += ModeFault(dir / "nums.txt", false);
  fault += ModeFault(dir / "iftable.inc", scene.old_tables);
  fault += ModeFault(dir / "decades.inc", scene.old_tables);
  for (const std::string& name : EntryNames(dir)) {
    if (name != "nums.txt" && name != "iftable.inc" && name != "decades.inc") {
      fault += "left: " + name + "; ";
    }
  }
  return fault;
}

}  // namespace tunetab::testing
