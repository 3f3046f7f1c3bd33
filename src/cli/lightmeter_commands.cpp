// lightmeter find, set: the light-meter tables of a main code section.
#include <fmt/format.h>

#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "context.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "core/common/mapped_file.h"
#include "hex_option.h"
#include "tuning/light_meter.h"
#include "tuning/mod_copy.h"

namespace kvcli {

namespace {

// Shared by find and set. Only one of them runs, so the fields one fills are ignored by the other.
// An unset entry of tables leaves that table as it is in the file.
struct LightMeterOptions {
  std::string file;
  std::optional<uint64_t> start;
  bool json = false;
  uint64_t at = 0;
  std::optional<std::string> tables[kv::kLightMeterTableCount];
};

// Rows of a table as arrays of 12 weights, for JSON.
nlohmann::ordered_json TableJson(const kv::LightMeterTable& t) {
  // Weight (r, c) sits at index r * kLightMeterColumns + c; with 12 columns, row 2 column 3 is
  // index 27.
  auto rows = nlohmann::ordered_json::array();
  for (int r = 0; r < kv::kLightMeterRows; ++r) {
    auto row = nlohmann::ordered_json::array();
    for (int c = 0; c < kv::kLightMeterColumns; ++c) row.push_back(t[size_t(r * kv::kLightMeterColumns + c)]);
    rows.push_back(row);
  }
  return rows;
}

// Maps FILE read-only and lists every block address from --start, or from 0 when --start is not
// given. It then prints each block's tables as JSON or as text.
void RunFind(const Context& ctx, const LightMeterOptions& o) {
  const kv::ReadOnlyFile file(kv::PathFromUtf8(o.file));
  const std::span<const uint8_t> bytes = file.bytes();
  auto progress = ctx.progress();
  const std::vector<uint64_t> found = kv::FindLightMeterBlocks(bytes, o.start.value_or(0), *progress);
  // Ends the progress reporter before results are written to standard output.
  progress.reset();
  // Finding no block is an error, which main turns into exit status 1.
  if (found.empty()) throw kv::Error(kv::ErrorKind::NotFound, kv::kLightMeterNotFound, "No light-meter block in " + o.file);

  if (o.json) {
    nlohmann::ordered_json doc;
    doc["count"] = found.size();
    doc["blocks"] = nlohmann::ordered_json::array();
    for (size_t i = 0; i < found.size(); ++i) {
      const kv::LightMeterWeights w = kv::ReadLightMeterWeights(bytes, found[i]);
      // Blocks are numbered from 1, the same numbers as the text listing.
      doc["blocks"].push_back({{"num", i + 1},
                               {"address", kv::HexDigits(found[i], 8)},
                               {"center", TableJson(w[kv::kCenterTable])},
                               {"average", TableJson(w[kv::kAverageTable])},
                               {"spot", TableJson(w[kv::kSpotTable])}});
    }
    std::cout << doc.dump(2) << std::endl;
    return;
  }
  for (size_t i = 0; i < found.size(); ++i) {
    const kv::LightMeterWeights w = kv::ReadLightMeterWeights(bytes, found[i]);
    std::cout << fmt::format("{:>4}  {}    {:<14}{:<14}{}\n", i + 1, kv::HexDigits(found[i], 8), "Center", "Average",
                             "Spot");
    for (int r = 0; r < kv::kLightMeterRows; ++r) {
      // The 18 spaces match the heading's width before the first table name: 4 for the number, 2,
      // 8 address digits, then 4. Each name is padded to 14, that is 12 digits plus 2 spaces.
      std::cout << std::string(18, ' ');
      for (const auto& table : w) {
        // Row r of a table is the slice of its digit string starting at r * kLightMeterColumns.
        std::cout << kv::LightMeterTableDigits(table).substr(size_t(r * kv::kLightMeterColumns), kv::kLightMeterColumns)
                  << "  ";
      }
      std::cout << "\n";
    }
  }
  ctx.status(kv::LightMeterFoundText(found.size()));
}

// Reads FILE whole and replaces only the tables given on the command line. It writes the result to
// the .mod path beside FILE and prints that path.
void RunSet(const Context& ctx, const LightMeterOptions& o) {
  const auto path = kv::PathFromUtf8(o.file);
  // The test below needs at least kLightMeterBlockSize + 1 bytes from --at to the end. With N
  // bytes, the largest accepted address is N − kLightMeterBlockSize − 1; N is compared first so
  // that the subtraction cannot wrap.
  std::vector<uint8_t> bytes = kv::ReadWholeFile(path);
  // The address must be one that a search lists.
  if (bytes.size() <= kv::kLightMeterBlockSize || o.at > bytes.size() - kv::kLightMeterBlockSize - 1 ||
      !kv::IsLightMeterBlock(std::span<const uint8_t>(bytes).subspan(size_t(o.at)))) {
    throw kv::Error(kv::ErrorKind::NotFound, kv::kLightMeterNotFound,
                    fmt::format("No light-meter block at {} of {}", kv::HexOffset(o.at), o.file));
  }
  kv::LightMeterWeights w = kv::ReadLightMeterWeights(bytes, o.at);
  for (int t = 0; t < kv::kLightMeterTableCount; ++t) {
    // Tables not given keep the weights just read. Given text was already accepted by
    // WeightDigits, which runs this same parser.
    if (o.tables[t]) w[size_t(t)] = kv::ParseLightMeterTable(*o.tables[t], kv::LightMeterTableId(t));
  }
  kv::WriteLightMeterWeights(bytes, o.at, w);
  const auto target = kv::ModPathFor(path);
  kv::WriteModCopy(target, bytes, kv::IsMainCodeSectionName(kv::PathToUtf8(path.filename())));
  std::cout << kv::PathToUtf8(target) << "\n";
  ctx.status(kv::LightMeterSavedText(kv::PathToUtf8(target.filename())));
}

// 96 digits 0-6; anything else is a usage error naming the option.
CLI::Validator WeightDigits(kv::LightMeterTableId table) {
  return CLI::Validator(
      [table](std::string& text) -> std::string {
        try {
          kv::ParseLightMeterTable(text, table);
        } catch (const kv::Error& e) {
          return e.detail();
        }
        return {};
      },
      "96 DIGITS 0-6");
}

}  // namespace

void RegisterLightMeterCommands(CLI::App& app, Context& ctx) {
  auto o = std::make_shared<LightMeterOptions>();
  auto* lm = app.add_subcommand("lightmeter", "Light-meter weight tables of a main code section (Pri.bin, Sec1.bin)");
  // Exactly one of find and set must follow lightmeter.
  lm->require_subcommand(1);

  auto* find = lm->add_subcommand("find", "List every light-meter block with its Center, Average and Spot tables");
  find->add_option("FILE", o->file, "File to search")->required();
  AddHexOption(find, "--start", o->start, "First offset searched (default 0)");
  find->add_flag("--json", o->json, "Print one JSON document instead of the tables");
  find->callback([&ctx, o] { RunFind(ctx, *o); });

  auto* set = lm->add_subcommand("set", "Replace tables of one block and write FILE's .mod beside it");
  set->add_option("FILE", o->file, "File holding the block")->required();
  AddHexOption(set, "--at", o->at, "Address of the block, as find lists it")->required();
  const char* names[] = {"--center", "--average", "--spot"};
  // Option t fills tables[t] and is checked as table id t, so the order of names has to follow the
  // table ids.
  for (int t = 0; t < kv::kLightMeterTableCount; ++t) {
    set->add_option(names[t], o->tables[t],
                    std::string(kv::kLightMeterTableNames[t]) + " table: 96 digits 0-6, row by row")
        ->check(WeightDigits(kv::LightMeterTableId(t)));
  }
  set->callback([&ctx, o] { RunSet(ctx, *o); });
}

}  // namespace kvcli
