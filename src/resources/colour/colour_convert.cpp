#include "resources/colour/colour_convert.h"

#include <algorithm>
#include <bit>

namespace kv {

namespace {

// The conversions were first computed in 80-bit extended precision: every
// constant held with a 64-bit mantissa, every product and every partial sum
// (left to right) rounded to 64 significant bits, the result rounded to an
// integer with halves to even. Pictures made by other tools follow that
// arithmetic, so it is reproduced here in integers, the same on every
// platform and compiler.
//
// The constants are decimals of three (or seven) places, so the exact value
// of a sum is an integer N over 1000 (or 10^7). The extended result lies
// within 2^-50 of it. Unless the exact value lies on a half, both therefore
// round to the same integer, which integer division gives at once. On a
// half the direction depends on the rounding errors, and the extended
// arithmetic is carried out step by step.

// A value (-1)^negative * mantissa * 2^exponent; the mantissa has its top bit
// set, or is 0 for the value 0.
struct Extended {
  bool negative = false;
  uint64_t mantissa = 0;
  int exponent = 0;
};

// A 128-bit magnitude in two halves.
struct Wide {
  uint64_t hi = 0;
  uint64_t lo = 0;
};

int BitWidth(uint64_t v) { return int(std::bit_width(v)); }

// Rounds hi:lo * 2^exponent to 64 significant bits, nearest with halves to
// even. `sticky` says that nonzero bits lie below lo's lowest bit.
Extended Round64(bool negative, Wide w, int exponent, bool sticky) {
  Extended r;
  r.negative = negative;
  if (w.hi == 0) {
    // At most 64 bits: exact (sticky only arises with a nonzero high half).
    if (w.lo == 0) return r;
    const int shift = 64 - BitWidth(w.lo);
    r.mantissa = w.lo << shift;
    r.exponent = exponent - shift;
    return r;
  }
  const int drop = BitWidth(w.hi);  // low bits that do not fit, 1..64
  const uint64_t rest = drop == 64 ? w.lo : w.lo & ((uint64_t(1) << drop) - 1);
  const uint64_t half = uint64_t(1) << (drop - 1);
  r.mantissa = drop == 64 ? w.hi : (w.hi << (64 - drop)) | (w.lo >> drop);
  r.exponent = exponent + drop;
  if (rest > half || (rest == half && (sticky || (r.mantissa & 1) != 0))) {
    if (++r.mantissa == 0) {
      r.mantissa = uint64_t(1) << 63;
      ++r.exponent;
    }
  }
  return r;
}

// c * x for a small integer x, rounded to 64 significant bits.
Extended Multiply(Extended c, int x) {
  const uint64_t m = uint64_t(x < 0 ? -x : x);  // below 2^31
  const uint64_t low = (c.mantissa & 0xFFFFFFFFu) * m;
  const uint64_t high = (c.mantissa >> 32) * m;
  Wide w;
  w.lo = low + (high << 32);
  w.hi = (high >> 32) + (w.lo < low ? 1 : 0);
  return Round64(c.negative != (x < 0), w, c.exponent, false);
}

bool MagnitudeBelow(const Extended& a, const Extended& b) {
  return a.exponent != b.exponent ? a.exponent < b.exponent : a.mantissa < b.mantissa;
}

// a + b rounded to 64 significant bits.
Extended Add(Extended a, Extended b) {
  if (b.mantissa == 0) return a;
  if (a.mantissa == 0) return b;
  if (MagnitudeBelow(a, b)) std::swap(a, b);
  // a's mantissa in the high half; b aligned below it, its lost bits sticky.
  const Wide wa{a.mantissa, 0};
  Wide wb;
  bool sticky = false;
  const int d = a.exponent - b.exponent;
  if (d == 0) {
    wb = {b.mantissa, 0};
  } else if (d < 64) {
    wb = {b.mantissa >> d, b.mantissa << (64 - d)};
  } else if (d == 64) {
    wb = {0, b.mantissa};
  } else if (d < 128) {
    wb = {0, b.mantissa >> (d - 64)};
    sticky = (b.mantissa << (128 - d)) != 0;
  } else {
    sticky = true;
  }
  int exponent = a.exponent - 64;
  Wide w;
  if (a.negative == b.negative) {
    w.lo = wa.lo + wb.lo;
    const uint64_t carry = w.lo < wa.lo ? 1 : 0;
    w.hi = wa.hi + wb.hi + carry;
    if (w.hi < wa.hi || (carry != 0 && w.hi == wa.hi)) {
      // A carry out of 128 bits: shift it back in.
      sticky = sticky || (w.lo & 1) != 0;
      w.lo = (w.lo >> 1) | (w.hi << 63);
      w.hi = (w.hi >> 1) | (uint64_t(1) << 63);
      ++exponent;
    }
  } else {
    // |a| >= |b|; the bits of b below the window make the difference a
    // little smaller, so take one unit off and keep them as sticky.
    const uint64_t borrow = wa.lo < wb.lo ? 1 : 0;
    w.lo = wa.lo - wb.lo;
    w.hi = wa.hi - wb.hi - borrow;
    if (sticky) {
      if (w.lo-- == 0) --w.hi;
    }
  }
  return Round64(a.negative, w, exponent, sticky);
}

Extended Negate(Extended v) {
  v.negative = !v.negative;
  return v;
}

// The nearest integer, halves to even.
int RoundToInt(const Extended& v) {
  if (v.mantissa == 0) return 0;
  int magnitude = 0;
  if (v.exponent >= 0) {
    magnitude = int(v.mantissa << v.exponent);  // not reached for colour values
  } else if (v.exponent >= -64) {
    const int shift = -v.exponent;
    const uint64_t whole = shift == 64 ? 0 : v.mantissa >> shift;
    const uint64_t fraction = shift == 64 ? v.mantissa : v.mantissa & ((uint64_t(1) << shift) - 1);
    const uint64_t half = uint64_t(1) << (shift - 1);
    magnitude = int(whole + ((fraction > half || (fraction == half && (whole & 1) != 0)) ? 1 : 0));
  }  // below 2^-64 * 2^64 = 1/2 for an exponent under -64: rounds to 0
  return v.negative ? -magnitude : magnitude;
}

constexpr Extended Constant(uint64_t mantissa, int exponent) { return {false, mantissa, exponent}; }

// The 64-bit-mantissa values of the decimal constants.
constexpr Extended k0_257 = Constant(0x8395810624DD2F1B, -65);
constexpr Extended k0_504 = Constant(0x810624DD2F1A9FBE, -64);
constexpr Extended k0_098 = Constant(0xC8B4395810624DD3, -67);
constexpr Extended k0_148 = Constant(0x978D4FDF3B645A1D, -66);
constexpr Extended k0_291 = Constant(0x94FDF3B645A1CAC1, -65);
constexpr Extended k0_439 = Constant(0xE0C49BA5E353F7CF, -65);
constexpr Extended k0_368 = Constant(0xBC6A7EF9DB22D0E5, -65);
constexpr Extended k0_071 = Constant(0x916872B020C49BA6, -67);
constexpr Extended k1_1643828 = Constant(0x950A7EDF03303629, -63);
constexpr Extended k1_596 = Constant(0xCC49BA5E353F7CEE, -63);
constexpr Extended k0_391 = Constant(0xC83126E978D4FDF4, -65);
constexpr Extended k0_813 = Constant(0xD020C49BA5E353F8, -64);
constexpr Extended k2_018 = Constant(0x8126E978D4FDF3B6, -62);

// One term c * x of a sum; c is taken negative when `minus` is set.
struct Term {
  Extended c;
  int x;
  bool minus = false;
};

// ((t0 + t1) + t2) as the extended arithmetic forms it; a missing third term
// has x = 0.
int ExtendedSum(const Term (&t)[3]) {
  Extended sum;
  for (const Term& term : t) {
    const Extended product = Multiply(term.c, term.x);
    sum = Add(sum, term.minus ? Negate(product) : product);
  }
  return RoundToInt(sum);
}

// round(n / scale) when n / scale is not a half; otherwise the extended sum.
int RoundSum(int64_t n, int64_t scale, const Term (&t)[3]) {
  const int64_t rest = n % scale;
  if (rest == scale / 2 || rest == -scale / 2) return ExtendedSum(t);
  return int(n >= 0 ? (n + scale / 2) / scale : -((-n + scale / 2) / scale));
}

// Keeps the high nibble, rounding up from a low nibble of 9 on.
uint32_t HighNibble(int v) {
  if ((v & 8) != 0 && v < 240) v += 7;
  return uint32_t(v) & 0xF0u;
}

int Widen(uint32_t nibble) { return int(nibble * 16 + ((nibble & 1) != 0 ? 15 : 0)); }

uint32_t Channel(int v) { return uint32_t(std::clamp(v, 0, 255)); }

}  // namespace

uint16_t ArgbToAyuv16(uint32_t argb) {
  const uint32_t a = argb >> 24;
  const int r = int((argb >> 16) & 0xFF), g = int((argb >> 8) & 0xFF), b = int(argb & 0xFF);
  const int y = RoundSum(257 * r + 504 * g + 98 * b, 1000, {{k0_257, r}, {k0_504, g}, {k0_098, b}}) + 16;
  const int u = RoundSum(-148 * r - 291 * g + 439 * b, 1000, {{k0_148, r, true}, {k0_291, g, true}, {k0_439, b}}) + 128;
  const int v = RoundSum(439 * r - 368 * g - 71 * b, 1000, {{k0_439, r}, {k0_368, g, true}, {k0_071, b, true}}) + 128;
  return uint16_t((a & 0xF0u) << 8 | HighNibble(y) << 4 | HighNibble(u) | HighNibble(v) >> 4);
}

uint32_t Ayuv16ToArgb(uint16_t ayuv) {
  const uint32_t a = uint32_t(Widen(uint32_t(ayuv) >> 12));
  const int y = Widen((ayuv >> 8) & 0xFu) - 16;
  const int u = Widen((ayuv >> 4) & 0xFu) - 128;
  const int v = Widen(ayuv & 0xFu) - 128;
  constexpr int64_t kScale = 10000000;
  const int64_t yy = int64_t(11643828) * y;
  const uint32_t r = Channel(RoundSum(yy + int64_t(15960000) * v, kScale, {{k1_1643828, y}, {k1_596, v}, {}}));
  const uint32_t g = Channel(RoundSum(yy - int64_t(3910000) * u - int64_t(8130000) * v, kScale,
                                      {{k1_1643828, y}, {k0_391, u, true}, {k0_813, v, true}}));
  const uint32_t b = Channel(RoundSum(yy + int64_t(20180000) * u, kScale, {{k1_1643828, y}, {k2_018, u}, {}}));
  return a | r << 8 | g << 16 | b << 24;
}

}  // namespace kv
