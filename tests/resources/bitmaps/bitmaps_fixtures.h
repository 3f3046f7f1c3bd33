#pragma once

// Fixtures of the bitmaps tests: a small bitmaps.bin built byte by byte, the
// pictures of made files, and a work folder with kv.ini, Rom/ and Bitmaps/.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/common/ini_file.h"
#include "core/picture/picture.h"
#include "resources/bitmaps/bitmaps_compile.h"
#include "resources/bitmaps/bitmaps_sample.h"
#include "resources/bitmaps/bitmaps_unpack.h"
#include "resources/colour/colour_table.h"
#include "support/image_builder.h"

namespace kvtest {

// Little-endian bytes appended in order.
struct LeBytes {
  Bytes b;
  LeBytes& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  LeBytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
  LeBytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
  LeBytes& zeros(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
  LeBytes& raw(const Bytes& bytes) {
    b.insert(b.end(), bytes.begin(), bytes.end());
    return *this;
  }
};

// Offsets of the fields that the refusal tests change in HandBuiltBitmaps().
namespace hand {
inline constexpr size_t kCountGroup = 8;
inline constexpr size_t kCountPicture = 10;
inline constexpr size_t kEntry1Offset = 32;         // OffsetPictFile of picture 1
inline constexpr size_t kEntry1Length = 36;         // LengthPictFile of picture 1
inline constexpr size_t kPicture1 = 64;             // picture 1's header
inline constexpr size_t kPicture1Flags = kPicture1;
inline constexpr size_t kPicture1Width = kPicture1 + 2;
inline constexpr size_t kPicture1Data = kPicture1 + 12;  // LengthDataPic
inline constexpr size_t kPicture2 = 82;
inline constexpr size_t kNumFrames = kPicture2 + 16;
inline constexpr size_t kFrame = kPicture2 + 24;
inline constexpr size_t kFrameWidth = kFrame + 4;
inline constexpr size_t kLengthFrame = kFrame + 32;
}  // namespace hand

// One group of two pictures under the run-pair constant 0x02002345:
// a single 8-bit 2 x 1 picture of index 5, and a multi-frame 16-bit 2 x 1
// picture of one frame of opaque white (AYUV 0xFF88).
inline Bytes HandBuiltBitmaps() {
  LeBytes f;
  f.u32(0x02002345).u16(32).u16(16).u16(1).u16(2).u8(0x00).zeros(19);  // TBitmapHeader
  f.u32(64).u32(16 + 2).zeros(8);                                      // entry 1: offset, length
  f.u32(82).u32(16 + 8 + 36 + 4).zeros(8);                             // entry 2
  f.u8(0x01).u8(8).u16(2).u16(1).u16(0x07).u32(0).u32(2);              // picture 1: single, 8-bit, 2 x 1, data 2
  f.u8(0x01).u8(5);                                                    // [1, 5]: two pixels of index 5
  f.u8(0x85).u8(16).u16(2).u16(1).u16(0).u32(0).u32(8 + 36 + 4);       // picture 2: multi, 16-bit
  f.u32(1).u32(0);                                                     // TMultiPicture: one frame
  f.u32(0).u32(2).u32(1).u32(0).u32(0).u32(0x55).u32(0).u32(0).u32(4); // TFramePicture, DW_3 0x55
  f.u8(0x01).u8(0).u16(0xFF88);                                        // [count 1, white]: two pixels
  return f.b;
}

// Pictures of made files.
inline kv::Picture IndexedOf(uint32_t width, uint32_t height, Bytes indices) {
  kv::Picture p = kv::MakeIndexedPicture(width, height, {0xFF000000});
  p.indices = std::move(indices);
  return p;
}
inline kv::Picture ArgbOf(uint32_t width, uint32_t height, std::vector<uint32_t> colours) {
  kv::Picture p = kv::MakeArgbPicture(width, height);
  p.pixels = std::move(colours);
  return p;
}
inline kv::BitmapSource SingleOf(kv::Picture picture, uint8_t flags = 0x01, uint16_t format = 0x07) {
  kv::BitmapSource s;
  s.FlagsPict = flags;
  s.PixelPict = picture.isIndexed() ? 8 : 16;
  s.FormatPict = format;
  s.frames.push_back(std::move(picture));
  return s;
}
inline kv::BitmapSource MultiOf(std::vector<kv::Picture> frames, std::vector<uint32_t> values, uint8_t flags = 0x85) {
  kv::BitmapSource s;
  s.FlagsPict = flags;
  s.PixelPict = frames.empty() || !frames.front().isIndexed() ? 16 : 8;
  s.frames = std::move(frames);
  s.frameValues = std::move(values);
  return s;
}
inline kv::TBitmapHeader HeaderOf(uint32_t constant, uint16_t groups, uint16_t pictures, uint8_t format = 0) {
  kv::TBitmapHeader h;
  h.BmpFileConst = constant;
  h.LenghtHdrBmp = 32;
  h.LengthHdrPict = 16;
  h.CountGroup = groups;
  h.CountPicture = pictures;
  h.FormatBitmap = format;
  return h;
}

// A work folder: kv.ini, Rom/ (with bitmaps.bin) and Bitmaps/.
class BitmapsWorkTest : public TempDirTest {
 protected:
  fs::path rom() const { return dir / "Rom"; }
  fs::path bitmaps() const { return dir / "Bitmaps"; }
  fs::path tree(kv::PictureFormat format) const { return bitmaps() / std::string(kv::PictureFolderName(format)); }
  kv::IniFile ini() const { return kv::IniFile(dir / "kv.ini"); }
  fs::path bin() const { return rom() / "bitmaps.bin"; }
  fs::path mod() const { return rom() / "bitmaps.mod"; }
  void put(const Bytes& bytes) const { WriteFile(bin(), bytes); }

  kv::BitmapsUnpackResult unpack(kv::PictureFormat format = kv::PictureFormat::Bmp) {
    kv::NoProgress progress;
    kv::IniFile settings = ini();
    return kv::UnpackBitmaps(bin(), bitmaps(), format, kv::DefaultColours(), settings, progress);
  }
  kv::BitmapsCompileResult compile(kv::PictureFormat format = kv::PictureFormat::Bmp, fs::path folder = {}) {
    kv::BitmapsCompileRequest r;
    r.folder = folder.empty() ? tree(format) : folder;
    r.bitmapsFolder = bitmaps();
    r.romFolder = rom();
    r.format = format;
    r.colours = kv::DefaultColours();
    kv::NoProgress progress;
    return kv::CompileBitmaps(r, ini(), progress);
  }
  // Forgets what unpack wrote, so that compile encodes every picture.
  void forgetOrigin() {
    kv::IniFile settings = ini();
    settings.eraseSection(kv::bitmaps_ini::kOriginSection);
  }
};

}  // namespace kvtest
