// colors: commands of the colour table.
#include <fmt/format.h>

#include <iostream>
#include <optional>

#include "context.h"
#include "core/common/file_io.h"
#include "resources/colour/carried_palettes.h"
#include "resources/colour/colour_table.h"
#include "resources/colour/palette_file.h"

namespace kvcli {

namespace {

// One instance, shared through a shared_ptr, outlives registration and holds the parsed values for
// the callbacks. The indices are optional, so an index that is not given keeps its value from the
// table.
struct ColorOptions {
  std::string output;
  std::optional<int> transparent;
  std::optional<int> foreground;
  std::optional<int> background;
  bool reset = false;
};

// --output is a required option, so CLI11 rejects the command before this runs if no path is
// given.
void RunDefault(const Context& ctx, const std::string& output) {
  kv::ExportPalette(kv::PathFromUtf8(output), kv::DefaultColours());
  ctx.status("Palette saved");
}

void RunUpload(const Context& ctx) {
  // Prints each file that UploadPalettes returns, one per line, before the status line.
  for (const auto& file : kv::UploadPalettes(ctx.folders().appDir)) std::cout << kv::PathToUtf8(file) << "\n";
  ctx.status("Files unpacked !");
}

// Shows the indices with the colours they name in this run's table (the
// default one, or --palette), after setting or resetting them when asked.
void RunIndices(const Context& ctx, const ColorOptions& o) {
  kv::IniFile ini = ctx.ini();
  kv::ColourTable table = kv::LoadColourTable(kv::PathFromUtf8(ctx.options.palette), ini);
  // Settings are written only when --reset or an index is given; otherwise the command only prints
  // the current indices.
  if (o.reset || o.transparent || o.foreground || o.background) {
    // --reset excludes the three index options, so with it the value_or lines keep the defaults.
    // Without it, an index that is not given stays as it is: --foreground 5 alone changes only the
    // foreground.
    kv::ColourIndices next = o.reset ? kv::ColourIndices{} : table.indices();
    next.transparent = o.transparent.value_or(next.transparent);
    next.foreground = o.foreground.value_or(next.foreground);
    next.background = o.background.value_or(next.background);
    // The table is updated before printing, so the lines below show the new colours, and
    // saveSettings records them in the ini.
    table.setIndices(next);
    table.saveSettings(ini);
  }
  const kv::ColourIndices& i = table.indices();
  std::cout << fmt::format("Transparent {:>3}  #{}\n", i.transparent, kv::PaletteLine(table.transparentColour()));
  std::cout << fmt::format("Foreground  {:>3}  #{}\n", i.foreground, kv::PaletteLine(table.foregroundColour()));
  std::cout << fmt::format("Background  {:>3}  #{}\n", i.background, kv::PaletteLine(table.backgroundColour()));
  ctx.status(fmt::format("Transparent {}  Foreground {}  Background {}", i.transparent, i.foreground, i.background));
}

}  // namespace

void RegisterColorCommands(CLI::App& app, Context& ctx) {
  auto opts = std::make_shared<ColorOptions>();
  auto* colors = app.add_subcommand("colors", "Colour table: palette files and colour indices");
  colors->require_subcommand(1);

  auto* def = colors->add_subcommand("default", "Write the default colour table as a palette file");
  def->add_option("-o,--output", opts->output, "Palette file to write (.pal)")->required();
  def->callback([&ctx, opts] { RunDefault(ctx, opts->output); });

  auto* upload =
      colors->add_subcommand("upload", "Write the seven carried palettes into pal/ of the application folder");
  upload->callback([&ctx] { RunUpload(ctx); });

  auto* indices = colors->add_subcommand("indices", "Show, set or reset the three colour indices in kv.ini");
  // Indices run from 0 to kColourCount - 1; CLI11 rejects any other value before the callback
  // runs.
  const auto range = CLI::Range(0, kv::kColourCount - 1);
  auto* t = indices->add_option("--transparent", opts->transparent, "Index of transparent glyph pixels")->check(range);
  auto* f = indices->add_option("--foreground", opts->foreground, "Index of foreground glyph pixels")->check(range);
  auto* b = indices->add_option("--background", opts->background, "Index of background glyph pixels")->check(range);
  indices->add_flag("--reset", opts->reset, "Set 13, 16, 15 again")->excludes(t, f, b);
  indices->callback([&ctx, opts] { RunIndices(ctx, *opts); });
}

}  // namespace kvcli
