#pragma once

// The colour table: 256 colours 0x00RRGGBB that serve as the palette of every
// 8-bit picture the program writes, and the three indices into it that font
// unpacking gives to transparent, foreground and background pixels.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "core/common/ini_file.h"

namespace kv {

inline constexpr int kColourCount = 256;

// The settings section of the three colour indices.
namespace colour_ini {
inline constexpr const char* kSection = "COLOR";
inline constexpr const char* kTransparent = "Transparent";
inline constexpr const char* kForeground = "Foreground";
inline constexpr const char* kBackground = "Background";
}  // namespace colour_ini

// 256 colours, red in bits 16..23, green in 8..15, blue in 0..7. An imported
// palette may leave bits in 24..31; they are kept as read.
using ColourEntries = std::array<uint32_t, kColourCount>;

// The table every start of the program begins with: 16 named colours, a
// 6 x 6 x 6 cube in steps of 0x33, 16 greys in steps of 0x11 and 8 extras.
const ColourEntries& DefaultColours();

// The three indices into the table, each 0..255.
struct ColourIndices {
  int transparent = 13;
  int foreground = 16;
  int background = 15;

  bool operator==(const ColourIndices&) const = default;
};

// Reads "Transparent", "Foreground" and "Background" of section "COLOR" as
// decimal integers. A missing key, or a value that is not an index 0..255,
// takes that key's default (13, 16, 15).
ColourIndices ReadColorSettings(const IniFile& ini);
// Writes the three keys as decimal integers, in one write of the file.
void SaveColorSettings(IniFile& ini, const ColourIndices& indices);

// Bytes of a BMP colour table (256 x blue, green, red, 0) for `entries`.
std::array<uint8_t, 4 * kColourCount> BmpPaletteBytes(const ColourEntries& entries);

// The program's one colour table with its indices. It lives in memory only:
// the entries start as DefaultColours() and are never written to the settings
// file; the indices are read from and saved to it by the caller.
class ColourTable {
 public:
  ColourTable();

  // Entry `i`; throws std::out_of_range outside 0..255.
  uint32_t entry(int i) const { return entries_.at(size_t(i)); }
  const ColourEntries& entries() const { return entries_; }
  // Replaces all 256 entries at once.
  void setAll(const ColourEntries& entries) { entries_ = entries; }

  const ColourIndices& indices() const { return indices_; }
  // Refuses (std::out_of_range) any index outside 0..255 and then changes nothing.
  void setIndices(const ColourIndices& indices);

  // The colours the three indices name.
  uint32_t transparentColour() const { return entries_[size_t(indices_.transparent)]; }
  uint32_t foregroundColour() const { return entries_[size_t(indices_.foreground)]; }
  uint32_t backgroundColour() const { return entries_[size_t(indices_.background)]; }

  // Default entries and default indices (13, 16, 15).
  void reset();

  void readSettings(const IniFile& ini) { indices_ = ReadColorSettings(ini); }
  void saveSettings(IniFile& ini) const { SaveColorSettings(ini, indices_); }

  std::array<uint8_t, 4 * kColourCount> bmpPalette() const { return BmpPaletteBytes(entries_); }

 private:
  ColourEntries entries_;
  ColourIndices indices_;
};

// The table for one run of a command: the default entries, or those of
// `paletteFile` when it is not empty (ImportPalette's refusals apply), and
// the indices from the settings file.
ColourTable LoadColourTable(const std::filesystem::path& paletteFile, const IniFile& ini);

}  // namespace kv
