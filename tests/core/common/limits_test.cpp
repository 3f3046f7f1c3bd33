/*
 * Checks how limits turn their figures into text and refusals. GroupedNumber puts a comma every
 * three digits, and SizeText names a binary unit only when the value is a whole number of it.
 * LimitPhrase joins a limit's name, the actual figure, the bound and any advice into one sentence.
 * A bound is either fixed or scales with the input size, and then allowed() saturates instead of
 * wrapping. LimitError carries that phrase, after a path, as the detail of an error whose kind and
 * message stay as given.
 */
#include "core/common/limits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using kv::Limit;
using kv::LimitScale;
using kv::LimitUnit;

TEST(Limits, FiguresReadWithSeparatorsAndWholeMebibytes) {
  struct Case {
    uint64_t n;
    const char* count;
    const char* size;
  } cases[] = {
      {0, "0", "0 bytes"},
      {1, "1", "1 byte"},
      {999, "999", "999 bytes"},
      {1000, "1,000", "1,000 bytes"},
      {4096, "4,096", "4,096 bytes"},
      {1 << 20, "1,048,576", "1 MiB"},
      {(1 << 20) + 1, "1,048,577", "1,048,577 bytes"},
      {uint64_t(3) << 30, "3,221,225,472", "3 GiB"},
      {uint64_t(1536) << 20, "1,610,612,736", "1,536 MiB"},
      {std::numeric_limits<uint64_t>::max(), "18,446,744,073,709,551,615", "18,446,744,073,709,551,615 bytes"},
  };
  // 1 << 20 reads "1 MiB", but one byte more falls back to bytes; 1536 << 20 is 1.5 GiB, not a
  // whole number, so it stays in MiB.
  for (const Case& c : cases) {
    EXPECT_EQ(kv::GroupedNumber(c.n), c.count);
    EXPECT_EQ(kv::SizeText(c.n), c.size);
  }
}

TEST(Limits, OnePhraseNamesTheLimitAndTheFigures) {
  constexpr Limit kSearch{"palette search", 4096, LimitUnit::Count, LimitScale::Absolute, "addresses",
                          "a search may keep", "give a more specific colour or --start", "a test"};
  // Two bytes are allowed per input byte, so with an input of 1,000,000 the bound in the phrase
  // below becomes 2,000,000 bytes, and the phrase adds how it was derived.
  constexpr Limit kShared{"ROM entry data", 2, LimitUnit::Bytes, LimitScale::PerInputByte, {},
                          "the entries of a ROM may hold", "entries share their data", "a test"};
  struct Case {
    const char* what;
    Limit limit;
    uint64_t actual;
    const char* how;
    uint64_t input;
    const char* phrase;
  } cases[] = {
      {"a count with advice", kSearch, 1047807, "found", 0,
       "palette search: 1,047,807 addresses found, more than the 4,096 a search may keep; give a more specific "
       "colour or --start"},
      {"a size", kv::limits::kStringsFile, 70000000, "", 0,
       "strings.bin size: 70,000,000 bytes, more than the 64 MiB a string table is read from"},
      {"a bound that scales with the input", kShared, 5000000, "held by the entries", 1000000,
       "ROM entry data: 5,000,000 bytes held by the entries, more than the 2,000,000 bytes the entries of a ROM may "
       "hold (2 per byte of its 1,000,000 bytes); entries share their data"},
      {"a caller's own bound", kv::limits::kGunzipOutput.with(1 << 20), (1 << 20) + 1, "inflated so far", 0,
       "payload size: 1,048,577 bytes inflated so far, more than the 1 MiB a payload may hold"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kv::LimitPhrase(c.limit, c.actual, c.how, c.input), c.phrase) << c.what;
  }
}

TEST(Limits, BoundsThatScaleWithTheInputSaturate) {
  constexpr Limit kPerByte{"pixels", 128, LimitUnit::Count, LimitScale::PerInputByte, "pixels", "a file may hold",
                           {}, "a test"};
  EXPECT_EQ(kPerByte.allowed(10), 1280u);
  EXPECT_FALSE(kPerByte.exceeded(1280, 10));
  EXPECT_TRUE(kPerByte.exceeded(1281, 10));
  // (2^64 - 1) / 2 times 128 does not fit in 64 bits, so the bound is clamped to the largest value
  // rather than wrapping to a small one.
  EXPECT_EQ(kPerByte.allowed(std::numeric_limits<uint64_t>::max() / 2), std::numeric_limits<uint64_t>::max())
      << "no wrap-around to a small bound";
  EXPECT_EQ(kv::limits::kFontsFile.allowed(12345), kv::limits::kFontsFile.value) << "a fixed bound ignores the input";
}

TEST(Limits, ARefusalKeepsItsMessageAndCarriesThePhrase) {
  const kv::Error e = kv::LimitError(kv::ErrorKind::Refused, "File \"fonts.bin\" ERROR !", "\"/rom/Fonts.bin\"",
                                     kv::limits::kFontsFile, 300000000);
  EXPECT_EQ(e.kind(), kv::ErrorKind::Refused);
  EXPECT_EQ(e.message(), "File \"fonts.bin\" ERROR !");
  // The detail is the path, a colon, then the phrase; 300,000,000 exceeds the 268,435,456 bytes of
  // 256 MiB.
  EXPECT_EQ(e.detail(),
            "\"/rom/Fonts.bin\": fonts.bin size: 300,000,000 bytes, more than the 256 MiB a fonts.bin is read up to");
}

}  // namespace
