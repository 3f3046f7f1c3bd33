#include "resources/colour/colour_convert.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/common/crc32.h"

namespace {

struct ToAyuv {
  uint32_t argb;
  uint16_t ayuv;
  friend void PrintTo(const ToAyuv& c, std::ostream* os) { *os << "0x" << std::hex << std::uppercase << c.argb; }
};

class ArgbToAyuv16Test : public ::testing::TestWithParam<ToAyuv> {};

TEST_P(ArgbToAyuv16Test, Converts) {
  EXPECT_EQ(kv::ArgbToAyuv16(GetParam().argb), GetParam().ayuv) << std::hex << GetParam().argb;
}

// Expected values come from an exact rational evaluation of the formulas
// that rounds each product and sum to a 64-bit mantissa, apart from this
// code. Comments give Y, U or V before the nibble step.
INSTANTIATE_TEST_SUITE_P(
    Colours, ArgbToAyuv16Test,
    ::testing::Values(
        ToAyuv{0xFFFFFFFF, 0xFF88},  // Y 235 = 0xEB, bit 3 set: +7 -> 0xF2; U = V = 128
        ToAyuv{0xFF000000, 0xF188},  // Y 16
        ToAyuv{0x00FF0000, 0x056F},  // Y 82 (0x52, kept); U 90 (0x5A -> 0x61); V 240 (no +7 at 240)
        ToAyuv{0x8000FF00, 0x8932},  // alpha keeps its high nibble
        ToAyuv{0x7F0000FF, 0x73F7},  // alpha 0x7F -> 7; U 240
        ToAyuv{0xFF000052, 0xF1A8},  // Y 24 = 0x18: +7 gives 0x1F, nibble stays 1
        ToAyuv{0xFF00005C, 0xF2A8},  // Y 25 = 0x19: +7 carries into nibble 2
        ToAyuv{0xFF808080, 0xF888},
        // Y sums on a half. B 250: 0.098 x 250 comes out as exactly 24.5 and
        // rounds to the even 24 (Y 40 = 0x28 -> nibble 2), not up to 25.
        ToAyuv{0xFF0000FA, 0xF2F7},
        // R 70, G 10, B 15: exactly 24.5, but the extended sum lies just above
        // it and rounds to 25 (Y 41 = 0x29 -> nibble 3).
        ToAyuv{0xFF460A0F, 0xF38A},
        // G 230, B 210: exactly 136.5, the extended sum lies just below (136).
        ToAyuv{0xFF00E6D2, 0xF9A2}));

struct ToArgb {
  uint16_t ayuv;
  uint32_t bytes;  // alpha, red, green, blue from the lowest byte
  friend void PrintTo(const ToArgb& c, std::ostream* os) { *os << "0x" << std::hex << std::uppercase << c.ayuv; }
};

class Ayuv16ToArgbTest : public ::testing::TestWithParam<ToArgb> {};

TEST_P(Ayuv16ToArgbTest, Converts) {
  EXPECT_EQ(kv::Ayuv16ToArgb(GetParam().ayuv), GetParam().bytes) << std::hex << GetParam().ayuv;
}

INSTANTIATE_TEST_SUITE_P(Colours, Ayuv16ToArgbTest,
                         ::testing::Values(ToArgb{0xFF88, 0xFFFFFFFF},  // white, red clamped from 278
                                           ToArgb{0xF188, 0x111111FF},  // Y 0x1F: 1.1643828 x 15 = 17.47
                                           ToArgb{0x0000, 0x00870000},  // red and blue clamped from below
                                           ToArgb{0x7E3C, 0x6FD8FF7F},  // odd alpha nibble widens to 0x7F
                                           ToArgb{0xA5F0, 0xFF9200A0}, ToArgb{0x1234, 0x0060001F},
                                           ToArgb{0xFFFF, 0xFF7DFFFF}));

// Every result as the extended-precision arithmetic gave it (data/README).
TEST(ColourConvertTest, Ayuv16ToArgbMatchesTheRecordedTableForEveryInput) {
  const std::string path = std::string(KV_TESTS_DIR) + "/resources/colour/data/ayuv16_to_argb.planes.gz";
  gzFile f = gzopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr) << path;
  std::vector<uint8_t> planes(4 * 65536 + 1);
  const int got = gzread(f, planes.data(), unsigned(planes.size()));
  gzclose(f);
  ASSERT_EQ(got, 4 * 65536) << path;

  int mismatches = 0;
  for (uint32_t i = 0; i < 65536; ++i) {
    uint32_t expected = 0;
    for (uint32_t k = 0; k < 4; ++k) expected |= uint32_t(planes[k * 65536 + i]) << (8 * k);
    const uint32_t actual = kv::Ayuv16ToArgb(uint16_t(i));
    if (actual != expected && ++mismatches <= 10) {
      ADD_FAILURE() << std::hex << "Ayuv16ToArgb(0x" << i << ") = 0x" << actual << ", recorded 0x" << expected;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(ColourConvertTest, ArgbToAyuv16MatchesTheRecordedChecksumForEveryColour) {
  kv::Crc32 crc;
  std::vector<uint8_t> run(size_t(2) << 24);
  for (uint32_t alpha : {0x00u, 0x80u, 0xFFu}) {
    for (uint32_t rgb = 0; rgb < (1u << 24); ++rgb) {
      const uint16_t c = kv::ArgbToAyuv16(alpha << 24 | rgb);
      run[2 * rgb] = uint8_t(c);
      run[2 * rgb + 1] = uint8_t(c >> 8);
    }
    crc.update(run);
  }
  EXPECT_EQ(crc.value(), 0x744A021Du);
}

TEST(ColourConvertTest, WhiteAndBlackGoThereAndBack) {
  EXPECT_EQ(kv::Ayuv16ToArgb(kv::ArgbToAyuv16(0xFFFFFFFF)), 0xFFFFFFFFu);
  EXPECT_EQ(kv::Ayuv16ToArgb(kv::ArgbToAyuv16(0xFF000000)), 0x111111FFu);
}

TEST(ColourConvertTest, RotateByteSwapsRedAndBlue) {
  EXPECT_EQ(kv::RotateByte(0x123456), 0x563412u);
  EXPECT_EQ(kv::RotateByte(0xFF00FF), 0xFF00FFu);
  EXPECT_EQ(kv::RotateByte(0x0000FF), 0xFF0000u);
  EXPECT_EQ(kv::RotateByte(0x1FF00FF), 0xFF01FFu) << "bits above red are added in, as the formula says";
}

}  // namespace
