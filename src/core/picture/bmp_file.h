#pragma once

// Windows BMP pictures. Written as 8-bit with a 256-colour palette or as
// 32-bit B, G, R, A, always with the 40-byte information header and rows
// bottom-up. Read as 8-, 24- or 32-bit, uncompressed (32-bit also with the
// standard colour masks), bottom-up or top-down, with any of the
// information headers that common programs write (40, 52, 56, 108 or 124
// bytes).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/common/byte_io.h"
#include "core/picture/picture.h"

namespace kv {

// The 14-byte file header and the 40-byte information header that begin
// every BMP written here ("BM", then the fields as Windows names them).
// Larger information headers begin with the same 40 bytes.
struct BmpHeader {
  static constexpr size_t kFileHeaderSize = 14;
  static constexpr size_t kInfoHeaderSize = 40;
  static constexpr size_t kSize = kFileHeaderSize + kInfoHeaderSize;
  static constexpr uint16_t kSignature = 0x4D42;  // "BM"

  uint16_t bfType = kSignature;
  uint32_t bfSize = 0;  // bytes in the whole file
  uint16_t bfReserved1 = 0;
  uint16_t bfReserved2 = 0;
  uint32_t bfOffBits = 0;  // where the pixel rows start
  uint32_t biSize = kInfoHeaderSize;
  int32_t biWidth = 0;
  int32_t biHeight = 0;  // positive: rows bottom-up; negative: top-down
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;  // bytes of pixel rows (may be 0 when uncompressed)
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;  // palette entries; 0 means all 2^biBitCount
  uint32_t biClrImportant = 0;

  template <class IO, class Self>
  static void fields(IO& io, Self& h) {
    io.u16("bfType", h.bfType);
    io.u32("bfSize", h.bfSize);
    io.u16("bfReserved1", h.bfReserved1);
    io.u16("bfReserved2", h.bfReserved2);
    io.u32("bfOffBits", h.bfOffBits);
    io.u32("biSize", h.biSize);
    io.i32("biWidth", h.biWidth);
    io.i32("biHeight", h.biHeight);
    io.u16("biPlanes", h.biPlanes);
    io.u16("biBitCount", h.biBitCount);
    io.u32("biCompression", h.biCompression);
    io.u32("biSizeImage", h.biSizeImage);
    io.i32("biXPelsPerMeter", h.biXPelsPerMeter);
    io.i32("biYPelsPerMeter", h.biYPelsPerMeter);
    io.u32("biClrUsed", h.biClrUsed);
    io.u32("biClrImportant", h.biClrImportant);
  }
  static BmpHeader read(ByteReader& r) { return ReadRecord<BmpHeader>(r); }
  void write(ByteWriter& w) const { WriteRecord(w, *this); }

  bool operator==(const BmpHeader&) const = default;
};

// Bytes of one stored row of `width` pixels of `bitCount` bits: rows are
// padded to a multiple of 4 bytes.
constexpr uint64_t BmpStride(uint64_t width, unsigned bitCount) { return (width * bitCount + 31) / 32 * 4; }

// The header EncodeBmp writes for a picture:
// - Indexed8: bfOffBits 1078 (54 + a palette of 256 entries), biBitCount 8,
//   biSizeImage = height * BmpStride(width, 8), bfSize = 1078 + biSizeImage;
// - Argb32: bfOffBits 54, biBitCount 32, biSizeImage = width * height * 4,
//   bfSize = 54 + biSizeImage;
// and for both biSize 40, biHeight positive, biPlanes 1, biCompression 0,
// resolutions and colour counts 0.
BmpHeader BmpHeaderFor(const Picture& picture);

// The whole BMP file of a picture: the header above; for Indexed8 the
// palette as 256 entries of blue, green, red, 0 (entries beyond the
// picture's palette are 0; alpha is not stored), then the rows bottom-up,
// one index per byte, padded with zero bytes; for Argb32 the rows bottom-up,
// each pixel blue, green, red, alpha. Refuses pictures that
// CheckPictureForWriting refuses, with `name` in the detail.
std::vector<uint8_t> EncodeBmp(const Picture& picture, const std::string& name);

// Reads a BMP file held in memory; `name` appears in every refusal.
// 8-bit pictures give Indexed8 with the file's palette (biClrUsed entries,
// 256 when 0, opaque); 24- and 32-bit pictures give Argb32 (24-bit opaque;
// 32-bit with the fourth byte as alpha, or opaque when the colour masks name
// no alpha). Refuses with Error(kPictureError), before allocating anything:
// another signature or header size, other depths (1, 4, 16 bits),
// compression (RLE, JPEG, PNG, non-standard colour masks), a width or
// height of 0, more than limits::kPicturePixels pixels, a palette that is not
// held before the pixel data, and pixel data that the file does not hold.
Picture DecodeBmp(std::span<const uint8_t> data, const std::string& name);

// Reads the first 54 bytes of a file as a BMP header, for callers that only
// look at the size and depth of many files. Refuses a file shorter than that
// or without the "BM" signature.
BmpHeader ReadBmpHeader(const std::filesystem::path& file);

}  // namespace kv
