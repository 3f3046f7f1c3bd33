#pragma once

// A picture in memory: 8-bit palette indices with their palette, or 32-bit
// colours, rows from the top row down. Readers and writers of BMP and PNG
// files are in bmp_file.h, png_file.h and picture_file.h.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/error.h"

namespace kv {

// The message of every refused or unwritable picture; the detail names the
// file and what is wrong with it.
inline constexpr const char* kPictureError = "Picture file ERROR !";

// Error(kind, kPictureError) with the detail "\"name\": why".
Error PictureError(ErrorKind kind, const std::string& name, const std::string& why);

// How the pixels of a picture are held.
enum class PixelFormat : uint8_t {
  Indexed8,  // one palette index per pixel in `indices`
  Argb32,    // one 0xAARRGGBB colour per pixel in `pixels`
};

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  PixelFormat format = PixelFormat::Indexed8;
  // Indexed8: width * height indices, the top row first, each row width
  // bytes. An index may lie beyond the palette (a file may hold such).
  std::vector<uint8_t> indices;
  // Indexed8: 1 to 256 colours 0xAARRGGBB. Read from a BMP, or from a PNG
  // without transparency, alpha is 0xFF.
  std::vector<uint32_t> palette;
  // Argb32: width * height colours 0xAARRGGBB, the top row first.
  std::vector<uint32_t> pixels;

  bool isIndexed() const { return format == PixelFormat::Indexed8; }
  size_t pixelCount() const { return size_t(width) * height; }

  // One row of indices or colours, 0 = top.
  std::span<uint8_t> indexRow(uint32_t y) { return {indices.data() + size_t(y) * width, width}; }
  std::span<const uint8_t> indexRow(uint32_t y) const { return {indices.data() + size_t(y) * width, width}; }
  std::span<uint32_t> pixelRow(uint32_t y) { return {pixels.data() + size_t(y) * width, width}; }
  std::span<const uint32_t> pixelRow(uint32_t y) const { return {pixels.data() + size_t(y) * width, width}; }

  bool operator==(const Picture&) const = default;
};

// A palette of colours 0x00RRGGBB (such as the colour table's entries; bits
// above blue, green and red are dropped), every entry opaque.
std::vector<uint32_t> OpaquePalette(std::span<const uint32_t> colours);

// An Indexed8 picture of all-zero indices with the given palette.
Picture MakeIndexedPicture(uint32_t width, uint32_t height, std::vector<uint32_t> palette);
// An Argb32 picture of colour 0 (transparent black).
Picture MakeArgbPicture(uint32_t width, uint32_t height);

// The picture as 0xAARRGGBB colours: an Argb32 picture is returned as it is;
// indices become their palette colours, and an index beyond the palette
// becomes opaque black (0xFF000000).
Picture ToArgb32(const Picture& picture);

// The colour of palette entry `index`, opaque black beyond the palette.
uint32_t PaletteColour(const Picture& picture, uint8_t index);

// Refuses with PictureError(kind, name) a picture of width x height whose
// pixels pass limits::kPicturePixels or, at 4 bytes each, a size_t. Readers
// check this before they allocate anything.
void RequirePictureSize(uint64_t width, uint64_t height, ErrorKind kind, const std::string& name);

// Checks that a picture about to be written is consistent: width and height
// of 1 or more within the limits, as many indices or colours as pixels, a
// palette of 1 to 256 colours that holds every index used. Throws
// Error(kPictureError) naming `name` otherwise.
void CheckPictureForWriting(const Picture& picture, const std::string& name);

// The picture format of unpacked bitmaps: 0 BMP, 1 PNG. Chosen in the
// options for the run of the program (BMP at every start, never stored).
enum class PictureFormat : uint8_t { Bmp = 0, Png = 1 };

// ".bmp" or ".png".
std::string_view PictureExtension(PictureFormat format);
// "BMP" or "PNG": the name of the folder that holds pictures of that format.
std::string_view PictureFolderName(PictureFormat format);
// "bmp" or "png" in any letter case, with or without a leading ".";
// nothing for any other text.
std::optional<PictureFormat> PictureFormatFromName(std::string_view name);

}  // namespace kv
