#pragma once

// bitmaps.bin: the pictures of the camera's on-screen menus, in groups of
// equal size. All integers are little-endian.
//
//   offset       size     content
//   0            32       TBitmapHeader
//   32           N * 16   picture table: N = CountGroup * CountPicture
//                         TBitmapData entries, group-major
//   then                  one picture block per entry, at its OffsetPictFile:
//                         a 16-byte TPictureData followed by its data
//
// A single picture's data is its encoded pixels. A multi-frame picture's
// data is a TMultiPicture followed by NumFrames frames, each a 36-byte
// TFramePicture and LengthFrame bytes of encoded pixels.
//
// Encodings, each row by itself (a packet never spans two rows):
// - run-literal (8-bit single pictures of 0x01002345 files): control byte c
//   below 0x80 repeats the next byte c + 1 times; from 0x80 on the next
//   c - 0x7F bytes are pixels;
// - run-pair (other 8-bit pictures and every 8-bit frame): [n, v] repeats
//   v n + 1 times;
// - 16-bit runs: [count (16 bits), pixel (16 bits)] repeats the AYUV pixel
//   (low byte of count) + 1 times.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/common/byte_io.h"

namespace kv {

// The three format constants. The first selects the run-literal encoding
// for 8-bit single pictures, the other two the run-pair encoding.
inline constexpr uint32_t kBitmapsRunLiteral = 0x01002345;
inline constexpr uint32_t kBitmapsRunPairs2 = 0x02002345;
inline constexpr uint32_t kBitmapsRunPairs3 = 0x03002345;
constexpr bool IsBitmapsConstant(uint32_t v) {
  return v == kBitmapsRunLiteral || v == kBitmapsRunPairs2 || v == kBitmapsRunPairs3;
}

// The file's name in the Rom folder, as the Options label shows it; found
// without regard to letter case. Compile writes bitmaps.mod beside it.
inline constexpr const char* kBitmapsFileName = "Bitmaps.bin";
inline constexpr const char* kBitmapsModName = "bitmaps.mod";

// Messages.
inline constexpr const char* kBitmapsError = "File \"bitmaps.bin\" ERROR !";
inline constexpr const char* kBitmapsNotFound = "File \"bitmaps.bin\" not found !";
inline constexpr const char* kBitmapsNotFoundMenu = "File \"bitmaps.bin\" is not found !";

struct TBitmapHeader {
  static constexpr size_t kSize = 32;
  uint32_t BmpFileConst = 0;
  uint16_t LenghtHdrBmp = 0;   // header length; compile's base of offsets
  uint16_t LengthHdrPict = 0;  // length of a table entry and a picture header
  uint16_t CountGroup = 0;
  uint16_t CountPicture = 0;  // pictures in every group
  uint8_t FormatBitmap = 0;   // carried unchanged
  std::array<uint8_t, 19> AlignHeader{};

  template <class IO, class Self>
  static void fields(IO& io, Self& h) {
    io.u32("BmpFileConst", h.BmpFileConst);
    io.u16("LenghtHdrBmp", h.LenghtHdrBmp);
    io.u16("LengthHdrPict", h.LengthHdrPict);
    io.u16("CountGroup", h.CountGroup);
    io.u16("CountPicture", h.CountPicture);
    io.u8("FormatBitmap", h.FormatBitmap);
    io.bytes("AlignHeader", h.AlignHeader);
  }
  static TBitmapHeader read(ByteReader& r) { return ReadRecord<TBitmapHeader>(r); }
  void write(ByteWriter& w) const { WriteRecord(w, *this); }
  uint32_t pictureCount() const { return uint32_t(CountGroup) * CountPicture; }
  bool operator==(const TBitmapHeader&) const = default;
};

struct TBitmapData {
  static constexpr size_t kSize = 16;
  uint32_t OffsetPictFile = 0;
  uint32_t LengthPictFile = 0;  // LengthDataPic + LengthHdrPict
  std::array<uint8_t, 8> AlignPictFile{};

