// Colour conversions over every 24-bit colour and every 16-bit AYUV value:
// the integer conversions of the library against the same formulas computed
// in long double (extended precision on x86), in the same run.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "resources/colour/colour_convert.h"

namespace {

// The shortest of `rounds` timed calls, so passing load counts less; with zero rounds it returns
// 1e9.
template <typename F>
double BestSeconds(F&& f, int rounds) {
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

// The formulas as extended-precision floating point computes them.
int Round(long double v) { return int(std::nearbyint(v)); }

// Keeps the high nibble, rounding up when the low nibble is 9..15: 0x19 becomes 0x20, 0x18 stays
// 0x10; values from 240 up are never rounded up, so the result stays at most 0xF0.
uint32_t HighNibble(int v) {
  if ((v & 8) != 0 && v < 240) v += 7;
  return uint32_t(v) & 0xF0u;
}

// Back to eight bits: even nibbles get a low nibble of 0, odd ones 15, so 0xA gives 160, 0xB gives
// 191 and 0xF gives 255.
int Widen(uint32_t nibble) { return int(nibble * 16 + ((nibble & 1) != 0 ? 15 : 0)); }

uint16_t ReferenceToAyuv(uint32_t argb) {
  const uint32_t a = argb >> 24;
  const long double r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  const int y = Round(0.257L * r + 0.504L * g + 0.098L * b) + 16;
  const int u = Round(-0.148L * r - 0.291L * g + 0.439L * b) + 128;
  const int v = Round(0.439L * r - 0.368L * g - 0.071L * b) + 128;
  // Alpha, Y, U and V take bits 12..15, 8..11, 4..7 and 0..3.
  return uint16_t((a & 0xF0u) << 8 | HighNibble(y) << 4 | HighNibble(u) | HighNibble(v) >> 4);
}

uint32_t ReferenceToArgb(uint16_t ayuv) {
  auto channel = [](long double v) { return uint32_t(std::clamp(Round(v), 0, 255)); };
  const uint32_t a = uint32_t(Widen(uint32_t(ayuv) >> 12));
  const long double y = Widen((ayuv >> 8) & 0xFu) - 16;
  const long double u = Widen((ayuv >> 4) & 0xFu) - 128;
  const long double v = Widen(ayuv & 0xFu) - 128;
  // Alpha lands in bits 0..7, the red formula in 8..15, green in 16..23 and blue in 24..31; only
  // the sums are compared, so both sides must place the channels alike for main to pass.
  return a | channel(1.1643828L * y + 1.596L * v) << 8 | channel(1.1643828L * y - 0.391L * u - 0.813L * v) << 16 |
         channel(1.1643828L * y + 2.018L * u) << 24;
}

template <typename Convert>
uint64_t AllColours(Convert convert) {
  uint64_t sum = 0;
  // All 2^24 colours, each opaque; summing uses every result and gives one number to compare.
  for (uint32_t rgb = 0; rgb < (1u << 24); ++rgb) sum += convert(0xFF000000u | rgb);
  return sum;
}

template <typename Convert>
uint64_t AllAyuv(Convert convert) {
  uint64_t sum = 0;
  // 64 passes over all 65536 values, 2^22 calls in all, as the printed line states.
  for (int round = 0; round < 64; ++round) {
    for (uint32_t c = 0; c < 65536; ++c) sum += convert(uint16_t(c));
  }
  return sum;
}

}  // namespace

int main() {
  uint64_t ours = 0, theirs = 0;
  const double tTo = BestSeconds([&] { ours = AllColours(kv::ArgbToAyuv16); }, 3);
  const double tToRef = BestSeconds([&] { theirs = AllColours(ReferenceToAyuv); }, 3);
  // Results are checked only where long double has a 64-bit mantissa; elsewhere the timings are
  // printed unchecked.
  const bool extended = std::numeric_limits<long double>::digits == 64;
  if (extended && ours != theirs) {
    std::printf("MISMATCH ArgbToAyuv16: %llu vs %llu\n", (unsigned long long)ours, (unsigned long long)theirs);
    return 1;
  }
  const double tFrom = BestSeconds([&] { ours = AllAyuv(kv::Ayuv16ToArgb); }, 3);
  const double tFromRef = BestSeconds([&] { theirs = AllAyuv(ReferenceToArgb); }, 3);
  if (extended && ours != theirs) {
    std::printf("MISMATCH Ayuv16ToArgb: %llu vs %llu\n", (unsigned long long)ours, (unsigned long long)theirs);
    return 1;
  }
  std::printf("ArgbToAyuv16 x 2^24: kestrova %.3f s, long double %.3f s, ratio %.2f (<= 1.0 is at least as fast)\n",
              tTo, tToRef, tTo / tToRef);
  std::printf("Ayuv16ToArgb x 2^22: kestrova %.3f s, long double %.3f s, ratio %.2f (<= 1.0 is at least as fast)\n",
              tFrom, tFromRef, tFrom / tFromRef);
  return 0;
}
