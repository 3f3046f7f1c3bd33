#pragma once

// The settings of the bitmaps resource: the header values of bitmaps.bin
// that its compile step needs again (section "BITMAPS") and the frame values
// (section "FRAMES"), in the forms the settings file keeps them.

#include <cstdint>
#include <vector>

#include "core/common/ini_file.h"

namespace kv {

namespace bitmaps_ini {
inline constexpr const char* kSection = "BITMAPS";
inline constexpr const char* kFileConst = "FileConst";
inline constexpr const char* kLengthHeaderFile = "LengthHeaderFile";
inline constexpr const char* kLengthHeaderPict = "LengthHeaderPict";
inline constexpr const char* kCountGroup = "CountGroup";
inline constexpr const char* kCountPicture = "CountPicture";
inline constexpr const char* kFormatBitmaps = "FormatBitmaps";
inline constexpr const char* kFlagsPict = "FlagsPict";
inline constexpr const char* kPixelPict = "PixelPict";
inline constexpr const char* kFormatPict = "FormatPict";
inline constexpr const char* kTrColPict = "TrColPict";

inline constexpr const char* kFramesSection = "FRAMES";
inline constexpr const char* kFrameKeyPrefix = "fr";  // "fr0", "fr1", ...
}  // namespace bitmaps_ini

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
// Reads the section; a missing key takes its default.
BitmapsSettings ReadBitmapsSettings(const IniFile& ini);
// Writes every key of the section in one write of the file.
void WriteBitmapsSettings(IniFile& ini, const BitmapsSettings& s);

// Frame values (section "FRAMES", keys "fr0", "fr1", ...): the section is
// erased and rewritten whole; reading stops at the first missing key.
std::vector<uint32_t> ReadFrames(const IniFile& ini);
void WriteFrames(IniFile& ini, const std::vector<uint32_t>& frames);

}  // namespace kv