  template <class IO, class Self>
  static void fields(IO& io, Self& d) {
    io.u32("OffsetPictFile", d.OffsetPictFile);
    io.u32("LengthPictFile", d.LengthPictFile);
    io.bytes("AlignPictFile", d.AlignPictFile);
  }
  static TBitmapData read(ByteReader& r) { return ReadRecord<TBitmapData>(r); }
  void write(ByteWriter& w) const { WriteRecord(w, *this); }
  bool operator==(const TBitmapData&) const = default;
};

struct TPictureData {
  static constexpr size_t kSize = 16;
  uint8_t FlagsPict = 0;  // picture kind, see PictureKindOf
  uint8_t PixelPict = 0;  // 8 (colour table index) or 16 (AYUV 4:4:4:4)
  uint16_t WidthPict = 0;
  uint16_t HeigthPict = 0;
  uint16_t FormatPict = 0;      // carried unchanged
  uint32_t TranspColPict = 0;   // carried unchanged
  uint32_t LengthDataPic = 0;   // bytes after this header

  template <class IO, class Self>
  static void fields(IO& io, Self& p) {
    io.u8("FlagsPict", p.FlagsPict);
    io.u8("PixelPict", p.PixelPict);
    io.u16("WidthPict", p.WidthPict);
    io.u16("HeigthPict", p.HeigthPict);
    io.u16("FormatPict", p.FormatPict);
    io.u32("TranspColPict", p.TranspColPict);
    io.u32("LengthDataPic", p.LengthDataPic);
  }
  static TPictureData read(ByteReader& r) { return ReadRecord<TPictureData>(r); }
  void write(ByteWriter& w) const { WriteRecord(w, *this); }
  bool operator==(const TPictureData&) const = default;
};

struct TMultiPicture {
  static constexpr size_t kSize = 8;
  uint32_t NumFrames = 0;
  uint32_t ZeroMulti = 0;

  template <class IO, class Self>
  static void fields(IO& io, Self& m) {
    io.u32("NumFrames", m.NumFrames);
    io.u32("ZeroMulti", m.ZeroMulti);
  }
  static TMultiPicture read(ByteReader& r) { return ReadRecord<TMultiPicture>(r); }
  void write(ByteWriter& w) const { WriteRecord(w, *this); }
  bool operator==(const TMultiPicture&) const = default;
};

struct TFramePicture {
  static constexpr size_t kSize = 36;
  uint32_t NumberFrame = 0;
  uint32_t WidthFrame = 0;
  uint32_t HeigthFrame = 0;
  uint32_t DW_1_xxxMulti = 0;
  uint32_t DW_2_xxxMulti = 0;
  uint32_t DW_3_xxxMulti = 0;  // kept in the settings between unpack and compile
  uint32_t DW_4_xxxMulti = 0;
  uint32_t DW_5_xxxMulti = 0;  // compile writes the frame number
  uint32_t LengthFrame = 0;

  template <class IO, class Self>
  static void fields(IO& io, Self& f) {
    io.u32("NumberFrame", f.NumberFrame);
    io.u32("WidthFrame", f.WidthFrame);
    io.u32("HeigthFrame", f.HeigthFrame);
    io.u32("DW_1_xxxMulti", f.DW_1_xxxMulti);
    io.u32("DW_2_xxxMulti", f.DW_2_xxxMulti);
    io.u32("DW_3_xxxMulti", f.DW_3_xxxMulti);
    io.u32("DW_4_xxxMulti", f.DW_4_xxxMulti);
    io.u32("DW_5_xxxMulti", f.DW_5_xxxMulti);
    io.u32("LengthFrame", f.LengthFrame);
  }
  static TFramePicture read(ByteReader& r) { return ReadRecord<TFramePicture>(r); }
  void write(ByteWriter& w) const { WriteRecord(w, *this); }
  bool operator==(const TFramePicture&) const = default;
};

// What a picture block holds, by its FlagsPict.
enum class PictureKind : uint8_t {
  Single,  // 0x01, 0x11, 0x81: encoded pixels
  Multi,   // 0x05, 0x85: TMultiPicture and frames
  Other,   // anything else: nothing is read
};
constexpr PictureKind PictureKindOf(uint8_t flags) {
  switch (flags) {
    case 0x01:
    case 0x11:
    case 0x81:
      return PictureKind::Single;
    case 0x05:
    case 0x85:
      return PictureKind::Multi;
    default:
      return PictureKind::Other;
  }
}

// Pictures and frames are at most this wide and high (WidthPict and
// HeigthPict are 16-bit); limits::kBitmapPixels bounds their pixels.
inline constexpr uint32_t kMaxBitmapSide = 0xFFFF;

// "Group #g picture 007" for details and reports.
std::string PictureLabel(int group, int number);

}  // namespace kv
