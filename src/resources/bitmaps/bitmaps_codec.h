#pragma once

// The three packet encodings of bitmaps.bin pictures, both ways.
//
// Decoders fill a picture of the size its header states, row by row from
// the top, and never write past a row or past the picture: a packet that
// would is cut at the row end (the rest of it is dropped and the next packet
// starts the next row), and pixels the data does not reach stay 0. What
// happened is noted so that unpack can report it.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "resources/bitmaps/bitmaps_format.h"

namespace kv {

// What decoding one picture or frame met besides well-formed packets.
struct DecodeNotes {
  bool runCut = false;     // a packet ran past the end of its row
  bool endsEarly = false;  // the data ended before every row was complete

  bool any() const { return runCut || endsEarly; }
};

// A decoded picture or frame: width * height pixels, the top row first.
// 8-bit pixels are colour table indices, 16-bit pixels AYUV 4:4:4:4.
template <typename Pixel>
struct PixelMatrix {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<Pixel> pixels;
  DecodeNotes notes;

  std::span<const Pixel> row(uint32_t y) const { return {pixels.data() + size_t(y) * width, width}; }
};
using Matrix8 = PixelMatrix<uint8_t>;
using Matrix16 = PixelMatrix<uint16_t>;

// The three decoders on explicit sizes. The caller has checked that
// width * height is within limits::kBitmapPixels.
Matrix8 DecodeRunLiteral8(std::span<const uint8_t> data, uint32_t width, uint32_t height);
Matrix8 DecodeRunPairs8(std::span<const uint8_t> data, uint32_t width, uint32_t height);
// Only the low byte of a packet's count counts (1 to 256 pixels).
Matrix16 DecodeRuns16(std::span<const uint8_t> data, uint32_t width, uint32_t height);

// An 8-bit single picture: run-literal for 0x01002345 files, run-pair for
// 0x02002345 and 0x03002345, all zeros for any other constant.
Matrix8 DecodePicture8(const TBitmapHeader& header, const TPictureData& picture, std::span<const uint8_t> data);
// An 8-bit frame, run-pair whatever the file's constant, at the frame's size.
Matrix8 DecodeFrame8(const TFramePicture& frame, std::span<const uint8_t> data);
Matrix16 DecodePicture16(const TPictureData& picture, std::span<const uint8_t> data);
Matrix16 DecodeFrame16(const TFramePicture& frame, std::span<const uint8_t> data);

// Encoders: each row cut into maximal runs of equal pixels.
// Run-pair: a run of L pixels gives L / 128 packets [0x7F, v] and, when L
// is not a multiple of 128, one packet [(L mod 128) - 1, v].
std::vector<uint8_t> EncodeRunPairs8(std::span<const uint8_t> indices, uint32_t width, uint32_t height);
// Run-literal: runs of 3 or more pixels become run packets (128 pixels
// each, then the rest), runs of 1 or 2 gather into literal packets of at
// most 128 pixels.
std::vector<uint8_t> EncodeRunLiteral8(std::span<const uint8_t> indices, uint32_t width, uint32_t height);
// The 8-bit encoder a file's constant selects: run-literal for 0x01002345,
// else run-pair (pictures and frames alike).
std::vector<uint8_t> Encode8(uint32_t fileConst, std::span<const uint8_t> indices, uint32_t width, uint32_t height);
// 16-bit runs of equal 0xAARRGGBB colours, each converted once with
// ArgbToAyuv16: 4-byte packets [count - 1 (16 bits, at most 127), pixel].
// Neighbouring runs that convert to the same pixel stay separate packets.
std::vector<uint8_t> EncodeRuns16(std::span<const uint32_t> argb, uint32_t width, uint32_t height);

// The 0xAARRGGBB colour a 16-bit pixel is saved as (Ayuv16ToArgb, read in
// its alpha, red, green, blue byte order), from a table built once.
uint32_t AyuvToPictureColour(uint16_t ayuv);
// That table, indexed by the AYUV pixel.
const std::array<uint32_t, 65536>& AyuvColours();

}  // namespace kv
