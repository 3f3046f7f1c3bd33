/*
 * Checks hex parsing and formatting by feeding each case table through a parameterized test: two
 * lenient parsers that yield a number for any text, a strict parser that returns an empty optional
 * when it refuses, and fixed-width formatters. Each case struct's operator<< prints the quoted
 * text, so a failing case is named in the test output.
 */
#include "core/common/hex.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

struct HexCase {
  const char* text;
  uint32_t value;
  friend std::ostream& operator<<(std::ostream& os, const HexCase& c) { return os << '"' << c.text << '"'; }
};

class HexCellToIntTest : public ::testing::TestWithParam<HexCase> {};
TEST_P(HexCellToIntTest, Parses) { EXPECT_EQ(kv::HexCellToInt(GetParam().text), GetParam().value); }
// The cell parser reads digits after "0x" and stops at the first non-hex character ("0x12G4" gives
// 0x12). It keeps at most eight digits ("0x123456789" gives 0x12345678), and it returns 0 for
// empty or bare-prefix text.
INSTANTIATE_TEST_SUITE_P(Cells, HexCellToIntTest,
                         ::testing::Values(HexCase{"0x0000ABCD", 0xABCD}, HexCase{"0x", 0}, HexCase{"", 0},
                                           HexCase{"0x12G4", 0x12}, HexCase{"0xffffffff", 0xFFFFFFFF},
                                           HexCase{"0x 1F ", 0x1F}, HexCase{"0x123456789", 0x12345678}));

class HexTextToIntTest : public ::testing::TestWithParam<HexCase> {};
TEST_P(HexTextToIntTest, Parses) { EXPECT_EQ(kv::HexTextToInt(GetParam().text), GetParam().value); }
// Same eight-digit cap without a prefix; a leading space is accepted and text with no digits gives
// 0.
INSTANTIATE_TEST_SUITE_P(Texts, HexTextToIntTest,
                         ::testing::Values(HexCase{"00010000", 0x10000}, HexCase{"FFFF", 0xFFFF},
                                           HexCase{"123456789", 0x12345678}, HexCase{"", 0},
                                           HexCase{"zz", 0}, HexCase{" ab", 0xAB}, HexCase{"aBcD", 0xABCD}));

// Typed hexadecimal numbers: every character counts, and nothing wraps.
struct StrictCase {
  const char* text;
  // Inclusive upper bound: "E" with maximum 0xE is accepted, "F" is refused.
  uint64_t maximum;
  std::optional<uint64_t> value;
  friend std::ostream& operator<<(std::ostream& os, const StrictCase& c) { return os << '"' << c.text << '"'; }
};

class ParseHexNumberTest : public ::testing::TestWithParam<StrictCase> {};
TEST_P(ParseHexNumberTest, ParsesOrRefuses) {
  EXPECT_EQ(kv::ParseHexNumber(GetParam().text, GetParam().maximum), GetParam().value);
}
// Leading zeros are allowed beyond sixteen digits as long as the value fits, while seventeen
// significant digits overflow and are refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseHexNumberTest,
    ::testing::Values(StrictCase{"0x1aF", UINT64_MAX, 0x1AF}, StrictCase{"0XDB8", UINT64_MAX, 0xDB8},
                      StrictCase{"100", UINT64_MAX, 0x100}, StrictCase{"0", UINT64_MAX, 0},
                      StrictCase{"0x", UINT64_MAX, std::nullopt}, StrictCase{"", UINT64_MAX, std::nullopt},
                      StrictCase{"x10", UINT64_MAX, std::nullopt}, StrictCase{"0x0x1", UINT64_MAX, std::nullopt},
                      StrictCase{"12 ", UINT64_MAX, std::nullopt}, StrictCase{"+1", UINT64_MAX, std::nullopt},
                      StrictCase{"FFFFFFFFFFFFFFFF", UINT64_MAX, UINT64_MAX},
                      StrictCase{"10000000000000000", UINT64_MAX, std::nullopt},
                      StrictCase{"0x00000000000000000001", UINT64_MAX, 1},
                      StrictCase{"FFFFFFFF", 0xFFFFFFFF, 0xFFFFFFFF}, StrictCase{"100000000", 0xFFFFFFFF, std::nullopt},
                      StrictCase{"F", 0xE, std::nullopt}, StrictCase{"E", 0xE, 0xE}));

TEST(HexFormat, FixedWidthUpperCase) {
  EXPECT_EQ(kv::Hex8(0xabc), "0x00000ABC");
  EXPECT_EQ(kv::Hex4(0x1f), "0x001F");
  EXPECT_EQ(kv::Hex2(0xa), "0x0A");
  // The width is a minimum: a value needing ten digits is not cut to six.
  EXPECT_EQ(kv::HexDigits(0x1234567890ull, 6), "1234567890");
}

}  // namespace
