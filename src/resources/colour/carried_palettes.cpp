#include "resources/colour/carried_palettes.h"

#include <initializer_list>

#include "core/common/file_io.h"
#include "core/common/output_folder.h"
#include "resources/colour/palette_file.h"

namespace kv {

namespace {

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }
constexpr uint32_t Grey(uint32_t v) { return Rgb(v, v, v); }

// Greys from white downwards: FF, then FC, FA, F8, ... 00 at k = 127.
constexpr uint32_t DownRamp(int k) { return k == 0 ? Grey(0xFF) : Grey(uint32_t(0xFE - 2 * k)); }

// Eight hues (red, orange, yellow, green, cyan, blue, violet, magenta), each
// in 16 shades from dark to full, for k = 0..127.
constexpr uint32_t HueShade(int k) {
  constexpr uint32_t kHues[8][3] = {{255, 0, 0},   {255, 128, 0}, {255, 255, 0}, {0, 255, 0},
                                    {0, 255, 255}, {0, 0, 255},   {128, 0, 255}, {255, 0, 255}};
  const auto& h = kHues[k / 16];
  const uint32_t s = uint32_t(k % 16) + 1;
  return Rgb(h[0] * s / 16, h[1] * s / 16, h[2] * s / 16);
}

// The 6 x 6 x 6 cube in steps of 0x33, red fastest, for j = 0..215.
constexpr uint32_t Cube(int j) {
  return Rgb(0x33u * uint32_t(j % 6), 0x33u * uint32_t(j / 6 % 6), 0x33u * uint32_t(j / 36));
}

// 36 even greys from black to white, for k = 0..35.
constexpr uint32_t Greys36(int k) { return Grey((uint32_t(k) * 255 + 17) / 35); }

// 24 dark-to-light greys that leave out black and white, for k = 0..23.
constexpr uint32_t Greys24(int k) { return Grey(0x08 + 10 * uint32_t(k)); }

// The given first colours, then fill(i) for the remaining indices i.
template <typename Fill>
constexpr ColourEntries Make(std::initializer_list<uint32_t> first, Fill fill) {
  ColourEntries t{};
  int i = 0;
  for (uint32_t c : first) t[size_t(i++)] = c;
  for (; i < kColourCount; ++i) t[size_t(i)] = fill(i);
  return t;
}

// After four given colours: the cube, then 36 greys.
constexpr uint32_t CubeThenGreys(int i) { return i < 220 ? Cube(i - 4) : Greys36(i - 220); }

constexpr ColourEntries kAxs = Make({}, [](int i) { return i < 128 ? DownRamp(i) : HueShade(i - 128); });
constexpr ColourEntries kDab = Make({0xFF00FF}, [](int i) { return kAxs[size_t(i - 1)]; });
constexpr ColourEntries kJove = Make({0xDDDDDD, 0xE7E7E7, 0xF0F000, 0xF0F0F0}, CubeThenGreys);
constexpr ColourEntries kQ2n = Make({0x008000, 0x808000, 0x000080, 0x800080, 0x800000, 0x008080, 0xC0C0C0, 0x808080,
                                     0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF, 0x000000},
                                    [](int i) { return i < 232 ? Cube(i - 16) : Greys24(i - 232); });
constexpr ColourEntries kVico = Make({0x99CBFD, 0x49453C, 0xFFFFFF, 0x000000}, CubeThenGreys);
constexpr ColourEntries kVosonic = Make({0x999999, 0xFFFFFF, 0x000000, 0xFFFF00}, CubeThenGreys);

static_assert(kAxs[3] == 0xF8F8F8 && kAxs[127] == 0 && kDab[4] == 0xF8F8F8 && kJove[255] == 0xFFFFFF);

}  // namespace

const std::array<CarriedPalette, kCarriedPaletteCount>& CarriedPalettes() {
  static const std::array<CarriedPalette, kCarriedPaletteCount> palettes = {{
      {"aXs.pal", kAxs},
      {"DAB201_G.pal", kDab},
      {"jove.pal", kJove},
      {"Q2N.pal", kQ2n},
      {"std.pal", DefaultColours()},
      {"vicoTF2.pal", kVico},
      {"vosonic747.pal", kVosonic},
  }};
  return palettes;
}

std::vector<std::filesystem::path> UploadPalettes(const std::filesystem::path& folder) {
  const OutputFolder app(folder);
  std::vector<std::filesystem::path> written;
  for (const CarriedPalette& p : CarriedPalettes()) written.push_back(app.below(std::filesystem::path("pal") / p.fileName));
  app.createFoldersFor(written.front());
  for (size_t i = 0; i < written.size(); ++i) ExportPalette(written[i], CarriedPalettes()[i].colours);
  return written;
}

}  // namespace kv
