#pragma once

// The pictures the palette search reads and writes: 8-bit Windows BMP files
// with a palette. Written with the 40-byte information header, a palette of
// 256 entries (blue, green, red, 0) at offset 54 and rows bottom-up, each
// padded to a multiple of 4 bytes.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "resources/colour/colour_table.h"

namespace kv {

inline constexpr const char* kPictureError = "Picture file ERROR !";
// Offset of the palette in a BMP with the 40-byte information header.
inline constexpr size_t kBmpPaletteOffset = 54;
// Largest picture read or written, in pixels.
inline constexpr uint64_t kMaxIndexedPixels = 64'000'000;

// An 8-bit picture: one palette index per pixel, the top row first.
struct IndexedPixels {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> indices;

  uint8_t at(uint32_t x, uint32_t y) const { return indices[size_t(y) * width + x]; }
};

// Reads an 8-bit BMP: uncompressed, bottom-up or top-down, with a
// 40-byte or larger information header. Refuses anything else (other
// depths, compression, a zero or oversized width or height, pixel rows the
// file does not hold) with kPictureError naming the file.
IndexedPixels ReadIndexedBmp(const std::filesystem::path& file);
IndexedPixels DecodeIndexedBmp(std::span<const uint8_t> data, const std::string& name);

// The whole BMP file of `pixels` with `palette` (entry v gives red v >> 16,
// green v >> 8 and blue v, each the low 8 bits).
std::vector<uint8_t> EncodeIndexedBmp(const IndexedPixels& pixels, const ColourEntries& palette);

// The 256 palette entries of a BMP written by EncodeIndexedBmp, read from
// its first 1078 bytes, as 0x00RRGGBB. Refuses a file that is not such a BMP.
ColourEntries ReadBmpPalette(const std::filesystem::path& file);

}  // namespace kv
