#pragma once

// The 5 x 4 sample pattern of the picture tests and of fixtures/ (see
// fixtures/make_fixtures.sh), and a refusal helper.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/error.h"
#include "core/picture/picture.h"
#include "support/test_support.h"

namespace kv {

// Shown by failed comparisons: size, form, and the first values.
inline void PrintTo(const Picture& p, std::ostream* os) {
  *os << p.width << " x " << p.height << (p.isIndexed() ? " indexed, palette of " : " ARGB")
      << (p.isIndexed() ? std::to_string(p.palette.size()) : std::string()) << std::hex;
  if (p.isIndexed()) {
    *os << ", palette";
    for (size_t i = 0; i < p.palette.size() && i < 4; ++i) *os << " " << p.palette[i];
    *os << ", indices";
    for (size_t i = 0; i < p.indices.size() && i < 8; ++i) *os << " " << int(p.indices[i]);
  } else {
    *os << ", pixels";
    for (size_t i = 0; i < p.pixels.size() && i < 8; ++i) *os << " " << p.pixels[i];
  }
  *os << std::dec;
}

}  // namespace kv

namespace kvtest {

inline constexpr uint32_t kSampleWidth = 5;
inline constexpr uint32_t kSampleHeight = 4;

inline uint8_t SampleIndex(uint32_t x, uint32_t y) { return uint8_t(1 + 5 * y + x); }
inline uint8_t SampleAlpha(uint32_t x, uint32_t y) { return uint8_t((60 * x + 10 * y + 5) % 256); }
inline uint8_t SampleGrey(uint32_t x, uint32_t y) { return uint8_t(12 * (5 * y + x) + 3); }
// 0xAARRGGBB of the sample colour with the given alpha.
inline uint32_t SampleColour(uint32_t x, uint32_t y, uint8_t alpha = 0xFF) {
  return uint32_t(alpha) << 24 | (40 * x + 20) << 16 | (60 * y + 10) << 8 | (250 - 30 * x - 40 * y);
}
// Palette entry i: (11i, 37i, 255 - i) mod 256, opaque.
inline uint32_t SamplePaletteEntry(uint32_t i) {
  return 0xFF000000u | (11 * i % 256) << 16 | (37 * i % 256) << 8 | (255 - i);
}

inline std::vector<uint32_t> SamplePalette(size_t entries = 256) {
  std::vector<uint32_t> p(entries);
  for (size_t i = 0; i < entries; ++i) p[i] = SamplePaletteEntry(uint32_t(i));
  return p;
}

// Indices 1 + 5y + x over SamplePalette().
inline kv::Picture SampleIndexed() {
  kv::Picture p = kv::MakeIndexedPicture(kSampleWidth, kSampleHeight, SamplePalette());
  for (uint32_t y = 0; y < kSampleHeight; ++y)
    for (uint32_t x = 0; x < kSampleWidth; ++x) p.indexRow(y)[x] = SampleIndex(x, y);
  return p;
}

// The sample colours with the sample alphas (or opaque).
inline kv::Picture SampleArgb(bool withAlpha = true) {
  kv::Picture p = kv::MakeArgbPicture(kSampleWidth, kSampleHeight);
  for (uint32_t y = 0; y < kSampleHeight; ++y)
    for (uint32_t x = 0; x < kSampleWidth; ++x)
      p.pixelRow(y)[x] = SampleColour(x, y, withAlpha ? SampleAlpha(x, y) : 0xFF);
  return p;
}

// Passes when `call` is refused with kPictureError of `kind` whose detail
// begins with the quoted `file` (or a path ending in it) and contains `reason`.
template <typename F>
::testing::AssertionResult RefusesPicture(F&& call, kv::ErrorKind kind, const std::string& file,
                                          std::string_view reason) {
  const std::optional<kv::Error> e = ErrorOf(std::forward<F>(call));
  ::testing::AssertionResult r = Refuses(
      [&] {
        if (e) throw *e;
      },
      kind, kv::kPictureError, reason);
  if (r && e->detail().find(file + "\": ") == std::string::npos) {
    return ::testing::AssertionFailure() << "\"" << e->detail() << "\" does not name " << file;
  }
  return r;
}

}  // namespace kvtest
