// SPDX-License-Identifier: MIT
#include "platform/run_scenes.h"

#include "expected_tables.h"
#include "scratch_dir.h"

namespace tunetab::testing {

namespace fs = std::filesystem;

namespace {

const std::string kOldIf = "; earlier iftable.inc\r\n";
const std::string kOldDecades = "; earlier decades.inc\r\n";
const std::string kFailingWordList = "180 MHz\r\n8.9985\r\n10\r\n100\r\n90000000\r\n";

std::optional<std::string> Content(const fs::path& file) {
  if (!fs::exists(fs::symlink_status(file))) return std::nullopt;
  return ReadBytes(file);
}

// One table after a run: its old bytes, the complete new ones, or absent
// when there was none. Complete and new when complete is asked.
std::string TableFault(const fs::path& file, const std::optional<std::string>& old,
                       const std::optional<std::string>& fresh, bool complete) {
  const std::optional<std::string> now = Content(file);
  const bool is_new = fresh && now == fresh;
  if (complete) return is_new || (!fresh && now == old) ? "" : "not the finished table; ";
  if (is_new || now == old) return "";
  return now ? "neither old nor new bytes; " : "old file gone; ";
}

}  // namespace

void PrintTo(const Scene& scene, std::ostream* os) { *os << scene.name; }

std::vector<Scene> Scenes() {
  const std::string example_if(kExampleIfTable);
  const std::string example_decades = ExampleDecadesTable();
  return {
      {"TablesReplaced", ExampleListFile(), "", true, false, 0, example_if, example_decades},
      {"DialogueWritesAll", std::nullopt, "180\n8.9985\n", false, false, 0, example_if,
       example_decades},
      {"WordFailsInDecades", kFailingWordList, "", true, false, 207, example_if, std::nullopt},
      {"InPlace", ExampleListFile(), "", true, true, 0, example_if, example_decades},
      {"InPlaceWordFailsInDecades", kFailingWordList, "", true, true, 207, example_if,
       std::nullopt},
  };
}

void Prepare(const fs::path& dir, const Scene& scene) {
  fs::permissions(dir, fs::perms(0755));
  for (const std::string& name : EntryNames(dir)) fs::remove_all(dir / name);
  if (scene.nums) WriteBytes(dir / "nums.txt", *scene.nums);
  if (scene.old_tables) {
    WriteBytes(dir / "iftable.inc", kOldIf);
    WriteBytes(dir / "decades.inc", kOldDecades);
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
  const std::optional<std::string> old_if = scene.old_tables ? std::optional(kOldIf) : std::nullopt;
  const std::optional<std::string> old_decades =
      scene.old_tables ? std::optional(kOldDecades) : std::nullopt;
  // A clean run that ends with a word error has written iftable.inc only.
  fault += "iftable.inc: " + TableFault(dir / "iftable.inc", old_if, scene.new_if, finished);
  fault +=
      "decades.inc: " + TableFault(dir / "decades.inc", old_decades, scene.new_decades, finished);
  if (fault == "iftable.inc: decades.inc: ") fault.clear();
  for (const std::string& name : EntryNames(dir)) {
    if (name != "nums.txt" && name != "iftable.inc" && name != "decades.inc") {
      fault += "left: " + name + "; ";
    }
  }
  return fault;
}

}  // namespace tunetab::testing
