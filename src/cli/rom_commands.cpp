// rom list, unpack, generate: the ROM file system of the sections folder.
#include <fmt/format.h>

#include <iostream>
#include <nlohmann/json.hpp>

#include "context.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "resources/rom/rom_directory.h"
#include "resources/rom/rom_generate.h"
#include "resources/rom/rom_unpack.h"

namespace kvcli {

namespace {

// The directories of every ROM file in the sections folder; refuses when
// there is none, as the desktop application does.
kv::RomSet ListOrRefuse(const kv::PathSettings& paths) {
  const auto folder = kv::PathFromUtf8(paths.sections);
  kv::RomSet set = kv::ListRomFiles(folder);
  // An empty set is an error whose detail names the sections folder; main reports it with exit
  // status 1.
  if (set.empty()) {
    throw kv::Error(kv::ErrorKind::NotFound, kv::kRomNotFound,
                    "No Rom.bin, Rom1.bin or Rom2.bin in " + kv::PathToUtf8(folder));
  }
  return set;
}

// Sets the selection of the numbered entries; every number must be listed.
void SelectNumbers(kv::RomEntryList& list, const std::vector<int>& numbers, bool selected) {
  // Each number is looked up by a linear search over Num. The first unknown number throws before
  // anything is unpacked or generated; a repeated number just sets the same entry again.
  for (int num : numbers) {
    auto it = std::find_if(list.begin(), list.end(), [num](const kv::RomEntry& e) { return e.Num == num; });
    if (it == list.end()) throw kv::Error("ROM entry not found !", fmt::format("No ROM entry is numbered {}", num));
    it->Selected = selected;
  }
}

// Offsets and lengths go through Hex8 in both output forms, and repeated entries are marked.
void RunList(const Context& ctx, bool json) {
  const kv::RomSet set = ListOrRefuse(ctx.paths());
  if (json) {
    nlohmann::ordered_json doc;
    doc["count"] = set.entries.size();
    doc["entries"] = nlohmann::ordered_json::array();
    for (const kv::RomEntry& e : set.entries) {
      doc["entries"].push_back({{"num", e.Num},
                                {"name", e.Name},
                                {"offset", kv::Hex8(e.Offset)},
                                {"length", kv::Hex8(e.Length)},
                                {"repeated", e.Repeated}});
    }
    std::cout << doc.dump(2) << std::endl;
    return;
  }
  // The heading is padded to widths 5, 10 and 10 for the Num, Offset and Length columns.
  std::cout << fmt::format("{:>5}  {:<10}  {:<10}  {}\n", "Num", "Offset", "Length", "File Name");
  for (const kv::RomEntry& e : set.entries) {
    std::cout << fmt::format("{:>5}  {}  {}  {}{}\n", e.Num, kv::Hex8(e.Offset), kv::Hex8(e.Length), e.Name,
                             e.Repeated ? "  (repeated)" : "");
  }
  ctx.status(set.statusText());
}

// With --only, every entry is deselected first and then only the listed numbers are selected.
// Without it, the selection ListRomFiles returned is used unchanged.
void RunUnpack(const Context& ctx, const std::string& only) {
  const kv::PathSettings paths = ctx.paths();
  kv::RomSet set = ListOrRefuse(paths);
  if (!only.empty()) {
    for (kv::RomEntry& e : set.entries) e.Selected = false;
    SelectNumbers(set.entries, ParseNumberList(only), true);
  }
  kv::IniFile ini = ctx.ini();
  auto progress = ctx.progress();
  const kv::RomUnpackResult r = kv::UnpackRomFiles(set, kv::PathFromUtf8(paths.rom), ini, *progress);
  progress.reset();
  ctx.status(r.statusText());
}

// --exclude only deselects the listed numbers, so every other entry keeps its listed selection.
// GenerateRom gets the Rom and sections folders and returns the files it wrote, which are printed
// one per line.
void RunGenerate(const Context& ctx, const std::string& exclude) {
  const kv::PathSettings paths = ctx.paths();
  kv::RomSet set = ListOrRefuse(paths);
  if (!exclude.empty()) SelectNumbers(set.entries, ParseNumberList(exclude), false);
  auto progress = ctx.progress();
  const kv::RomGenerateResult r = kv::GenerateRom(kv::PathFromUtf8(paths.rom), kv::PathFromUtf8(paths.sections),
                                                  set.entries, ctx.ini(), *progress);
  progress.reset();
  for (const auto& file : r.files) std::cout << kv::PathToUtf8(file) << "\n";
  ctx.status(r.statusText());
}

}  // namespace

void RegisterRomCommands(CLI::App& app, Context& ctx) {
  // One options struct for all three subcommands, held by shared_ptr so the callbacks can use it
  // after this function returns.
  struct Options {
    bool json = false;
    std::string only;
    std::string exclude;
  };
  auto opts = std::make_shared<Options>();

  auto* rom = app.add_subcommand("rom", "List, unpack and generate the ROM files (Rom.bin, Rom1.bin, Rom2.bin)");
  // Exactly one of list, unpack and generate must follow rom.
  rom->require_subcommand(1);

  auto* list = rom->add_subcommand("list", "Show the entries of every ROM file in the sections folder");
  list->add_flag("--json", opts->json, "Print one JSON document instead of the table");
  list->callback([&ctx, opts] { RunList(ctx, opts->json); });

  auto* unpack = rom->add_subcommand("unpack", "Unpack the ROM entries into the Rom folder");
  unpack->add_option("--only", opts->only, "Unpack only these entry numbers (comma-separated)");
  unpack->callback([&ctx, opts] { RunUnpack(ctx, opts->only); });

  auto* generate = rom->add_subcommand("generate", "Generate Rom.mod, Rom1.mod, Rom2.mod from the Rom folder");
  generate->add_option("--exclude", opts->exclude, "Leave these entry numbers out (comma-separated)");
  generate->callback([&ctx, opts] { RunGenerate(ctx, opts->exclude); });
}

}  // namespace kvcli
