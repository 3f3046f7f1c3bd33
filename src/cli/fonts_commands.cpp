// fonts show, unpack, scan, compile: fonts.bin of the Rom folder and the
// glyph pictures of the fonts folder.
#include <fmt/format.h>

#include <iostream>
#include <nlohmann/json.hpp>

#include "context.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "core/common/settings.h"
#include "resources/colour/colour_table.h"
#include "resources/fonts/font_compile.h"
#include "resources/fonts/font_format.h"
#include "resources/fonts/font_scan.h"
#include "resources/fonts/font_settings.h"
#include "resources/fonts/font_unpack.h"

namespace kvcli {

namespace {

// json is shared by show and scan; checkDir and exclude are read only by compile.
struct FontsOptions {
  bool json = false;
  bool checkDir = false;
  std::string exclude;
};

// Reads fonts.bin from the Rom folder in the path settings, after the command-line overrides.
kv::LoadedFont Load(const Context& ctx) { return kv::LoadFontFile(kv::PathFromUtf8(ctx.paths().rom)); }

// Uses the same colour table that colors indices shows and changes: the --palette file if one is
// given, together with the ini.
kv::ColourTable Colours(const Context& ctx) {
  return kv::LoadColourTable(kv::PathFromUtf8(ctx.options.palette), ctx.ini());
}

void RunShow(const Context& ctx, bool json) {
  const kv::FontTables t = Load(ctx).tables;
  if (json) {
    nlohmann::ordered_json doc;
    doc["header"] = {{"start_adr_dirs", kv::Hex4(t.header.StartAdrDir)},
                     {"length_hdr_fp", kv::Hex4(t.header.LengthHdrFP)},
                     {"font_pages", t.counts.FontPages},
                     {"length_hdr_dirs", kv::Hex4(t.counts.LenNameDir)},
                     {"font_dirs", t.counts.FontDirs}};
    doc["dirs"] = nlohmann::ordered_json::array();
    // Font directories are numbered from 1, while pages below are numbered from 0, in both the
    // JSON and the table output.
    for (size_t i = 0; i < t.dirs.size(); ++i) {
      const kv::TFontDir& d = t.dirs[i];
      doc["dirs"].push_back({{"num", i + 1},
                             {"height", d.HeigthFont},
                             {"start_fp", d.StFontPage},
                             {"end_fp", d.EnFontPage},
                             {"start_cp", kv::Hex4(d.StCodePage)},
                             {"end_cp", kv::Hex4(d.EnCodePage)},
                             {"name", kv::FontNameText(d.name())}});
    }
    doc["pages"] = nlohmann::ordered_json::array();
    for (size_t i = 0; i < t.pages.size(); ++i) {
      const kv::TFontPage& p = t.pages[i];
      doc["pages"].push_back({{"num", i},
                              {"y", p.Y_Table},
                              {"x", p.X_Table},
                              {"start_cp", kv::Hex4(p.StCodePage)},
                              {"end_cp", kv::Hex4(p.EnCodePage)},
                              {"offset", kv::Hex8(p.OffsetTab)},
                              {"length", kv::Hex8(p.LengthTab)}});
    }
    std::cout << doc.dump(2) << std::endl;
    return;
  }
  std::cout << fmt::format("Start Adr Dirs   {}\nLength Hdr FP    {}\nFont Pages       {}\nLength Hdr Dirs  {}\n"
                           "Font Dirs        {}\n\n",
                           kv::Hex4(t.header.StartAdrDir), kv::Hex4(t.header.LengthHdrFP), t.counts.FontPages,
                           kv::Hex4(t.counts.LenNameDir), t.counts.FontDirs);
  std::cout << fmt::format("{:>4}  {:>6}  {:>8}  {:>6}  {:<8}  {:<8}  {}\n", "Num", "Height", "Start FP", "End FP",
                           "Start CP", "End CP", "Name Dir");
  for (size_t i = 0; i < t.dirs.size(); ++i) {
    const kv::TFontDir& d = t.dirs[i];
    std::cout << fmt::format("{:>4}  {:>6}  {:>8}  {:>6}  {:<8}  {:<8}  {}\n", i + 1, d.HeigthFont, d.StFontPage,
                             d.EnFontPage, kv::Hex4(d.StCodePage), kv::Hex4(d.EnCodePage), kv::FontNameText(d.name()));
  }
  std::cout << fmt::format("\n{:>4}  {:>5}  {:>5}  {:<8}  {:<8}  {:<10}  {}\n", "Num", "Y mat", "X mat", "Start CP",
                           "End CP", "Offset", "Length");
  for (size_t i = 0; i < t.pages.size(); ++i) {
    const kv::TFontPage& p = t.pages[i];
    std::cout << fmt::format("{:>4}  {:>5}  {:>5}  {:<8}  {:<8}  {}  {}\n", i, p.Y_Table, p.X_Table,
                             kv::Hex4(p.StCodePage), kv::Hex4(p.EnCodePage), kv::Hex8(p.OffsetTab),
                             kv::Hex8(p.LengthTab));
  }
  ctx.status(t.statusText());
}

void RunUnpack(const Context& ctx) {
  const kv::PathSettings paths = ctx.paths();
  const kv::LoadedFont font = kv::LoadFontFile(kv::PathFromUtf8(paths.rom));
  kv::IniFile ini = ctx.ini();
  auto progress = ctx.progress();
  const kv::FontUnpackResult r =
      kv::UnpackFonts(font, kv::PathFromUtf8(paths.fonts), Colours(ctx), ini, *progress);
  progress.reset();
  // The count line names the fonts folder as it appears in the path settings, before the status
  // line.
  std::cout << fmt::format("{} glyph pictures in {}\n", r.glyphs.size(), paths.fonts);
  ctx.status(r.statusText());
}

// Read Dirs; every skipped picture is named on stderr. Refuses when no
// picture is found.
kv::GlyphScanResult Scan(const Context& ctx, const kv::FontTables& tables) {
  auto progress = ctx.progress();
  const auto fonts = kv::PathFromUtf8(ctx.paths().fonts);
  kv::GlyphScanResult r = kv::ScanGlyphPictures(tables, fonts, *progress);
  progress.reset();
  // Skipped pictures go to stderr, so the table or JSON on stdout stays unchanged.
  for (const kv::SkippedPicture& s : r.skipped) {
    std::cerr << fmt::format("Skipped {}/{}: {}\n", s.font, s.name, s.why);
  }
  // An empty scan is a refusal, so neither scan nor compile goes on with nothing to work on.
  if (r.glyphs.empty()) {
    throw kv::Error(kv::ErrorKind::NotFound, kv::kGlyphsNotFound,
                    "No glyph picture in the font folders of " + kv::PathToUtf8(fonts));
  }
  return r;
}

void RunScan(const Context& ctx, bool json) {
  const kv::GlyphScanResult r = Scan(ctx, Load(ctx).tables);
  if (json) {
    nlohmann::ordered_json doc;
    doc["count"] = r.glyphs.size();
    doc["glyphs"] = nlohmann::ordered_json::array();
    for (size_t i = 0; i < r.glyphs.size(); ++i) {
      const kv::GlyphEntry& g = r.glyphs[i];
      doc["glyphs"].push_back({{"num", i + 1},
                               {"name", g.name},
                               {"char", kv::GlyphCharText(g.code)},
                               {"height", g.height},
                               {"width", g.width},
                               {"page", g.page},
                               {"font", g.font}});
    }
    std::cout << doc.dump(2) << std::endl;
    return;
  }
  std::cout << fmt::format("{:>5}  {:<10}  {:<4}  {:>6}  {:>5}  {:>6}  {}\n", "Num", "Name", "Char", "Height", "Width",
                           "Num FP", "Font");
  for (size_t i = 0; i < r.glyphs.size(); ++i) {
    const kv::GlyphEntry& g = r.glyphs[i];
    // Control codes below 0x20 and DEL (0x7F) get an empty Char cell in the table; the JSON output
    // passes every code to GlyphCharText.
    const std::string ch = g.code < 0x20 || g.code == 0x7F ? std::string() : kv::GlyphCharText(g.code);
    std::cout << fmt::format("{:>5}  {:<10}  {:<4}  {:>6}  {:>5}  {:>6}  {}\n", i + 1, g.name, ch, g.height, g.width,
                             g.page, g.font);
  }
  ctx.status(r.statusText());
}

// Clears the box of every glyph named FONT:CODE; each must be listed.
void Exclude(kv::GlyphList& glyphs, const std::string& list) {
  size_t start = 0;
  // Uses the same splitting as ParseNumberList: an empty list or a trailing comma gives an empty
  // item, which has no colon and is rejected.
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(start, end - start);
    // The last colon splits the item, so a font name may contain colons: "a:b:0041" gives font
    // "a:b" and code 0x41.
    const size_t colon = item.rfind(':');
    const auto code = colon == std::string::npos ? std::nullopt : kv::ParseHexNumber(item.substr(colon + 1), 0xFFFF);
    // colon == 0 means an empty font name, so ":0041" is rejected the same way as a code that is
    // missing or not hex.
    if (!code || colon == 0) throw CLI::ValidationError("--exclude", "\"" + item + "\" is not FONT:CODE (Arial:0041)");
    const std::string font = item.substr(0, colon);
    bool found = false;
    // Every matching entry is deselected, not just the first. found then records that the item
    // named at least one listed glyph.
    for (kv::GlyphEntry& g : glyphs) {
      if (g.font != font || g.code != *code) continue;
      g.selected = false;
      found = true;
    }
    // A single unknown item refuses the whole command, even if earlier items already cleared
    // glyphs in this list.
    if (!found) {
      throw kv::Error(kv::ErrorKind::NotFound, "Glyph not found !",
                      fmt::format("No glyph picture {} of the font \"{}\" is listed", kv::GlyphFileName(uint16_t(*code)),
                                  font));
    }
    start = end + 1;
  }
}

void RunCompile(const Context& ctx, const FontsOptions& o) {
  const kv::PathSettings paths = ctx.paths();
  const kv::LoadedFont font = kv::LoadFontFile(kv::PathFromUtf8(paths.rom));
  // Scan throws when no picture is found, so compile stops before any settings are recorded or any
  // file is written.
  kv::GlyphScanResult scan = Scan(ctx, font.tables);
  // Exclusions apply to the scan result, so they can name only glyphs the scan actually listed.
  if (!o.exclude.empty()) Exclude(scan.glyphs, o.exclude);
  // Compile builds the file from the layout the settings record; with none
  // recorded yet it records this file's, as opening the Fonts editor does.
  kv::IniFile ini = ctx.ini();
  if (!ini.hasSection(kv::fonts_ini::kSection)) kv::SaveFontIni(ini, font.tables);
  kv::FontCompileOptions options;
  // The dir check runs if either --check-dir or the path settings ask for it; neither one can
  // switch off the other.
  options.checkDir = o.checkDir || paths.checkDir;
  auto progress = ctx.progress();
  const kv::FontCompileResult r =
      kv::CompileFonts(font.tables, scan.glyphs, ini, kv::PathFromUtf8(paths.rom), kv::PathFromUtf8(paths.fonts),
                       Colours(ctx), options, *progress);
  progress.reset();
  // Prints the path of the compiled file, then the status line.
  std::cout << kv::PathToUtf8(r.output) << "\n";
  ctx.status(r.statusText());
}

}  // namespace

