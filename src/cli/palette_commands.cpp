// palette search, read, render, filter, clean: palettes of the main code
// section, found by a colour they hold and tried out on a picture.
#include <fmt/format.h>

#include <iostream>
#include <optional>

#include "context.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "core/common/mapped_file.h"
#include "hex_option.h"
#include "core/picture/picture_file.h"
#include "resources/colour/palette_search.h"

namespace kvcli {

namespace {

// One set of fields for all five palette subcommands. step is 1 unless --step gives 2, and pixel
// defaults to the top-left pixel.
struct PaletteOptions {
  std::string pri;
  std::string colour;
  std::optional<uint64_t> start;
  int step = 1;
  std::string picture;
  std::string pixel = "0,0";
  uint32_t filterColour = 0;
};

// "X,Y": two decimal numbers of up to 9 digits.
std::optional<std::pair<uint32_t, uint32_t>> ParsePixel(std::string_view text) {
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto number = [](std::string_view d) -> std::optional<uint32_t> {
    if (d.empty() || d.size() > 9 || !std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    return uint32_t(std::stoul(std::string(d)));
  };
  const auto x = number(text.substr(0, comma)), y = number(text.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return std::make_pair(*x, *y);
}

// The Palette/ working folder of the application folder, built again on each call.
kv::PaletteWorkFolder Work(const Context& ctx) { return kv::PaletteWorkFolder(ctx.folders().appDir); }

// Searches the mapped Pri.bin for the colour bytes, starting at --start and moving by the given
// step. Each address found is printed as 8 hex digits.
void RunSearch(const Context& ctx, const PaletteOptions& o) {
  const std::vector<uint8_t> pattern = kv::ParseColourPattern(o.colour);
  const kv::ReadOnlyFile pri(kv::PathFromUtf8(o.pri));
  auto progress = ctx.progress();
  std::string lines;
  const uint64_t count = kv::SearchPaletteAddresses(
      pri.bytes(), pattern, o.start.value_or(0), uint64_t(o.step), Work(ctx),
      [&lines](uint64_t at) {
        lines += kv::HexDigits(at, 8) + "\n";
        // Addresses are gathered and written in chunks of about 4 KB rather than one write each.
        // Whatever is left is printed with the summary.
        if (lines.size() >= 4096) {
          std::cout << lines;
          lines.clear();
        }
      },
      *progress);
  progress.reset();
  std::cout << lines << fmt::format("{} addresses in {}\n", count, kv::PathToUtf8(Work(ctx).addressFile()));
  ctx.status(kv::kAddressesFound);
}

void RunRead(const Context& ctx, const PaletteOptions& o) {
  auto progress = ctx.progress();
  // count is the number of addresses. Each address gives kColourCount palettes, so 3 addresses
  // report 3 × kColourCount.
  const size_t count = kv::ReadPalettes(kv::PathFromUtf8(o.pri), Work(ctx), *progress);
  progress.reset();
  std::cout << fmt::format("{} addresses, {} palettes in {}\n", count, count * kv::kColourCount,
                           kv::PathToUtf8(Work(ctx).paletteFile()));
  ctx.status(kv::kPalettesSaved);
}

void RunRender(const Context& ctx, const PaletteOptions& o) {
  // The validator has already accepted the pixel, so the 0,0 fallback is not reached from the
  // command line.
  const auto [x, y] = ParsePixel(o.pixel).value_or(std::make_pair(0u, 0u));
  const kv::Picture picture = kv::ReadIndexedPicture(kv::PathFromUtf8(o.picture));
  auto progress = ctx.progress();
  const kv::RenderResult r = kv::CreateBitmaps(picture, x, y, Work(ctx), *progress);
  progress.reset();
  // A count of zero means palette.plt held no palette lines, so render is refused until read has
  // run.
  if (r.count == 0) {
    throw kv::Error(kv::ErrorKind::NotFound, "File \"palette.plt\" is not found !",
                    "No palette lines in " + kv::PathToUtf8(Work(ctx).paletteFile()) + "; run palette read first");
  }
  std::cout << fmt::format("{} renders in {}; pixel {},{} has index {}\n", r.count,
                           kv::PathToUtf8(Work(ctx).bmpFolder()), x, y, r.pixelIndex);
  ctx.status(kv::kBitmapsCreated);
}

// Needs the renders of an earlier render run. It keeps the renders whose colour at the remembered
// pixel index is --color and prints their paths.
void RunFilter(const Context& ctx, const PaletteOptions& o) {
  const kv::PaletteWorkFolder work = Work(ctx);
  if (kv::ListRenders(work).empty()) {
    throw kv::Error(kv::ErrorKind::NotFound, "Bitmaps not found !", "No renders in " + kv::PathToUtf8(work.bmpFolder()) +
                                               "; run palette render first");
  }
  const uint8_t pixel = kv::ReadRememberedPixel(work);
  auto progress = ctx.progress();
  const std::vector<size_t> kept = kv::FilterRenders(work, pixel, o.filterColour, *progress);
  progress.reset();
  for (size_t n : kept) std::cout << kv::PathToUtf8(work.render(n)) << "\n";
  std::cout << fmt::format("{} renders show {} at index {}\n", kept.size(), kv::HexDigits(o.filterColour, 6), pixel);
  ctx.status(kv::kFilterDone);
}

void RunClean(const Context& ctx) {
  kv::DeleteRenderFolders(Work(ctx));
  ctx.status(kv::kDirsDeleted);
}

// Hexadecimal digits with an optional 0x; their number is checked by the search.
CLI::Validator HexDigitsOnly() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        std::string_view d = text;
        if (d.size() >= 2 && d[0] == '0' && (d[1] == 'x' || d[1] == 'X')) d.remove_prefix(2);
        const bool ok = !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return kv::HexDigitValue(c) >= 0; });
        return ok ? std::string() : "\"" + text + "\" is not hexadecimal (digits 0-9, A-F, optionally after 0x)";
      },
      "HEX");
}

