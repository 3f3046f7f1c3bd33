#pragma once

// The settings of the bitmaps resource: the header values of bitmaps.bin
// that its compile step needs again (section "BITMAPS"), the frame values
// (section "FRAMES"), each picture's own attributes (section
// "BITMAPS_PICTURES") and what unpack wrote (section "BITMAPS_ORIGIN"), in
// the forms the settings file keeps them.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/common/ini_file.h"
#include "core/common/working_state.h"
#include "core/picture/picture.h"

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

inline constexpr const char* kPicturesSection = "BITMAPS_PICTURES";
inline constexpr const char* kOriginSection = "BITMAPS_ORIGIN";
inline constexpr const char* kOriginFormat = "Format";
inline constexpr const char* kOriginFile = "File";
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

// What unpack wrote for a picture.
enum class PictureStore : uint8_t {
  File,    // one picture file, 007.bmp
  Frames,  // a folder of frame files, 007/_000.bmp ...
  None,    // nothing: a kind or depth without pixels to show, or no pixels
};

// One picture's own attributes and what unpack wrote for it, so that compile
// gives each picture its own kind and depth, and rebuilds pictures that have
// no file. Kept under "BITMAPS_PICTURES" as "g.p" (group and picture number
// from 1) = "0x81 0x08 0x0007 0x00000000 32x24 file", with "frames N" (frame
// files written) or "none L" (LengthDataPic) in place of "file".
struct PictureRecord {
  uint8_t FlagsPict = 0;
  uint8_t PixelPict = 0;
  uint16_t FormatPict = 0;
  uint32_t TranspColPict = 0;
  uint16_t WidthPict = 0;
  uint16_t HeigthPict = 0;
  PictureStore store = PictureStore::None;
  uint32_t frames = 0;      // frame files written (store Frames)
  uint32_t dataLength = 0;  // LengthDataPic (store None)

  bool operator==(const PictureRecord&) const = default;
};

// "g.p" and "g.p.f" (frame f from 0).
std::string PictureKey(int group, int number);
std::string FrameKey(int group, int number, uint32_t frame);

std::string PictureRecordText(const PictureRecord& r);
std::optional<PictureRecord> ParsePictureRecord(const std::string& text);

// Writes the records, in table order, replacing the whole section.
void WritePictureRecords(IniFile& ini, const std::vector<PictureRecord>& records, int countPicture);
// The records of `count` pictures in table order; nothing when the section
// is absent. A section that lacks a picture or holds a value that does not
// parse is refused with Error(kBitmapsSettingsError) naming the key.
std::optional<std::vector<PictureRecord>> ReadPictureRecords(const IniFile& ini, int countGroup, int countPicture);

inline constexpr const char* kBitmapsSettingsError = "Settings of bitmaps.bin ERROR !";

// What the last unpack wrote: the picture format of the tree, the digest of
// the bitmaps.bin it read, and the digest of every picture and frame file,
// keyed as PictureKey and FrameKey.
struct UnpackOrigin {
  PictureFormat format = PictureFormat::Bmp;
  FileDigest source;
  std::map<std::string, FileDigest> files;
};
// Replaces the section with `origin`.
void WriteUnpackOrigin(IniFile& ini, const UnpackOrigin& origin);
// Nothing when the section is absent or incomplete (compile then encodes
// every picture afresh).
std::optional<UnpackOrigin> ReadUnpackOrigin(const IniFile& ini);

}  // namespace kv