void RegisterFontsCommands(CLI::App& app, Context& ctx) {
  // One options instance is shared by the four subcommands' callbacks and outlives this function.
  auto opts = std::make_shared<FontsOptions>();
  auto* fonts = app.add_subcommand("fonts", "fonts.bin: show, unpack into glyph pictures, scan and compile them");
  // fonts alone, without one of its subcommands, is a parse error.
  fonts->require_subcommand(1);

  auto* show = fonts->add_subcommand("show", "Show the header, font directories and pages of fonts.bin");
  show->add_flag("--json", opts->json, "Print one JSON document instead of the tables");
  show->callback([&ctx, opts] { RunShow(ctx, opts->json); });

  auto* unpack = fonts->add_subcommand("unpack", "Write every glyph as a picture into the fonts folder");
  unpack->callback([&ctx] { RunUnpack(ctx); });

  auto* scan = fonts->add_subcommand("scan", "List the glyph pictures of the font folders");
  scan->add_flag("--json", opts->json, "Print one JSON document instead of the table");
  scan->callback([&ctx, opts] { RunScan(ctx, opts->json); });

  auto* compile = fonts->add_subcommand("compile", "Compile the glyph pictures into fonts.mod in the Rom folder");
  compile->add_flag("--check-dir", opts->checkDir, "Check first that every font folder holds as many glyphs");
  compile->add_option("--exclude", opts->exclude, "Leave these glyphs out: FONT:CODE,... (Arial:0041)");
  compile->callback([&ctx, opts] { RunCompile(ctx, *opts); });
}

}  // namespace kvcli
