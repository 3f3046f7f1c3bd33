#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/common/ini_file.h"

namespace kv {

// Header values of the bitmaps resource that its compile step needs again
// (section "BITMAPS"), in the forms the settings file keeps them.
struct BitmapsSettings {
  uint32_t FileConst = 0;         // "0x" + 8 hex digits
  uint32_t LengthHeaderFile = 0;  // "0x" + 4 hex digits
  uint32_t LengthHeaderPict = 0;  // "0x" + 4 hex digits
  int64_t CountGroup = 1;         // decimal
  int64_t CountPicture = 0;       // decimal
  uint32_t FormatBitmaps = 0;     // "0x" + 2 hex digits
  uint32_t FlagsPict = 0;         // "0x" + 2 hex digits
  uint32_t PixelPict = 0;         // "0x" + 2 hex digits
  uint32_t FormatPict = 0;        // "0x" + 4 hex digits
  uint32_t TrColPict = 0;         // "0x" + 8 hex digits

  bool operator==(const BitmapsSettings&) const = default;
};
BitmapsSettings ReadBitmapsSettings(const IniFile& ini);
void WriteBitmapsSettings(IniFile& ini, const BitmapsSettings& s);

// Frame values (section "FRAMES", keys "fr0", "fr1", ...): the section is
// erased and rewritten whole; reading stops at the first missing key.
std::vector<uint32_t> ReadFrames(const IniFile& ini);
void WriteFrames(IniFile& ini, const std::vector<uint32_t>& frames);

// One font directory, kept in a section named by its 1-based number as
// four hex digits ("0001").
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

// The fonts resource layout (section "FONTS") and its directories.
struct FontsSettings {
  uint32_t LengthHdrFPage = 0x0018;  // 4 hex digits
  int64_t CountFontPages = 0;        // decimal, written with at least 4 digits
  uint32_t LengthHdrDirs = 0x0030;   // 4 hex digits
  std::vector<FontDirSettings> dirs;  // FontDirs = dirs.size()

  bool operator==(const FontsSettings&) const = default;
};
FontsSettings ReadFontsSettings(const IniFile& ini);
void WriteFontsSettings(IniFile& ini, const FontsSettings& s);

}  // namespace kv
