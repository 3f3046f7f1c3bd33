// BMP forms that other programs write (header sizes, colour masks, top-down
// rows, short palettes), and every refusal of the readers: each row starts
// from a valid file and breaks it one way.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "core/common/crc32.h"
#include "core/picture/bmp_file.h"
#include "core/picture/picture_file.h"
#include "core/picture/png_file.h"
#include "picture_samples.h"
#include "support/image_builder.h"

namespace {

using kvtest::Bytes;

// Stores a 16-bit value low byte first, as BMP fields are stored.
void Put16(Bytes& b, size_t offset, uint16_t v) {
  b[offset] = uint8_t(v);
  b[offset + 1] = uint8_t(v >> 8);
}

// How a BMP is laid out by BuildBmp.
struct BmpForm {
  // This is the information header's size; the 14-byte file header comes before it, so a 40-byte
  // one ends at byte 54.
  uint32_t infoSize = 40;
  uint16_t bitCount = 8;
  uint32_t compression = 0;
  std::array<uint32_t, 4> masks{};  // from byte 54: inside a larger header, after a 40-byte one
  size_t maskCount = 0;
  // Only biClrUsed is set from this; the palette actually stored is paletteEntries long, so the
  // two can disagree.
  uint32_t clrUsed = 0;
  size_t paletteEntries = 256;  // stored
  bool topDown = false;
  bool lastRowUnpadded = false;
};

// The picture in that form: Indexed8 for 8 bits, Argb32 for 24 and 32.
Bytes BuildBmp(const kv::Picture& p, const BmpForm& f) {
  // Zeroes the file header and the information header; fields not set below, such as biSizeImage
  // and the resolutions, stay 0.
  Bytes b(14 + f.infoSize, 0);
  b[0] = 'B';
  b[1] = 'M';
  kvtest::PutU32(b, 14, f.infoSize);
  kvtest::PutU32(b, 18, p.width);
  // A negative height marks top-down rows, so the height is stored as its two's-complement
  // negation.
  kvtest::PutU32(b, 22, f.topDown ? uint32_t(-int32_t(p.height)) : p.height);
  Put16(b, 26, 1);
  Put16(b, 28, f.bitCount);
  kvtest::PutU32(b, 30, f.compression);
  kvtest::PutU32(b, 46, f.clrUsed);
  for (size_t i = 0; i < f.maskCount; ++i) {
    // With a 40-byte header the masks follow it at byte 54, so the buffer grows; with a larger
    // header they overwrite its first mask fields.
    if (54 + 4 * i + 4 > b.size()) b.resize(54 + 4 * i + 4, 0);
    kvtest::PutU32(b, 54 + 4 * i, f.masks[i]);
  }
  if (f.bitCount == 8) {
    for (size_t i = 0; i < f.paletteEntries; ++i) {
      const uint32_t c = i < p.palette.size() ? p.palette[i] : 0;
      // Palette entries are stored as blue, green, red and a zero byte, taken from the low three
      // bytes of each ARGB colour. Entries past the picture's palette are black.
      b.insert(b.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
    }
  }
  // Sets bfOffBits: the pixels start where the headers, masks and palette end.
  kvtest::PutU32(b, 10, uint32_t(b.size()));
  // BmpStride gives the padded row length, for example 8 bytes for 5 pixels at 8 bits.
  const size_t stride = size_t(kv::BmpStride(p.width, f.bitCount));
  for (uint32_t i = 0; i < p.height; ++i) {
    // Bottom-up files store the last picture row first.
    const uint32_t y = f.topDown ? i : p.height - 1 - i;
    Bytes row;
    for (uint32_t x = 0; x < p.width; ++x) {
      if (f.bitCount == 8) {
        row.push_back(p.indexRow(y)[x]);
      } else {
        const uint32_t c = p.pixelRow(y)[x];
        // 24- and 32-bit pixels are stored blue, green, red, with alpha as the fourth byte at 32
        // bits.
        row.insert(row.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
        if (f.bitCount == 32) row.push_back(uint8_t(c >> 24));
      }
    }
    // Every row is padded to the stride except, when asked, the last, so the file ends short of a
    // full final row.
    if (!(f.lastRowUnpadded && i + 1 == p.height)) row.resize(stride, 0);
    b.insert(b.end(), row.begin(), row.end());
  }
  // Writes bfSize last, once the file's length is known.
  kvtest::PutU32(b, 2, uint32_t(b.size()));
  return b;
}

// This is the expected result for forms without alpha: the reader gives every pixel alpha 0xFF.
kv::Picture Opaque(kv::Picture p) {
  for (uint32_t& c : p.pixels) c |= 0xFF000000u;
  return p;
}

// This is the expected result when the file stores fewer palette entries: the palette is cut to
// that many.
kv::Picture WithPalette(kv::Picture p, size_t entries) {
  p.palette.resize(entries);
  return p;
}

// These are the masks of the ARGB layout the pictures use, with alpha in the top byte.
constexpr uint32_t kR = 0x00FF0000, kG = 0x0000FF00, kB = 0x000000FF, kA = 0xFF000000;

// Holds one BMP form of a picture and the picture the reader must return; PrintTo names the case
// in failures instead of printing pictures.
struct Variant {
  const char* name;
  kv::Picture picture;
  BmpForm form;
  kv::Picture expected;

  friend void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }
};

class BmpVariantTest : public ::testing::TestWithParam<Variant> {};

TEST_P(BmpVariantTest, ReadsTheSamePicture) {
  const Bytes b = BuildBmp(GetParam().picture, GetParam().form);
  EXPECT_EQ(kv::DecodeBmp(b, "v.bmp"), GetParam().expected);
}

// The mask variants show that masks after a 40-byte header, at byte 54, are honoured, and that a
// zero alpha mask, or none, gives opaque pixels. colours_used_24 shows biClrUsed bounding the
// palette.
INSTANTIATE_TEST_SUITE_P(
    Forms, BmpVariantTest,
    ::testing::Values(
        Variant{"top_down_8", kvtest::SampleIndexed(), {.topDown = true}, kvtest::SampleIndexed()},
        Variant{"last_row_unpadded_8", kvtest::SampleIndexed(), {.lastRowUnpadded = true}, kvtest::SampleIndexed()},
        Variant{"colours_used_24",
                kvtest::SampleIndexed(),
                {.clrUsed = 24, .paletteEntries = 24},
                WithPalette(kvtest::SampleIndexed(), 24)},
        // Colours used 0 means 256, but the writer stored only 32 entries
        // before the pixels.
        Variant{"short_palette_with_colours_used_0",
                kvtest::SampleIndexed(),
                {.paletteEntries = 32},
                WithPalette(kvtest::SampleIndexed(), 32)},
        Variant{"v5_header_8", kvtest::SampleIndexed(), {.infoSize = 124, .clrUsed = 256}, kvtest::SampleIndexed()},
        Variant{"rgb_24", kvtest::SampleArgb(), {.bitCount = 24}, Opaque(kvtest::SampleArgb())},
        Variant{"top_down_24_v4",
                kvtest::SampleArgb(),
                {.infoSize = 108, .bitCount = 24, .topDown = true},
                Opaque(kvtest::SampleArgb())},
        Variant{"rgb_32_keeps_alpha", kvtest::SampleArgb(), {.bitCount = 32}, kvtest::SampleArgb()},
        Variant{"top_down_32_v5",
                kvtest::SampleArgb(),
                {.infoSize = 124, .bitCount = 32, .topDown = true},
                kvtest::SampleArgb()},
        Variant{"bitfields_after_40_byte_header",
                kvtest::SampleArgb(),
                {.bitCount = 32, .compression = 3, .masks = {kR, kG, kB}, .maskCount = 3},
                Opaque(kvtest::SampleArgb())},
        Variant{"alpha_bitfields_after_40_byte_header",
                kvtest::SampleArgb(),
                {.bitCount = 32, .compression = 6, .masks = {kR, kG, kB, kA}, .maskCount = 4},
                kvtest::SampleArgb()},
        Variant{"bitfields_in_56_byte_header",
                kvtest::SampleArgb(),
                {.infoSize = 56, .bitCount = 32, .compression = 3, .masks = {kR, kG, kB, kA}, .maskCount = 4},
                kvtest::SampleArgb()},
        Variant{"bitfields_without_alpha_v4",
                kvtest::SampleArgb(),
                {.infoSize = 108, .bitCount = 32, .compression = 3, .masks = {kR, kG, kB, 0}, .maskCount = 4},
                Opaque(kvtest::SampleArgb())}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- refusals ----

Bytes ValidBmp8() { return kv::EncodeBmp(kvtest::SampleIndexed(), "v.bmp"); }
// These are sound files from the library's own encoders, each broken one way by the cases below.
Bytes ValidBmp32() { return kv::EncodeBmp(kvtest::SampleArgb(), "v.bmp"); }
Bytes ValidPng8() { return kv::EncodePng(kvtest::SampleIndexed(), "v.png"); }
Bytes ValidPng32() { return kv::EncodePng(kvtest::SampleArgb(), "v.png"); }

// Changes IHDR fields (at 16) of a PNG and corrects the chunk's CRC.
Bytes PngWithHeader(Bytes b, uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType) {
  // Writes big-endian; the IHDR data spans bytes 16 to 28, after the 8-byte signature and the
  // chunk's length and type.
  auto putBe = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
  };
  putBe(16, width);
  putBe(20, height);
  b[24] = depth;
  b[25] = colourType;
  // The chunk CRC covers the type and the 13 data bytes, 17 bytes from byte 12, and is stored at
  // byte 29.
  putBe(29, kv::Crc32Buf(b.data() + 12, 17));
  return b;
}

// The offset of the first chunk of a type.
size_t ChunkAt(const Bytes& b, const char* type) {
  // Chunks start after the 8-byte signature, and each takes 12 bytes of length, type and CRC plus
  // its data. A missing type adds a test failure and returns 0.
  size_t p = 8;
  while (p + 8 <= b.size()) {
    const uint32_t length = uint32_t(b[p]) << 24 | uint32_t(b[p + 1]) << 16 | uint32_t(b[p + 2]) << 8 | b[p + 3];
    if (std::equal(type, type + 4, b.begin() + ptrdiff_t(p + 4))) return p;
    p += 12 + length;
  }
  ADD_FAILURE() << "no chunk " << type;
  return 0;
}

// These helpers take the file by value, so each case edits its own copy.
Bytes Truncated(Bytes b, size_t size) {
  b.resize(size);
  return b;
}

Bytes With32(Bytes b, size_t offset, uint32_t v) {
  kvtest::PutU32(b, offset, v);
  return b;
}

Bytes With16(Bytes b, size_t offset, uint16_t v) {
  Put16(b, offset, v);
  return b;
}

constexpr kv::ErrorKind kUnsupported = kv::ErrorKind::Unsupported;
constexpr kv::ErrorKind kDamaged = kv::ErrorKind::Damaged;

// One refusal case holds a builder for the broken bytes, the error kind and part of the expected
// detail.
struct Broken {
  const char* name;
  kv::ErrorKind kind;  // Unsupported: a form not read; Damaged: the file contradicts itself
  std::function<Bytes()> bytes;
  const char* detail;  // part of the refusal's detail

  friend void PrintTo(const Broken& b, std::ostream* os) { *os << b.name; }
};

// Worked sizes in the BMP rows use the 5 x 4 sample. pixels_not_held needs 8000 x 8000 x 4 =
// 256,000,000 bytes from offset 54. rows_cut_short keeps 1078 bytes of headers and a 256-colour
// palette (14 + 40 + 1024), plus three 8-byte rows and half of a fourth. palette_not_before_pixels
// leaves only 40 bytes, room for 10 entries, before pixel offset 94. In largest_top_down, height
// 0x80000000 is the most negative height.
class PictureRefusalTest : public ::testing::TestWithParam<Broken> {};

// DecodePicture must tell the format from the bytes themselves and name the given file in its
// refusal.
TEST_P(PictureRefusalTest, RefusesNamingTheFile) {
  const Bytes b = GetParam().bytes();
  EXPECT_TRUE(kvtest::RefusesPicture([&] { kv::DecodePicture(b, "broken.pic"); }, GetParam().kind, "broken.pic",
                                     GetParam().detail));
}

// Offsets in a BMP: bfOffBits 10, biSize 14, biWidth 18, biHeight 22,
// biBitCount 28, biCompression 30, biClrUsed 46; masks from 54.
INSTANTIATE_TEST_SUITE_P(
    Bmp, PictureRefusalTest,
    ::testing::Values(
        Broken{"no_signature", kUnsupported, [] { return With16(ValidBmp8(), 0, 0x4142); }, "neither a BMP nor a PNG"},
        Broken{"shorter_than_header", kDamaged, [] { return Truncated(ValidBmp8(), 53); }, "shorter than a BMP header"},
        Broken{"core_header", kUnsupported, [] { return With32(ValidBmp8(), 14, 12); },
               "information header of 12 bytes"},
        Broken{"header_past_end", kDamaged, [] { return Truncated(With32(ValidBmp32(), 14, 124), 100); },
               "ends inside its 124-byte information header"},
        Broken{"one_bit", kUnsupported, [] { return With16(ValidBmp8(), 28, 1); }, "1-bit pixels are not supported"},
        Broken{"four_bits", kUnsupported, [] { return With16(ValidBmp8(), 28, 4); }, "4-bit pixels are not supported"},
        Broken{"sixteen_bits", kUnsupported, [] { return With16(ValidBmp32(), 28, 16); },
               "16-bit pixels are not supported"},
        Broken{"zero_bits", kUnsupported, [] { return With16(ValidBmp8(), 28, 0); }, "0-bit pixels are not supported"},
        Broken{"rle8", kUnsupported, [] { return With32(ValidBmp8(), 30, 1); },
               "RLE8-compressed pixels are not supported"},
        Broken{"rle4", kUnsupported, [] { return With32(ValidBmp8(), 30, 2); }, "RLE4-compressed pixels"},
        Broken{"jpeg", kUnsupported, [] { return With32(ValidBmp32(), 30, 4); }, "JPEG-compressed pixels"},
        Broken{"unknown_compression", kUnsupported, [] { return With32(ValidBmp32(), 30, 77); }, "compression type 77"},
        Broken{"masks_with_8_bits", kUnsupported, [] { return With32(ValidBmp8(), 30, 3); },
               "colour masks with 8-bit pixels"},
        Broken{"rgb565_masks", kUnsupported,
               [] {
                 // 16-bit RGB565 masks on 32-bit pixels are refused as Unsupported, with the masks
                 // listed in hex in the detail.
                 return BuildBmp(kvtest::SampleArgb(),
                                 {.bitCount = 32, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F}, .maskCount = 3});
               },
               "colour masks red 0000F800"},
        Broken{"masks_past_end", kDamaged, [] { return Truncated(With32(ValidBmp32(), 30, 3), 56); }, "red mask"},
        Broken{"width_0", kDamaged, [] { return With32(ValidBmp8(), 18, 0); }, "0 x 4 pixels"},
        Broken{"width_negative", kDamaged, [] { return With32(ValidBmp8(), 18, uint32_t(-5)); }, "-5 x 4 pixels"},
        Broken{"height_0", kDamaged, [] { return With32(ValidBmp8(), 22, 0); }, "5 x 0 pixels"},
        // Sizes that would need huge or overflowing allocations: refused
        // from the header alone.
        Broken{"above_64_million_pixels", kUnsupported, [] { return With32(With32(ValidBmp32(), 18, 8000), 22, 8001); },
               "picture size: 64,008,000 pixels (8000 x 8001), more than the 64,000,000 a picture may have"},
        Broken{"largest_dimensions", kUnsupported,
               [] { return With32(With32(ValidBmp32(), 18, 0x7FFFFFFF), 22, 0x7FFFFFFF); },
               "more than the 64,000,000 a picture may have"},
        Broken{"largest_top_down", kUnsupported, [] { return With32(ValidBmp32(), 22, 0x80000000); },
               "more than the 64,000,000 a picture may have"},
        Broken{"wide_single_row", kUnsupported, [] { return With32(With32(ValidBmp32(), 18, 64000001), 22, 1); },
               "more than the 64,000,000 a picture may have"},
        Broken{"pixels_not_held", kDamaged, [] { return With32(With32(ValidBmp32(), 18, 8000), 22, 8000); },
               "need 256000000 bytes at 0x00000036"},
        Broken{"rows_cut_short", kDamaged, [] { return Truncated(ValidBmp8(), 1078 + 3 * 8 + 4); },
               "does not hold them"},
        Broken{"pixel_offset_past_end", kDamaged, [] { return With32(ValidBmp8(), 10, 0xFFFFFFF0); },
               "does not hold them"},
        Broken{"no_room_for_a_palette", kDamaged, [] { return With32(ValidBmp8(), 10, 54); },
               "palette of 256 colours at 0x00000036 is not held before the pixel data at 0x00000036"},
        Broken{"pixel_offset_inside_header", kDamaged, [] { return With32(ValidBmp32(), 10, 20); },
               "pixel data at 0x00000014 overlaps the headers"},
        Broken{"too_many_colours", kDamaged, [] { return With32(ValidBmp8(), 46, 300); }, "a palette of 300 colours"},
        Broken{"palette_not_before_pixels", kDamaged, [] { return With32(With32(ValidBmp8(), 46, 256), 10, 54 + 40); },
               "palette of 256 colours at 0x00000036 is not held before the pixel data at 0x0000005E"}),
    [](const auto& info) { return std::string(info.param.name); });

// Most header cases go through PngWithHeader, which keeps the IHDR CRC right so that the reader's
// own checks, not the CRC, refuse them. header_crc changes header bytes without fixing the CRC.
INSTANTIATE_TEST_SUITE_P(
    Png, PictureRefusalTest,
    ::testing::Values(
        Broken{"no_signature", kUnsupported, [] { return With16(ValidPng8(), 1, 0x4141); }, "neither a BMP nor a PNG"},
        Broken{"signature_only", kDamaged, [] { return Truncated(ValidPng8(), 8); }, "the file ends early"},
        Broken{"cut_in_image_data", kDamaged,
               [] { return Truncated(ValidPng32(), ChunkAt(ValidPng32(), "IDAT") + 20); }, "the file ends early"},
        Broken{"header_crc", kDamaged, [] { return With16(ValidPng8(), 17, 0x0102); }, "CRC error"},
        Broken{"sixteen_bit_rgba", kUnsupported, [] { return PngWithHeader(ValidPng32(), 5, 4, 16, 6); },
               "16-bit channels are not supported"},
        Broken{"above_64_million_pixels", kUnsupported, [] { return PngWithHeader(ValidPng32(), 8000, 8001, 8, 6); },
               "picture size: 64,008,000 pixels (8000 x 8001), more than the 64,000,000 a picture may have"},
        Broken{"largest_dimensions", kUnsupported,
               [] { return PngWithHeader(ValidPng32(), 0x7FFFFFFF, 0x7FFFFFFF, 8, 6); },
               "more than the 64,000,000 a picture may have"},
        Broken{"width_0", kDamaged, [] { return PngWithHeader(ValidPng32(), 0, 4, 8, 6); }, "Invalid IHDR data"},
        Broken{"bad_colour_type", kDamaged, [] { return PngWithHeader(ValidPng32(), 5, 4, 8, 5); },
               "Invalid IHDR data"},
        Broken{"palette_missing", kDamaged,
               [] {
                 Bytes b = ValidPng8();
                 // A lower-case first letter in a chunk type is PNG's ancillary bit. With PLTE
                 // renamed, the reader meets IDAT for an indexed picture with no palette.
                 b[ChunkAt(b, "PLTE") + 4] = 'p';  // an unknown ancillary chunk now
                 return b;
               },
               "Missing PLTE before IDAT"},
        Broken{"image_data_corrupt", kDamaged,
               [] {
                 Bytes b = ValidPng32();
                 const size_t idat = ChunkAt(b, "IDAT");
                 // Takes the length from its low two bytes only, which is enough for the IDAT of
                 // this small picture.
                 const uint32_t length = uint32_t(b[idat + 2]) << 8 | b[idat + 3];
                 // Scrambles every data byte, then recomputes the CRC over type and data, so the
                 // chunk passes its CRC check and only the compressed data is bad.
                 for (size_t i = idat + 8; i < idat + 8 + length; ++i) b[i] ^= 0x5A;
                 const uint32_t crc = kv::Crc32Buf(b.data() + idat + 4, 4 + length);
                 for (int i = 0; i < 4; ++i) b[idat + 8 + length + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
                 return b;
               },
               "IDAT"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
