/*
 * Builds and checks in-memory pictures, held either as 8-bit palette indices or as 0xAARRGGBB
 * colours, and maps names to the two file formats. PaletteColour and ToArgb32 share one rule: an
 * index beyond the palette reads as opaque black. CheckPictureForWriting runs the
 * RequirePictureSize gate before its per-format checks.
 */
#include "core/picture/picture.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "core/common/ascii.h"
#include "core/common/error.h"
#include "core/common/file_io.h"
#include "core/common/limits.h"

namespace kv {

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;

}  // namespace

Error PictureError(ErrorKind kind, const std::string& name, const std::string& why) {
  return Error(kind, kPictureError, "\"" + name + "\": " + why);
}

std::vector<uint32_t> OpaquePalette(std::span<const uint32_t> colours) {
  std::vector<uint32_t> palette(colours.size());
  // Keeps the low 24 bits and forces alpha to 0xFF: 0x12345678 becomes 0xFF345678.
  std::transform(colours.begin(), colours.end(), palette.begin(),
                 [](uint32_t c) { return kOpaqueBlack | (c & 0x00FFFFFFu); });
  return palette;
}

Picture MakeIndexedPicture(uint32_t width, uint32_t height, std::vector<uint32_t> palette) {
  Picture p;
  p.width = width;
  p.height = height;
  p.format = PixelFormat::Indexed8;
  p.indices.assign(p.pixelCount(), 0);
  p.palette = std::move(palette);
  return p;
}

Picture MakeArgbPicture(uint32_t width, uint32_t height) {
  Picture p;
  p.width = width;
  p.height = height;
  p.format = PixelFormat::Argb32;
  p.pixels.assign(p.pixelCount(), 0);
  return p;
}

uint32_t PaletteColour(const Picture& picture, uint8_t index) {
  // An index at or beyond palette.size() reads as opaque black, so an empty palette maps every
  // index to 0xFF000000.
  return index < picture.palette.size() ? picture.palette[index] : kOpaqueBlack;
}

Picture ToArgb32(const Picture& picture) {
  if (!picture.isIndexed()) return picture;
  uint32_t lookup[256];
  // A 256-entry table covers every uint8_t value, so the transform needs no bounds check; with a
  // 4-colour palette, entries 4 to 255 are opaque black.
  for (int i = 0; i < 256; ++i) lookup[i] = PaletteColour(picture, uint8_t(i));
  Picture out;
  out.width = picture.width;
  out.height = picture.height;
  out.format = PixelFormat::Argb32;
  out.pixels.resize(picture.indices.size());
  std::transform(picture.indices.begin(), picture.indices.end(), out.pixels.begin(),
                 [&](uint8_t i) { return lookup[i]; });
  return out;
}

void RequirePictureSize(uint64_t width, uint64_t height, ErrorKind kind, const std::string& name) {
  constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();
  // Saturating product: 2^33 x 2^32 would wrap to 0, but gives the uint64_t maximum here, which
  // the size_t bound below always refuses. A height of 0 gives 0 pixels.
  const uint64_t pixels = height != 0 && width > kMost / height ? kMost : width * height;
  // The second bound keeps pixels * 4, the byte size of an Argb32 plane, within size_t.
  if (!limits::kPicturePixels.exceeded(pixels) && pixels <= std::numeric_limits<size_t>::max() / 4) return;
  throw PictureError(kind, name, LimitPhrase(limits::kPicturePixels, pixels, fmt::format("({} x {})", width, height)));
}

void CheckPictureForWriting(const Picture& picture, const std::string& name) {
  const auto refuse = [&](const std::string& why) { return PictureError(ErrorKind::Refused, name, why); };
  if (picture.width == 0 || picture.height == 0) {
    throw refuse(fmt::format("a picture of {} x {} pixels has nothing to write", picture.width, picture.height));
  }
  RequirePictureSize(picture.width, picture.height, ErrorKind::Refused, name);
  if (picture.isIndexed()) {
    // This runs after the zero-size check, so a matching index plane is non-empty and max_element
    // below always has an element to dereference.
    if (picture.indices.size() != picture.pixelCount()) {
      throw refuse(fmt::format("{} indices for {} x {} pixels", picture.indices.size(), picture.width, picture.height));
    }
    if (picture.palette.empty() || picture.palette.size() > 256) {
      throw refuse(fmt::format("a palette of {} colours (1 to 256 can be written)", picture.palette.size()));
    }
    // Checking only the largest index covers all of them; top 7 with 4 colours is refused.
    const uint8_t top = *std::max_element(picture.indices.begin(), picture.indices.end());
    if (top >= picture.palette.size()) {
      throw refuse(fmt::format("index {} lies beyond the palette of {} colours", top, picture.palette.size()));
    }
  } else if (picture.pixels.size() != picture.pixelCount()) {
    throw refuse(fmt::format("{} colours for {} x {} pixels", picture.pixels.size(), picture.width, picture.height));
  }
}

std::string_view PictureExtension(PictureFormat format) { return format == PictureFormat::Png ? ".png" : ".bmp"; }

std::string_view PictureFolderName(PictureFormat format) { return format == PictureFormat::Png ? "PNG" : "BMP"; }

std::optional<PictureFormat> PictureFormatFromName(std::string_view name) {
  // A leading dot is dropped once, so ".PNG" and "png" both give Png while "..png" gives nothing.
  if (!name.empty() && name.front() == '.') name.remove_prefix(1);
  if (EqualNoCase(name, "bmp")) return PictureFormat::Bmp;
  if (EqualNoCase(name, "png")) return PictureFormat::Png;
  return std::nullopt;
}

}  // namespace kv
