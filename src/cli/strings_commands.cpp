// strings show, save, export, import: strings.bin of the Rom folder and its
// exchange with the strings workbook.
#include <fmt/format.h>

#include <iostream>
#include <nlohmann/json.hpp>

#include "context.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "resources/strings/strings_file.h"
#include "resources/strings/strings_workbook.h"
#include "resources/strings/utf16_text.h"

namespace kvcli {

namespace {

namespace fs = std::filesystem;

// Shared by show, save, export and import; --drop and --xlsx fill the same fields whichever of
// these runs.
struct StringsOptions {
  bool json = false;
  std::string drop;
  std::string xlsx;
};

// strings.bin of the Rom folder, mapped: a command is done with the table
// before it ends. Refuses when the file is missing.
kv::StringTable LoadOrRefuse(const kv::PathSettings& paths) {
  const auto folder = kv::PathFromUtf8(paths.rom);
  std::error_code ec;
  if (!fs::is_regular_file(folder / kv::kStringsFileName, ec)) {
    throw kv::Error(kv::ErrorKind::NotFound, kv::kStringsNotFound, "No strings.bin in " + kv::PathToUtf8(folder));
  }
  return kv::LoadStringsFile(folder, kv::StringsFileAccess::Map);
}

// An empty --drop keeps every language; otherwise the listed numbers go to DropLanguages.
void Drop(kv::StringTable& table, const std::string& drop) {
  if (!drop.empty()) kv::DropLanguages(table, ParseNumberList(drop));
}

// Without --xlsx, the workbook is kWorkbookFileName in the application folder.
fs::path WorkbookPath(const Context& ctx, const std::string& xlsx) {
  return xlsx.empty() ? ctx.folders().appDir / kv::kWorkbookFileName : kv::PathFromUtf8(xlsx);
}

// A text on one line: line breaks, tabs and other control characters as
// C escapes, so that every string keeps its own line.
std::string OneLine(std::u16string_view text) {
  std::string out;
  for (char c : kv::Utf16ToUtf8(text)) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (b < 0x20 || b == 0x7F) {
      out += fmt::format("\\x{:02X}", b);
    } else {
      out += c;
    }
  }
  return out;
}

// Lists each language's data length and block offset, then every text. Languages are numbered from
// 1, and in the text form so are the texts.
void RunShow(const Context& ctx, bool json) {
  const kv::StringTable table = LoadOrRefuse(ctx.paths());
  const size_t count = table.languages.size();
  if (json) {
    nlohmann::ordered_json doc;
    doc["languages"] = count;
    doc["strings"] = table.stringCount;
    doc["table"] = nlohmann::ordered_json::array();
    doc["texts"] = nlohmann::ordered_json::array();
    for (size_t j = 0; j < count; ++j) {
      const kv::StringLanguage& l = table.languages[j];
      doc["table"].push_back({{"lang", j + 1}, {"length", kv::Hex8(l.dataLength)}, {"offset", kv::Hex8(l.blockOffset)}});
      auto texts = nlohmann::ordered_json::array();
      // JSON holds the texts unescaped, since the JSON encoder escapes control characters itself.
      for (size_t k = 0; k < l.texts.size(); ++k) texts.push_back(kv::Utf16ToUtf8(l.texts[k]));
      doc["texts"].push_back(std::move(texts));
    }
    std::cout << doc.dump(2) << std::endl;
    return;
  }
  std::cout << fmt::format("{:>4}  {:<10}  {}\n", "Lang", "Length", "Offset");
  for (size_t j = 0; j < count; ++j) {
    const kv::StringLanguage& l = table.languages[j];
    std::cout << fmt::format("{:>4}  {}  {}\n", j + 1, kv::Hex8(l.dataLength), kv::Hex8(l.blockOffset));
  }
  for (size_t j = 0; j < count; ++j) {
    std::cout << "\n" << kv::LanguageCaption(j + 1) << "\n";
    for (size_t k = 0; k < table.stringCount; ++k) {
      const std::string text = OneLine(table.languages[j].texts[k]);
      // An empty text prints only its number.
      std::cout << fmt::format("{:>6}", k + 1) << (text.empty() ? "" : "  " + text) << "\n";
    }
  }
  ctx.status(kv::CountsText(count, table.stringCount));
}

// Creates the Rom folder first, since import can run without one. It then writes the table out and
// prints the saved file's path.
void SaveMod(const Context& ctx, const kv::PathSettings& paths, const kv::StringTable& table) {
  const auto folder = kv::PathFromUtf8(paths.rom);
  kv::CreateFolders(folder);
  auto progress = ctx.progress();
  const kv::StringsSaved saved = kv::SaveStringsFile(folder, table, *progress);
  progress.reset();
  std::cout << kv::PathToUtf8(saved.file) << "\n";
  ctx.status(saved.statusText());
}

// Writes strings.bin back out through SaveMod, less any dropped languages.
void RunSave(const Context& ctx, const StringsOptions& o) {
  const kv::PathSettings paths = ctx.paths();
  kv::StringTable table = LoadOrRefuse(paths);
  Drop(table, o.drop);
  SaveMod(ctx, paths, table);
}

// Writes strings.bin's texts to the workbook, less any dropped languages, and prints the workbook
// path.
void RunExport(const Context& ctx, const StringsOptions& o) {
  kv::StringTable table = LoadOrRefuse(ctx.paths());
  Drop(table, o.drop);
  const fs::path target = WorkbookPath(ctx, o.xlsx);
  auto progress = ctx.progress();
  const kv::StringsSaved saved = kv::WriteStringsWorkbook(target, table, *progress);
  progress.reset();
  std::cout << kv::PathToUtf8(saved.file) << "\n";
  ctx.status(saved.statusText());
}

// Needs no strings.bin: the table comes from the workbook alone and is then saved to the Rom
// folder the same way save does it.
void RunImport(const Context& ctx, const StringsOptions& o) {
  auto progress = ctx.progress();
  kv::StringTable table = kv::ReadStringsWorkbook(WorkbookPath(ctx, o.xlsx), *progress);
  progress.reset();
  Drop(table, o.drop);
  SaveMod(ctx, ctx.paths(), table);
}

}  // namespace

