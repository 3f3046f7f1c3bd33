#include "resources/colour/colour_convert.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// The sums are formed left to right from long double products and rounded
// with nearbyint under the default rounding mode (nearest, halves to even).
// The products are not exact (0.257 has no binary form), so a colour whose
// exact sum lies on a half, such as R 70, G 10, B 15 (24.5), rounds the way
// the 64-bit-mantissa extended sum falls; the x87 long double is that format.
long double Sum3(long double a, long double b, long double c) { return a + b + c; }

int Round(long double v) { return int(std::nearbyint(v)); }

// Keeps the high nibble, rounding up from a low nibble of 9 on.
uint32_t HighNibble(int v) {
  if ((v & 8) != 0 && v < 240) v += 7;
  return uint32_t(v) & 0xF0u;
}

int Widen(uint32_t nibble) { return int(nibble * 16 + ((nibble & 1) != 0 ? 15 : 0)); }

uint32_t Channel(long double v) { return uint32_t(std::clamp(Round(v), 0, 255)); }

}  // namespace

uint16_t ArgbToAyuv16(uint32_t argb) {
  const uint32_t a = argb >> 24;
  const long double r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  const int y = Round(Sum3(0.257L * r, 0.504L * g, 0.098L * b)) + 16;
  const int u = Round(Sum3(-0.148L * r, -0.291L * g, 0.439L * b)) + 128;
  const int v = Round(Sum3(0.439L * r, -0.368L * g, -0.071L * b)) + 128;
  return uint16_t((a & 0xF0u) << 8 | HighNibble(y) << 4 | HighNibble(u) | HighNibble(v) >> 4);
}

uint32_t Ayuv16ToArgb(uint16_t ayuv) {
  const uint32_t a = uint32_t(Widen(uint32_t(ayuv) >> 12));
  const long double y = Widen((ayuv >> 8) & 0xFu) - 16;
  const long double u = Widen((ayuv >> 4) & 0xFu) - 128;
  const long double v = Widen(ayuv & 0xFu) - 128;
  const uint32_t r = Channel(1.1643828L * y + 1.596L * v);
  const uint32_t g = Channel(1.1643828L * y - 0.391L * u - 0.813L * v);
  const uint32_t b = Channel(1.1643828L * y + 2.018L * u);
  return a | r << 8 | g << 16 | b << 24;
}

}  // namespace kv
