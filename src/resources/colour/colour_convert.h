#pragma once

// Colour forms: the table's 0x00RRGGBB, the window toolkit's 0x00BBGGRR, and
// the 16-bit AYUV colours of camera pictures (alpha in bits 12..15, Y in 8..11,
// U in 4..7, V in 0..3, with Y, U and V in the studio-swing ranges of BT.601).

#include <cstdint>

namespace kv {

// ((v and 0xFF) << 16) + (v and 0xFF00) + (v >> 16): 0x00RRGGBB becomes 0x00BBGGRR.
constexpr uint32_t RotateByte(uint32_t v) { return ((v & 0xFFu) << 16) + (v & 0xFF00u) + (v >> 16); }

// 0xAARRGGBB to 16-bit AYUV. Y, U and V are rounded to the nearest integer,
// halves to even, as 64-bit-mantissa extended arithmetic rounds them (the
// same on every platform, computed in integers); each with bit 3 set (and
// below 240) is then raised by 7 before its high nibble is kept.
uint16_t ArgbToAyuv16(uint32_t argb);

// 16-bit AYUV to a 32-bit value whose bytes from the lowest are alpha, red,
// green, blue (note: not the byte order ArgbToAyuv16 takes). Each nibble n
// widens to n * 16, plus 15 when n is odd; red, green and blue are rounded as
// ArgbToAyuv16 rounds and clamped to 0..255.
uint32_t Ayuv16ToArgb(uint16_t ayuv);

}  // namespace kv
