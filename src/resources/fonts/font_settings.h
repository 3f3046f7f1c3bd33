#pragma once

// The settings of the fonts resource: the layout of fonts.bin that its
// compile step needs again (section "FONTS") and one section per font
// directory, named by its 1-based number as four hex digits ("0001").

#include <cstdint>
#include <string>
#include <vector>

#include "core/common/ini_file.h"

namespace kv {

namespace fonts_ini {
inline constexpr const char* kSection = "FONTS";
inline constexpr const char* kLengthHdrFPage = "LengthHdrFPage";
inline constexpr const char* kCountFontPages = "CountFontPages";
inline constexpr const char* kLengthHdrDirs = "LengthHdrDirs";
inline constexpr const char* kFontDirs = "FontDirs";

// Keys of a directory section.
inline constexpr const char* kDirName = "DirName";
inline constexpr const char* kHeight = "Height";
inline constexpr const char* kStartFontPage = "StartFontPage";
inline constexpr const char* kEndFontPage = "EndFontPage";
inline constexpr const char* kFontPages = "FontPages";
inline constexpr const char* kStartCodePage = "StartCodePage";
inline constexpr const char* kEndCodePage = "EndCodePage";
}  // namespace fonts_ini

// The section name of directory `index` (0-based): "0001" for the first.
std::string FontDirSection(size_t index);

// One font directory.
struct FontDirSettings {
  std::string DirName;
  int64_t Height = 0;
  int64_t StartFontPage = 0;
  int64_t EndFontPage = 65535;
  int64_t FontPages = 0;
  uint32_t StartCodePage = 0x0000;  // 4 hex digits
  uint32_t EndCodePage = 0xFFFF;    // 4 hex digits

  bool operator==(const FontDirSettings&) const = default;
};

// The fonts resource layout and its directories.
struct FontsSettings {
  uint32_t LengthHdrFPage = 0x0018;  // 4 hex digits
  int64_t CountFontPages = 0;        // decimal, written with at least 4 digits
  uint32_t LengthHdrDirs = 0x0030;   // 4 hex digits
  std::vector<FontDirSettings> dirs;  // FontDirs = dirs.size()

  bool operator==(const FontsSettings&) const = default;
};
// Reads the layout and as many directory sections as FontDirs names (at
// most 0xFFFF: directory numbers are four hex digits); missing keys take
// their defaults.
FontsSettings ReadFontsSettings(const IniFile& ini);
// Writes the layout and every directory section, each rewritten whole, in
// one write of the file.
void WriteFontsSettings(IniFile& ini, const FontsSettings& s);

}  // namespace kv
