#include "core/common/hex.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct HexCase {
  const char* text;
  uint32_t value;
  friend std::ostream& operator<<(std::ostream& os, const HexCase& c) { return os << '"' << c.text << '"'; }
};

class HexCellToIntTest : public ::testing::TestWithParam<HexCase> {};
TEST_P(HexCellToIntTest, Parses) { EXPECT_EQ(kv::HexCellToInt(GetParam().text), GetParam().value); }
INSTANTIATE_TEST_SUITE_P(Cells, HexCellToIntTest,
                         ::testing::Values(HexCase{"0x0000ABCD", 0xABCD}, HexCase{"0x", 0}, HexCase{"", 0},
                                           HexCase{"0x12G4", 0x12}, HexCase{"0xffffffff", 0xFFFFFFFF},
                                           HexCase{"0x 1F ", 0x1F}, HexCase{"0x123456789", 0x12345678}));

class HexTextToIntTest : public ::testing::TestWithParam<HexCase> {};
TEST_P(HexTextToIntTest, Parses) { EXPECT_EQ(kv::HexTextToInt(GetParam().text), GetParam().value); }
INSTANTIATE_TEST_SUITE_P(Texts, HexTextToIntTest,
                         ::testing::Values(HexCase{"00010000", 0x10000}, HexCase{"FFFF", 0xFFFF},
                                           HexCase{"123456789", 0x12345678}, HexCase{"", 0},
                                           HexCase{"zz", 0}, HexCase{" ab", 0xAB}, HexCase{"aBcD", 0xABCD}));

TEST(HexFormat, FixedWidthUpperCase) {
  EXPECT_EQ(kv::Hex8(0xabc), "0x00000ABC");
  EXPECT_EQ(kv::Hex4(0x1f), "0x001F");
  EXPECT_EQ(kv::Hex2(0xa), "0x0A");
  EXPECT_EQ(kv::HexDigits(0x1234567890ull, 6), "1234567890");
}

}  // namespace
