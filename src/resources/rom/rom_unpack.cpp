/*
 * Unpacks selected ROM entries into a Rom folder in two phases. First, PlanUnpack opens the ROM
 * file, reads its section header and checks each selected entry's target, data range and overlap
 * with targets already planned. Then WritePlan copies each planned range into its own file and
 * records the header under the variant's settings section. UnpackRomFiles plans every listed
 * variant against one shared set of targets before writing anything, so a failed check in any file
 * stops the command with nothing written.
 */
#include "resources/rom/rom_unpack.h"

#include <algorithm>
#include <memory>
#include <set>

#include <fmt/format.h>

#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "core/common/limits.h"
#include "core/common/output_file.h"
#include "core/common/output_folder.h"
#include "core/common/section_meta.h"

namespace kv {

namespace {

namespace fs = std::filesystem;

// One ROM file's unpack work, checked in full before anything is written.
struct UnpackPlan {
  // Held by pointer so that the file stays open and the plan stays movable between planning and
  // writing.
  std::unique_ptr<InputFile> in;
  TSectionHeader header;
  int variant = 0;
  struct Item {
    fs::path target;
    uint64_t start = 0;
    uint32_t length = 0;
  };
  std::vector<Item> items;
};

// `taken` collects the targets of every plan made so far, so that entries of
// different ROM files cannot overwrite each other either.
UnpackPlan PlanUnpack(const fs::path& romFile, const OutputFolder& romFolder, int variant, const RomEntryList& list,
                      std::set<fs::path>& taken) {
  UnpackPlan plan;
  plan.in = std::make_unique<InputFile>(romFile);
  plan.variant = variant;
  InputFile& in = *plan.in;
  const std::string file = in.name();
  const std::string message = RomErrorText(file);
  if (in.size() < TSectionHeader::kSize) {
    throw Error(ErrorKind::Damaged, message,
                fmt::format("{}: the file is {} bytes long, shorter than its section header ({} bytes)", file,
                            in.size(), TSectionHeader::kSize));
  }
  plan.header = TSectionHeader::parse(in.readRange(0, TSectionHeader::kSize));

  uint64_t total = 0;
  for (const RomEntry& e : list) {
    if (!e.Selected || e.variant() != variant) continue;
    const std::string what = file + ": ROM entry " + std::to_string(e.Num) + " \"" + e.Name + "\"";
    fs::path target;
    try {
      // join refuses names that lead outside the folder; the refusal is rethrown under the ROM
      // file's message, with the entry named.
      target = romFolder.join(e.Name);
    } catch (const Error& refused) {
      throw Error(message, what + ": " + refused.detail());
    }
    // Offset and Length come from the list, not from a fresh read; both are 32-bit, so the 64-bit
    // sum cannot overflow.
    const uint64_t start = kRomHeaderBlockOffset + e.Offset;
    if (start + e.Length > in.size()) {
      throw Error(ErrorKind::Damaged, message,
                  what + ": data " + HexRange(start, start + e.Length) + " lies past the end of the file (" +
                      HexOffset(in.size()) + ")");
    }
    // A target equal to another, or lying inside another's path (a file "a"
    // beside an entry "a\b"), would overwrite it or fail half-way.
    bool clash = !taken.insert(target).second;
    // Checks each ancestor of the target, so "a/b/c" tests "a/b" and then "a"; a file already
    // planned where a folder is needed counts as a clash.
    for (fs::path up = target.parent_path(); !clash && up.has_relative_path(); up = up.parent_path()) {
      clash = taken.count(up) != 0;
    }
    // Paths below `target` sort right after it.
    if (auto next = taken.upper_bound(target); !clash && next != taken.end()) {
      // When every component of the target begins the next path, that path lies below the target:
      // target "a" clashes when "a/b" is taken.
      clash = std::mismatch(target.begin(), target.end(), next->begin(), next->end()).first == target.end();
    }
    if (clash) throw Error(message, what + ": another entry is unpacked to the same file or folder");
    plan.items.push_back({target, start, e.Length});
    total += e.Length;
  }
  // Entries may point at the same data; a small ROM whose entries all share
  // it would fill the disk.
  if (limits::kRomEntryData.exceeded(total, in.size())) {
    throw LimitError(ErrorKind::Damaged, message, file, limits::kRomEntryData, total, "held by the entries", in.size());
  }
  return plan;
}

int WritePlan(const OutputFolder& romFolder, UnpackPlan& plan, IniFile& ini, Progress& progress,
              int64_t progressBase) {
  int written = 0;
  for (const auto& item : plan.items) {
    progress.throwIfCancelled();
    romFolder.createFoldersFor(item.target);
    OutputFile out(item.target);
    out.copyFrom(*plan.in, item.start, item.length, &progress);
    out.commit();
    progress.setValue(progressBase + ++written);
  }
  // Runs after every item has been written, and also when there are no items; a throw from an item
  // skips it.
  WriteSectionMeta(ini, plan.header, kRomVariants.at(size_t(plan.variant)).metaSection);
  return written;
}

}  // namespace

int UnpackRom(const fs::path& romFile, const fs::path& romFolder, int variant, const RomEntryList& list,
              IniFile& ini, Progress& progress, int64_t progressBase) {
  // A fresh set, so only the entries of this one ROM file are checked against each other.
  std::set<fs::path> taken;
  const OutputFolder folder(romFolder);
  UnpackPlan plan = PlanUnpack(romFile, folder, variant, list, taken);
  return WritePlan(folder, plan, ini, progress, progressBase);
}

std::string RomUnpackResult::statusText() const { return fmt::format("{} unpacked file(s)", files); }

RomUnpackResult UnpackRomFiles(const RomSet& set, const fs::path& romFolder, IniFile& ini, Progress& progress) {
  const OutputFolder folder(romFolder);
  std::set<fs::path> taken;
  std::vector<UnpackPlan> plans;
  for (int v = 0; v < kRomVariantCount; ++v) {
    if (!set.files[size_t(v)].empty()) plans.push_back(PlanUnpack(set.files[size_t(v)], folder, v, set.entries, taken));
  }
  const int selected = CountSelected(set.entries);
  progress.setMaximum(selected);
  int64_t done = 0;
  // Each plan's progress starts where the previous plan's ended.
  for (UnpackPlan& plan : plans) done += WritePlan(folder, plan, ini, progress, done);
  // Reaching this line means every planned item was written, one for each selected entry of the
  // listed files.
  return {selected};
}

}  // namespace kv