// One options struct for the four subcommands. Each of the --drop and --xlsx help texts is reused
// by every subcommand that takes that option.
void RegisterStringsCommands(CLI::App& app, Context& ctx) {
  auto opts = std::make_shared<StringsOptions>();
  auto* strings = app.add_subcommand("strings", "strings.bin: show, save, and exchange with the strings workbook");
  strings->require_subcommand(1);
  const char* dropHelp = "Leave out these languages (1-based, comma-separated; language 1 is always kept)";
  const char* xlsxHelp = "Workbook (default strings.xlsx in the application folder)";

  auto* show = strings->add_subcommand("show", "Show the language table and every text of strings.bin");
  show->add_flag("--json", opts->json, "Print one JSON document instead of the table");
  show->callback([&ctx, opts] { RunShow(ctx, opts->json); });

  auto* save = strings->add_subcommand("save", "Save strings.bin as strings.mod in the Rom folder");
  save->add_option("--drop", opts->drop, dropHelp);
  save->callback([&ctx, opts] { RunSave(ctx, *opts); });

  auto* exp = strings->add_subcommand("export", "Write the texts of strings.bin into the workbook");
  exp->add_option("--xlsx", opts->xlsx, xlsxHelp);
  exp->add_option("--drop", opts->drop, dropHelp);
  exp->callback([&ctx, opts] { RunExport(ctx, *opts); });

  auto* imp = strings->add_subcommand("import", "Read the workbook and save it as strings.mod in the Rom folder");
  imp->add_option("--xlsx", opts->xlsx, xlsxHelp);
  imp->add_option("--drop", opts->drop, dropHelp);
  imp->callback([&ctx, opts] { RunImport(ctx, *opts); });
}

}  // namespace kvcli