CLI::Validator PixelPosition() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        return ParsePixel(text) ? std::string() : "\"" + text + "\" is not X,Y (two numbers from 0)";
      },
      "X,Y");
}

}  // namespace

// The subcommands form a sequence. search writes address.txt, and read turns it into palette.plt.
// render draws the picture with each palette into _Pal and _Bmp, filter drops renders, and clean
// deletes those folders.
void RegisterPaletteCommands(CLI::App& app, Context& ctx) {
  auto o = std::make_shared<PaletteOptions>();
  auto* pal = app.add_subcommand("palette", "Find palettes in Pri.bin by a colour and try them on a picture "
                                            "(working folder Palette/ of the application folder)");
  pal->require_subcommand(1);

  auto* search = pal->add_subcommand("search", "Every place of a colour's bytes into address.txt");
  search->add_option("PRI_FILE", o->pri, "The main code section, Pri.bin")->required();
  search->add_option("--color", o->colour, "Bytes searched: 6 to 12 hexadecimal digits, two per byte")
      ->required()
      ->check(HexDigitsOnly());
  AddHexOption(search, "--start", o->start, "First offset searched (default 0)");
  search->add_option("--step", o->step, "Distance between searched offsets")->check(CLI::IsMember({1, 2}));
  search->callback([&ctx, o] { RunSearch(ctx, *o); });

  auto* read = pal->add_subcommand("read", "The 256 candidate palettes of every address of address.txt into palette.plt");
  read->add_option("PRI_FILE", o->pri, "The main code section the addresses were found in")->required();
  read->callback([&ctx, o] { RunRead(ctx, *o); });

  auto* render = pal->add_subcommand("render", "An 8-bit picture rendered with every palette: _Pal and _Bmp");
  render->add_option("PICTURE", o->picture, "8-bit picture with a palette (BMP or PNG)")->required();
  // Picks the pixel whose palette index render reports and filter later compares.
  render->add_option("--pixel", o->pixel, "Pixel whose palette index the filter looks at (default 0,0, top left)")
      ->check(PixelPosition());
  render->callback([&ctx, o] { RunRender(ctx, *o); });

  auto* filter = pal->add_subcommand("filter", "Delete the renders whose colour at the remembered pixel differs");
  // The maximum 0xFFFFFF limits the colour to 24 bits, RRGGBB.
  AddHexOption(filter, "--color", o->filterColour, "Colour RRGGBB the renders must show", 0xFFFFFF)->required();
  filter->callback([&ctx, o] { RunFilter(ctx, *o); });

  auto* clean = pal->add_subcommand("clean", "Delete _Pal and _Bmp");
  clean->callback([&ctx] { RunClean(ctx); });
}

}  // namespace kvcli
