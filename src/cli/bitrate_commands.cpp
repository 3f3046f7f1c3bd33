// bitrate show, set: the bitrate table of a main code section.
#include <fmt/format.h>

#include <iostream>
#include <nlohmann/json.hpp>

#include "context.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "core/common/mapped_file.h"
#include "tuning/bitrate.h"
#include "tuning/mod_copy.h"

namespace kvcli {

namespace {

// The option values as CLI11 stores them; rows, types and mbps stay text until Changes pairs them.
struct BitrateOptions {
  std::string file;
  bool json = false;
  std::vector<std::string> rows, types, mbps;
};

// One --row with the --type and --mbps that follow it.
struct RowChange {
  // Checked against the table's size only in RunSet.
  size_t row = 0;  // from 1
  std::optional<uint32_t> type;
  std::optional<double> mbps;
};

// Throws NotFound when the search finds no table; otherwise it moves the table out of the
// optional.
kv::BitrateTable FindTable(const Context& ctx, std::span<const uint8_t> bytes, const std::string& file) {
  auto progress = ctx.progress();
  auto found = kv::FindBitrateTable(bytes, *progress);
  if (!found) throw kv::Error(kv::ErrorKind::NotFound, kv::kBitrateNotFound, "No bitrate table in " + file);
  return std::move(*found);
}

// The number whose shortest text reads back as the same single (20.0, 28.123).
double Number(float value) { return kv::ParseNumber(kv::ShortestText(value)).value_or(double(value)); }

// Checks FILE's name, then reads it through ReadOnlyFile; show changes nothing.
void RunShow(const Context& ctx, const BitrateOptions& o) {
  const auto path = kv::PathFromUtf8(o.file);
  kv::CheckBitrateFileName(path);
  const kv::ReadOnlyFile file(path);
  const kv::BitrateTable table = FindTable(ctx, file.bytes(), o.file);
  const auto& rows = table.rows;
  if (o.json) {
    nlohmann::ordered_json doc;
    doc["start"] = kv::HexDigits(table.startOffset(), 8);
    doc["rows"] = nlohmann::ordered_json::array();
    for (size_t i = 0; i < rows.size(); ++i) {
      // Qualities repeat every kBitrateGroupRows rows, and row index i takes quality i modulo that
      // count.
      doc["rows"].push_back({{"quality", kv::kBitrateQualities[i % kv::kBitrateGroupRows]},
                             {"type", rows[i].type},
                             {"mbps", kv::ShownMbps(rows[i].mbps)},
                             {"low", Number(rows[i].low)},
                             {"high", Number(rows[i].high)}});
    }
    std::cout << doc.dump(2) << std::endl;
    return;
  }
  // Rows are numbered from 1, the same numbers that --row takes.
  std::cout << "Start Address  " << kv::HexDigits(table.startOffset(), 8) << "\n";
  std::cout << fmt::format("{:>4}  {:<8}{:>12}{:>10}{:>14}{:>14}\n", "Row", "Quality", "Type", "Mbps", "Low Range",
                           "High Range");
  for (size_t i = 0; i < rows.size(); ++i) {
    std::cout << fmt::format("{:>4}  {:<8}{:>12}{:>10}{:>14}{:>14}\n", i + 1,
                             kv::kBitrateQualities[i % kv::kBitrateGroupRows], rows[i].type,
                             kv::MbpsText(kv::ShownMbps(rows[i].mbps)), kv::RangeText(rows[i].low),
                             kv::RangeText(rows[i].high));
  }
  ctx.status(kv::BitrateFoundText(rows.size()));
}

// Pairs every --type and --mbps with the --row before it, in command-line order.
std::vector<RowChange> Changes(const CLI::App& cmd, const BitrateOptions& o) {
  // next[k] counts the values of option k already used. parse_order lists an option once per
  // occurrence, so the n-th --type on the line takes the n-th stored type.
  std::vector<RowChange> changes;
  size_t next[3] = {0, 0, 0};
  const CLI::Option* opts[3] = {cmd.get_option("--row"), cmd.get_option("--type"), cmd.get_option("--mbps")};
  const std::vector<std::string>* values[3] = {&o.rows, &o.types, &o.mbps};
  for (const CLI::Option* opt : cmd.parse_order()) {
    // k is opt's index in opts, or 3 for any other option, which is skipped.
    const auto k = size_t(std::find(std::begin(opts), std::end(opts), opt) - std::begin(opts));
    if (k >= 3 || next[k] >= values[k]->size()) continue;
    const std::string& text = (*values[k])[next[k]++];
    if (k == 0) {
      // A --row opens a new change, and a repeated --type or --mbps overwrites the earlier one.
      // Example: --row 2 --type 5 --row 4 --mbps 12.5 gives {2, 5, none} and {4, none, 12.5}.
      changes.push_back({std::stoul(text), {}, {}});
    } else if (changes.empty()) {
      // A --type or --mbps before any --row has no row to apply to.
      throw CLI::ValidationError(opt->get_name(), "must follow the --row it changes");
    } else if (k == 1) {
      changes.back().type = kv::ParseTypeCode(text);
    } else {
      changes.back().mbps = kv::ParseNumber(text);
    }
  }
  return changes;
}

void RunSet(const Context& ctx, const BitrateOptions& o, const std::vector<RowChange>& changes) {
  // The bytes are loaded into a writable buffer; only the .mod copy is written, never FILE.
  std::vector<uint8_t> bytes = kv::LoadBitrateFile(kv::PathFromUtf8(o.file));
  const kv::BitrateTable table = FindTable(ctx, bytes, o.file);
  // Every row is written back as the grid shows it; the changes on top.
  std::vector<kv::BitrateRow> rows;
  for (const kv::BitrateRow& r : table.rows) rows.push_back(kv::ShownRow(r));
  for (const RowChange& c : changes) {
    // Every row is checked before anything is written, so a bad row leaves no .mod behind.
    if (c.row < 1 || c.row > rows.size()) {
      throw kv::Error(kv::kInvalidNumber, fmt::format("Row {}: the table has rows 1 to {}", c.row, rows.size()));
    }
    // Changes apply in command-line order, so when the same row is named twice the last value
    // wins.
    if (c.type) rows[c.row - 1].type = *c.type;
    if (c.mbps) rows[c.row - 1].mbps = float(*c.mbps);
  }
  // Rows are written back at startWord, the table position found in these same bytes.
  kv::WriteBitrateRows(bytes, table.startWord, rows);
  const auto target = kv::ModPathFor(kv::PathFromUtf8(o.file));
  kv::WriteModCopy(target, bytes, true);
  std::cout << kv::PathToUtf8(target) << "\n";
  ctx.status(kv::BitrateSavedText(kv::PathToUtf8(target.filename())));
}

// Wraps a predicate as a CLI11 validator, where an empty string means valid. Otherwise the message
// quotes the text, for example "abc" is not a number; type names the value in the help.
CLI::Validator TextCheck(bool (*ok)(const std::string&), const char* what, const char* type) {
  return CLI::Validator(
      [ok, what](std::string& text) -> std::string { return ok(text) ? std::string() : "\"" + text + "\" " + what; },
      type);
}

}  // namespace

void RegisterBitrateCommands(CLI::App& app, Context& ctx) {
  // show and set share one BitrateOptions, since only one subcommand runs per parse.
  auto o = std::make_shared<BitrateOptions>();
  auto* br = app.add_subcommand("bitrate", "The bitrate table of a main code section (Pri.bin, Sec1.bin)");
  br->require_subcommand(1);

  auto* show = br->add_subcommand("show", "Show the bitrate table");
  show->add_option("FILE", o->file, "Pri.bin or Sec1.bin")->required();
  show->add_flag("--json", o->json, "Print one JSON document instead of the table");
  show->callback([&ctx, o] { RunShow(ctx, *o); });

  auto* set = br->add_subcommand("set", "Change rows and write FILE's .mod beside it with its CRC-32 fixed");
  set->add_option("FILE", o->file, "Pri.bin or Sec1.bin")->required();
  // take_all keeps every occurrence instead of only the last, so each --row, --type and --mbps can
  // repeat.
  auto many = [](CLI::Option* opt) {
    return opt->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)->take_all();
  };
  many(set->add_option("--row", o->rows, "Row to change (from 1); the --type and --mbps after it apply to it"))
      ->required()
      ->check(TextCheck([](const std::string& s) { return kv::ParseTypeCode(s).value_or(0) >= 1; },
                        "is not a row number", "N"));
  many(set->add_option("--type", o->types, "New type code of the row"))
      ->check(TextCheck([](const std::string& s) { return kv::ParseTypeCode(s).has_value(); },
                        "is not a type code (0 to 4294967295)", "T"));
  many(set->add_option("--mbps", o->mbps, "New bitrate of the row in Mbps (\".\" as decimal point)"))
      ->check(TextCheck([](const std::string& s) { return kv::ParseNumber(s).has_value(); }, "is not a number", "X"));
  // set is captured so that Changes can read its parse_order once parsing is done.
  set->callback([&ctx, o, set] { RunSet(ctx, *o, Changes(*set, *o)); });
}

}  // namespace kvcli
