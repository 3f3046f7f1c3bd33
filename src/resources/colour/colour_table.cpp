/*
 * Holds the program's colour table: the default 256 entries built at compile time, the three
 * indices read from and written to section "COLOR" of the settings file, and the conversion of
 * entries to BMP colour-table bytes. LoadColourTable takes the entries first, from a palette file
 * or the defaults, and then the indices. Each index falls back to its own default when the stored
 * value is unusable.
 */
#include "resources/colour/colour_table.h"

#include <stdexcept>
#include <string>

#include "resources/colour/palette_file.h"

namespace kv {

namespace {

// Entries 16..231 form the cube with red changing fastest, then green, then blue. For example, j =
// 215 gives 0x33 * 5 in each channel, so entry 231 is 0xFFFFFF.
constexpr ColourEntries MakeDefaultColours() {
  ColourEntries t{};
  constexpr uint32_t kNamed[16] = {0x050403, 0xFD0026, 0x00BF00, 0xBFBF00, 0x0071A7, 0xBF00BF, 0x00BFBF, 0xC0C0C0,
                                   0x808080, 0xFF0000, 0x00FF00, 0xFFDA00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  constexpr uint32_t kExtras[8] = {0x000000, 0x000000, 0x000000, 0x000000, 0x9FD100, 0xC0C0C0, 0xCC0000, 0xF26622};
  for (int i = 0; i < 16; ++i) t[size_t(i)] = kNamed[i];
  for (int j = 0; j < 216; ++j) {
    const uint32_t r = 0x33u * uint32_t(j % 6), g = 0x33u * uint32_t(j / 6 % 6), b = 0x33u * uint32_t(j / 36);
    t[size_t(16 + j)] = r << 16 | g << 8 | b;
  }
  // The greys run from 0x000000 at index 232 up to 0x111111 * 15 = 0xFFFFFF at index 247.
  for (int k = 0; k < 16; ++k) t[size_t(232 + k)] = 0x111111u * uint32_t(k);
  for (int k = 0; k < 8; ++k) t[size_t(248 + k)] = kExtras[k];
  return t;
}

constexpr ColourEntries kDefaultColours = MakeDefaultColours();
// Checks the layout at compile time, including index 13, the default transparent index.
static_assert(kDefaultColours[13] == 0xFF00FF && kDefaultColours[231] == 0xFFFFFF && kDefaultColours[247] == 0xFFFFFF);

bool IsIndex(int i) { return i >= 0 && i < kColourCount; }

int ReadIndex(const IniDocument& doc, const char* key, int def) {
  // The value is checked as a long long before it is narrowed, so 256, -1 or 4294967309 each give
  // the default rather than a wrapped index.
  const long long v = doc.getInt(colour_ini::kSection, key, def);
  return v >= 0 && v < kColourCount ? int(v) : def;
}

}  // namespace

const ColourEntries& DefaultColours() { return kDefaultColours; }

ColourIndices ReadColorSettings(const IniFile& ini) {
  const ColourIndices def;
  const IniDocument doc = ini.load();
  return {ReadIndex(doc, colour_ini::kTransparent, def.transparent), ReadIndex(doc, colour_ini::kForeground, def.foreground),
          ReadIndex(doc, colour_ini::kBackground, def.background)};
}

void SaveColorSettings(IniFile& ini, const ColourIndices& indices) {
  ini.writeSection(colour_ini::kSection, {{colour_ini::kTransparent, std::to_string(indices.transparent)},
                                 {colour_ini::kForeground, std::to_string(indices.foreground)},
                                 {colour_ini::kBackground, std::to_string(indices.background)}});
}

std::array<uint8_t, 4 * kColourCount> BmpPaletteBytes(const ColourEntries& entries) {
  std::array<uint8_t, 4 * kColourCount> out{};
  for (size_t i = 0; i < entries.size(); ++i) {
    // Written as blue, green, red: 0xFD0026 gives the bytes 26 00 FD 00, and the zero-initialised
    // fourth byte is never written.
    out[4 * i] = uint8_t(entries[i]);
    out[4 * i + 1] = uint8_t(entries[i] >> 8);
    out[4 * i + 2] = uint8_t(entries[i] >> 16);
    // The fourth byte of a BMP colour is reserved and must stay 0, also for
    // an imported entry with bits above 0xFFFFFF.
  }
  return out;
}

ColourTable::ColourTable() : entries_(kDefaultColours) {}

void ColourTable::setIndices(const ColourIndices& indices) {
  // All three indices are checked before any is stored, so a refused call leaves the old indices
  // in place.
  if (!IsIndex(indices.transparent) || !IsIndex(indices.foreground) || !IsIndex(indices.background)) {
    throw std::out_of_range("colour index outside 0..255");
  }
  indices_ = indices;
}

void ColourTable::reset() {
  entries_ = kDefaultColours;
  indices_ = ColourIndices{};
}

ColourTable LoadColourTable(const std::filesystem::path& paletteFile, const IniFile& ini) {
  ColourTable table;
  if (!paletteFile.empty()) table.setAll(ImportPalette(paletteFile));
  table.readSettings(ini);
  return table;
}

}  // namespace kv
