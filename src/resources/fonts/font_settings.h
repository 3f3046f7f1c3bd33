#pragma once

// The settings of the fonts resource: the layout of fonts.bin that its
// compile step needs again (section "FONTS") and one section per font
// directory, named by its 1-based number as four hex digits ("0001").

#include <cstdint>
#include <string>
#include <vector>

#include "core/common/ini_file.h"
#include "resources/fonts/font_format.h"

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

// Refusal of a font layout in the settings that Compile cannot use.
inline constexpr const char* kFontSettingsError = "Font settings ERROR !";

// The section name of directory `index` (0-based): "0001" for the first.
std::string FontDirSection(size_t index);

// One font directory as the settings hold it.
struct FontDirSettings {
  std::string DirName;  // the name as text (FontNameText)
  int64_t Height = 0;
  int64_t StartFontPage = 0;
  int64_t EndFontPage = 65535;
  int64_t FontPages = 0;            // EndFontPage - StartFontPage + 1; never read back
  uint32_t StartCodePage = 0x0000;  // 4 hex digits
  uint32_t EndCodePage = 0xFFFF;    // 4 hex digits

  bool operator==(const FontDirSettings&) const = default;
};

// The fonts resource layout and its directories.
struct FontsSettings {
  uint32_t LengthHdrFPage = 0x0018;  // 4 hex digits
  int64_t CountFontPages = 0;        // decimal
  uint32_t LengthHdrDirs = 0x0030;   // 4 hex digits
  std::vector<FontDirSettings> dirs;  // FontDirs = dirs.size()

  bool operator==(const FontsSettings&) const = default;
};

// What the settings record of loaded tables holds.
FontsSettings FontSettingsOf(const FontTables& tables);

// Reads the layout and as many directory sections as FontDirs names (at
// most 0xFFFF: directory numbers are four hex digits); missing keys take
// their defaults.
FontsSettings ReadFontsSettings(const IniFile& ini);

// Writes the layout in one write of the file: first erases the directory
// sections from "0001" upwards for as long as the next one exists, and the
// section "FONTS"; then writes the four "FONTS" keys and the seven keys of
// every directory, in that order.
void WriteFontsSettings(IniFile& ini, const FontsSettings& s);

// WriteFontsSettings of what the loaded tables hold: after loading fonts.bin
// and after UnPack.
void SaveFontIni(IniFile& ini, const FontTables& tables);

// Reads the four "FONTS" keys as Compile needs them: LengthHdrFP (hex,
// default 0018), FontPages (decimal, default 0000), LenNameDir (hex,
// default 0030) and FontDirs (integer, default 0). Refuses with
// kFontSettingsError a value that is not a number from 0 to 65535.
void ReadFontIni(const IniDocument& doc, TFontHeader& header, TFontStruc& counts,
                 const std::string& section = fonts_ini::kSection);

// Reads one directory section into `dir`: the name (its first 38
// characters, each the low byte of its code), Height, StartFontPage,
// EndFontPage (decimal) and StartCodePage, EndCodePage (hex), each missing
// key taking its default. Refuses as ReadFontIni does.
void ReadDirsIni(const IniDocument& doc, TFontDir& dir, const std::string& section);

}  // namespace kv
