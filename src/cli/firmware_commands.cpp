// info, extract, compile: the firmware container.
#include <fmt/format.h>

#include <iostream>
#include <nlohmann/json.hpp>

#include "context.h"
#include "core/common/file_io.h"
#include "core/firmware/compile.h"
#include "core/firmware/extract.h"
#include "core/firmware/section_info.h"

namespace kvcli {

namespace {

// Collects the grid's cells so they can be printed as a table or as JSON.
class CollectedTable final : public kv::SectionTable {
 public:
  std::vector<std::array<std::string, kv::kSectionInfoRows>> columns;

  void clearCells() override { columns.clear(); }
  void setSectionColumns(int count) override { columns.assign(size_t(count), {}); }
  void setCell(int column, int row, const std::string& text) override {
    columns.at(size_t(column - 1)).at(size_t(row)) = text;
  }
};

constexpr const char* kJsonKeys[kv::kSectionInfoRows] = {
    "name", "start", "end", "crc32", "version", "date", "length", "memory_address", "flag", "magic_constant",
    "verify_crc32", "compression"};

void PrintTable(const CollectedTable& t) {
  for (int row = 0; row < kv::kSectionInfoRows; ++row) {
    std::string line = fmt::format("{:<16}", kv::kSectionRowLabels[size_t(row)]);
    for (const auto& col : t.columns) line += fmt::format(" {:^12}", col[size_t(row)]);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::cout << line << "\n";
  }
}

void RunInfo(const Context& ctx, const std::string& image, bool json) {
  (void)ctx;
  kv::OpenedImage img = kv::OpenImage(kv::PathFromUtf8(image));
  CollectedTable table;
  int count = kv::FillSectionInfo(*img.file, img.header, table, img.type);
  if (json) {
    nlohmann::ordered_json doc;
    doc["type"] = int(img.type);
    doc["count"] = count;
    doc["sections"] = nlohmann::ordered_json::array();
    for (const auto& col : table.columns) {
      nlohmann::ordered_json s;
      for (int row = 0; row < kv::kSectionInfoRows; ++row) s[kJsonKeys[row]] = col[size_t(row)];
      doc["sections"].push_back(s);
    }
    std::cout << doc.dump(2) << std::endl;
    return;
  }
  PrintTable(table);
  ctx.status(fmt::format("Found {} sections", count));
}

void RunExtract(const Context& ctx, const std::string& image, bool decompress) {
  kv::IniFile ini = ctx.ini();
  const auto folder = kv::PathFromUtf8(ctx.paths().sections);
  auto progress = ctx.progress();
  kv::ExtractResult r = kv::ExtractImage(kv::PathFromUtf8(image), folder, decompress, ini, *progress);
  progress.reset();
  for (const auto& f : r.files) std::cout << kv::PathToUtf8(f) << "\n";
  for (const auto& name : r.decompressed) std::cout << "File \"" << name << "\" unpacked\n";
  ctx.status(fmt::format("Extracted {} sections", r.sections));
}

void RunCompile(const Context& ctx, const std::string& output) {
  const auto folder = kv::PathFromUtf8(ctx.paths().sections);
  const auto target = output.empty() ? ctx.folders().appDir / "FW.mod" : kv::PathFromUtf8(output);
  auto progress = ctx.progress();
  kv::CompileFirmware(folder, target, *progress);
  progress.reset();
  ctx.status("Firmware file created : " + kv::PathToUtf8(target.filename()));
}

}  // namespace

void RegisterFirmwareCommands(CLI::App& app, Context& ctx) {
  struct Options {
    std::string image;
    bool json = false;
    bool decompress = false;
    std::string output;
  };
  auto opts = std::make_shared<Options>();

  auto* info = app.add_subcommand("info", "Show the sections of a firmware image");
  info->add_option("IMAGE", opts->image, "Firmware image")->required();
  info->add_flag("--json", opts->json, "Print one JSON document instead of the table");
  info->callback([&ctx, opts] { RunInfo(ctx, opts->image, opts->json); });

  auto* extract = app.add_subcommand("extract", "Write Hdr.bin and the section files into the sections folder");
  extract->add_option("IMAGE", opts->image, "Firmware image")->required();
  extract->add_flag("--decompress", opts->decompress, "Also decompress every gzip section");
  extract->callback([&ctx, opts] { RunExtract(ctx, opts->image, opts->decompress); });

  auto* compile = app.add_subcommand("compile", "Build a firmware image from the sections folder");
  compile->add_option("-o,--output", opts->output, "Output file (default FW.mod in the application folder)");
  compile->callback([&ctx, opts] { RunCompile(ctx, opts->output); });
}

}  // namespace kvcli
