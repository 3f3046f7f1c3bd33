// info, extract, compile, verify: the firmware container.
#include <fmt/format.h>

#include <iostream>
#include <optional>
#include <nlohmann/json.hpp>

#include "compare/verify_contents.h"
#include "context.h"
#include "core/common/compression.h"
#include "core/common/file_io.h"
#include "core/firmware/compile.h"
#include "core/firmware/extract.h"
#include "core/firmware/section_info.h"

namespace kvcli {

namespace {

// Holds the JSON key for each info row, in row order. Its size is kSectionInfoRows, so these keys
// and PrintTable's labels index the same rows.
constexpr const char* kJsonKeys[kv::kSectionInfoRows] = {
    "name", "start", "end", "crc32", "version", "date", "length", "memory_address", "flag", "magic_constant",
    "verify_crc32", "compression"};

void PrintTable(const kv::FirmwareInfo& info) {
  // The info holds one column per section, so the table is printed transposed: one line per row,
  // with a centred cell of width 12 for each section.
  for (int row = 0; row < kv::kSectionInfoRows; ++row) {
    std::string line = fmt::format("{:<16}", kv::kSectionRowLabels[size_t(row)]);
    for (const auto& col : info.columns) line += fmt::format(" {:^12}", col[size_t(row)]);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::cout << line << "\n";
  }
}

void RunInfo(const Context& ctx, const std::string& image, bool json) {
  const kv::FirmwareInfo info = kv::ReadFirmwareInfo(kv::PathFromUtf8(image), *ctx.progress());
  if (json) {
    nlohmann::ordered_json doc;
    doc["type"] = int(info.type);
    doc["count"] = info.sections();
    doc["sections"] = nlohmann::ordered_json::array();
    for (const auto& col : info.columns) {
      nlohmann::ordered_json s;
      for (int row = 0; row < kv::kSectionInfoRows; ++row) s[kJsonKeys[row]] = col[size_t(row)];
      doc["sections"].push_back(s);
    }
    // On the JSON path only the document is printed, with no status line, so stdout stays one
    // document that can be parsed.
    std::cout << doc.dump(2) << std::endl;
    return;
  }
  PrintTable(info);
  ctx.status(info.statusText());
}

void RunExtract(const Context& ctx, const std::string& image, bool decompress) {
  kv::IniFile ini = ctx.ini();
  const auto folder = kv::PathFromUtf8(ctx.paths().sections);
  auto progress = ctx.progress();
  kv::ExtractResult r = kv::ExtractImage(kv::PathFromUtf8(image), folder, decompress, ini, *progress);
  // Destroying the progress object clears the terminal bar before the file list goes to stdout.
  // The later resets do the same.
  progress.reset();
  for (const auto& f : r.files) std::cout << kv::PathToUtf8(f) << "\n";
  // Each decompressed section is reported with a DecompressResult status line, after the list of
  // written files.
  for (const auto& name : r.decompressed) std::cout << kv::DecompressResult{name}.statusText() << "\n";
  ctx.status(r.statusText());
}

void RunCompile(const Context& ctx, const std::string& output, bool includeUnlisted) {
  const auto folder = kv::PathFromUtf8(ctx.paths().sections);
  // With no -o, the image goes to FW.mod in the resolved application folder.
  const auto target = output.empty() ? ctx.folders().appDir / "FW.mod" : kv::PathFromUtf8(output);
  auto progress = ctx.progress();
  kv::CompileResult r;
  try {
    r = kv::CompileFirmware(folder, target, *progress, {includeUnlisted});
  } catch (const kv::Error& e) {
    // Only Unlisted refusals are rethrown with a hint added to their detail; every other kv::Error
    // propagates unchanged.
    if (e.kind() != kv::ErrorKind::Unlisted) throw;
    throw kv::Error(e.kind(), e.message(),
                    e.detail() + "\nNothing was compiled. To compile them in, run compile --include-unlisted.");
  }
  progress.reset();
  // These names appear only when --include-unlisted allowed slots that Hdr.bin does not list.
  for (const auto& name : r.unlisted) std::cout << "Compiled in, although Hdr.bin does not list it: " << name << "\n";
  ctx.status(r.statusText());
}

// Problems one a line, then the status line; or one JSON document.
void RunVerify(Context& ctx, const std::string& image, const std::string& against, bool json) {
  std::optional<std::filesystem::path> original;
  if (!against.empty()) original = kv::PathFromUtf8(against);
  auto progress = ctx.progress();
  const kv::VerifyReport r = kv::VerifyFirmwareImage(kv::PathFromUtf8(image), original, *progress);
  progress.reset();
  // Set before either output path, so both JSON and text leave exit status 1 when the report has
  // any problem. The report is still printed in full.
  ctx.exitStatus = r.ok() ? 0 : 1;
  if (json) {
    nlohmann::ordered_json doc;
    doc["image"] = image;
    // Without --against the key is still present, with null as its value.
    doc["against"] = against.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(against);
    doc["ok"] = r.ok();
    doc["sections"] = r.sections;
    doc["problems"] = nlohmann::ordered_json::array();
    for (const kv::VerifyProblem& p : r.problems) {
      doc["problems"].push_back({{"section", p.section}, {"kind", p.kind}, {"detail", p.detail}});
    }
    std::cout << doc.dump(2) << std::endl;
    return;
  }
  for (const kv::VerifyProblem& p : r.problems) std::cout << kv::VerifyReport::line(p) << "\n";
  ctx.status(r.statusText());
}

}  // namespace

void RegisterFirmwareCommands(CLI::App& app, Context& ctx) {
  struct Options {
    std::string image;
    bool json = false;
    bool decompress = false;
    std::string output;
    bool includeUnlisted = false;
    std::string against;
  };
  // The four subcommands share one options struct: info and verify both bind IMAGE and --json to
  // the same fields, and each callback reads only the fields it needs.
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
  compile->add_flag("--include-unlisted", opts->includeUnlisted,
                    "Also compile in section files for slots that Hdr.bin does not list");
  compile->callback([&ctx, opts] { RunCompile(ctx, opts->output, opts->includeUnlisted); });

  auto* verify = app.add_subcommand(
      "verify", "Check an image before it is flashed: CRCs, header table, gzip payloads, ROMs; exit 1 on any problem");
  verify->add_option("IMAGE", opts->image, "Firmware image")->required();
  verify->add_option("--against", opts->against,
                     "The original image: same layout, no section missing, added or grown past its extent");
  verify->add_flag("--json", opts->json, "Print one JSON document instead of the list");
  verify->callback([&ctx, opts] { RunVerify(ctx, opts->image, opts->against, opts->json); });
}

}  // namespace kvcli
