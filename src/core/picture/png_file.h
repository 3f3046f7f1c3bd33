#pragma once

// PNG pictures through libpng. Written as 8-bit palette pictures (colour
// type 3) or 8-bit RGBA (colour type 6) at libpng's default compression;
// read with 8-bit channels as palette, grey, grey with alpha, RGB or RGBA,
// interlaced or not.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/picture/picture.h"

namespace kv {

struct PngOptions {
  // Palette pictures: also write a tRNS chunk with the alpha of each palette
  // entry (up to the last entry that is not opaque; none when all are).
  // Without it only PLTE is written and every colour is opaque.
  bool transparency = false;
};

// Whether `data` starts with the eight bytes of the PNG signature.
bool IsPngSignature(std::span<const uint8_t> data);

// The whole PNG file of a picture: Indexed8 as colour type 3, bit depth 8,
// with a PLTE of the picture's palette (and tRNS when asked); Argb32 as
// colour type 6, bit depth 8, each pixel red, green, blue, alpha. Refuses
// pictures that CheckPictureForWriting refuses, with `name` in the detail.
std::vector<uint8_t> EncodePng(const Picture& picture, const std::string& name, const PngOptions& options = {});

// Reads a PNG file held in memory; `name` appears in every refusal.
// - palette pictures (also of 1, 2 or 4 bits, unpacked to one index per
//   byte) give Indexed8 with the PLTE colours, alpha from tRNS or opaque;
// - 8-bit grey (also of 1, 2 or 4 bits, scaled to 8) gives Indexed8 whose
//   index is the grey level, over a palette of the 256 greys (the tRNS grey
//   transparent);
// - grey with alpha, RGB (tRNS colour transparent) and RGBA give Argb32.
// Colour-space chunks (gAMA, iCCP, sRGB) are not applied: the values are
// taken as stored. Refuses with Error(kPictureError), before allocating the
// pixels: 16-bit channels, more than limits::kPicturePixels pixels, and anything
// libpng finds broken (bad signature, CRC, truncated or corrupt data).
Picture DecodePng(std::span<const uint8_t> data, const std::string& name);

}  // namespace kv
