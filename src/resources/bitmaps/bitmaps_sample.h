#pragma once

// Making a bitmaps.bin in code, laid out as compile writes it: the sample
// file of the sample images, test files and benchmark files.

#include <cstdint>
#include <vector>

#include "core/picture/picture.h"
#include "resources/bitmaps/bitmaps_format.h"

namespace kv {

// One picture of a made file. `frames` holds one picture for a single kind
// and any number for a multi-frame kind (none for other kinds); 8-bit
// pictures are Indexed8 (their indices are stored), 16-bit ones Argb32
// (converted with ArgbToAyuv16).
struct BitmapSource {
  uint8_t FlagsPict = 0x01;
  uint8_t PixelPict = 8;
  uint16_t FormatPict = 0;
  uint32_t TranspColPict = 0;
  std::vector<Picture> frames;
  std::vector<uint32_t> frameValues;  // DW_3_xxxMulti of each frame (0 when absent)
  // The size of a picture without frames (other kinds, multi-frame without frames).
  uint16_t width = 0;
  uint16_t height = 0;
};

// A whole bitmaps.bin: `header` (its counts must match the pictures, its
// header lengths 32 and 16) followed by the table and each picture encoded
// as compile encodes it for the header's constant.
std::vector<uint8_t> BuildBitmapsFile(const TBitmapHeader& header, const std::vector<BitmapSource>& pictures);

// The sample bitmaps.bin: two groups of four menu pictures under the
// constant 0x01002345, 8-bit ones (one of an odd width, one with runs longer
// than 128 pixels), 16-bit ones with translucent edges and a 16-bit
// multi-frame picture of four frames.
std::vector<uint8_t> SampleBitmapsBin();

}  // namespace kv
