/*
 * Checks the light-meter block rule, IsLightMeterBlock, and the fast search FindLightMeterBlocks
 * against it, using one near miss per condition and skewed random data. A block is 960 bytes:
 * Center, Average and Spot tables of 8 mirrored rows of 12 weights, then 672 zero bytes. The
 * search runs from a start offset up to size - 961, refuses a later start and stops on cancel.
 * Further cases read, write and parse the tables, and check that .mod copies get their Crc32 fixed
 * only for main code sections.
 */
#include "tuning/light_meter.h"

#include <gtest/gtest.h>

#include <random>

#include "core/common/crc32.h"
#include "tuning/mod_copy.h"
#include "support/test_support.h"
#include "tuning/tuning_fixtures.h"

namespace {

using kvtest::Bytes;
using kvtest::FileWithBlocks;

Bytes Block() { return kvtest::LightMeterBlock(); }

std::vector<uint64_t> Find(const Bytes& f, uint64_t start = 0) {
  kv::NoProgress progress;
  return kv::FindLightMeterBlocks(f, start, progress);
}

// The definition, offset by offset.
std::vector<uint64_t> NaiveFind(const Bytes& f, uint64_t start) {
  std::vector<uint64_t> out;
  // The size check keeps size - 961 from wrapping below zero; offsets stop at size - 961, so a
  // block whose last byte is the file's last byte is never searched.
  for (uint64_t p = start; f.size() > 960 && p <= f.size() - 961; ++p)
    if (kv::IsLightMeterBlock(std::span(f).subspan(p))) out.push_back(p);
  return out;
}

TEST(LightMeterRecognition, EachConditionAndItsNearMiss) {
  struct Case {
    const char* what;
    void (*edit)(Bytes&);
    bool recognised;
  };
  // A Spot row with 7 at both ends stays mirrored yet fails, since weights run from 0 to 6; byte
  // 96 + 84, set to 1, is the first weight of Average row 7, whose last weight is 0.
  const Case cases[] = {
      {"the block as built", [](Bytes&) {}, true},
      {"weight 6 at both ends of a Spot row", [](Bytes& b) { b[192] = b[203] = 6; }, true},
      {"weight 7 at both ends of a Spot row", [](Bytes& b) { b[192] = b[203] = 7; }, false},
      {"Center rows 0 1 2 3 4 5 6 5 4 3 2 1", [](Bytes& b) {
         const uint8_t row[12] = {0, 1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1};
         std::copy(row, row + 12, b.begin());
       }, false},
      {"last Average row not mirrored", [](Bytes& b) { b[96 + 84] = 1; }, false},
      {"Center holds 96 equal weights", [](Bytes& b) { std::fill(b.begin(), b.begin() + 96, 2); }, false},
      {"Center equal but for two mirrored weights", [](Bytes& b) {
         std::fill(b.begin(), b.begin() + 96, 2);
         // Bytes 84 and 95 are both ends of Center row 7, so the row stays mirrored and the table
         // is no longer all equal; an all-equal Center is refused, while all-equal Average and
         // Spot pass.
         b[95] = b[84] = 3;
       }, true},
      {"Average and Spot all equal", [](Bytes& b) { std::fill(b.begin() + 96, b.begin() + 288, 4); }, true},
      {"671 zero bytes, then one non-zero", [](Bytes& b) { b[959] = 1; }, false},
      {"first zero byte non-zero", [](Bytes& b) { b[288] = 1; }, false},
  };
  for (const Case& c : cases) {
    Bytes b = Block();
    c.edit(b);
    EXPECT_EQ(kv::IsLightMeterBlock(b), c.recognised) << c.what;
    // The fast search must agree with the definition wherever the block lies.
    Bytes f(3000, 0x77);
    std::copy(b.begin(), b.end(), f.begin() + 1001);
    EXPECT_EQ(Find(f), c.recognised ? std::vector<uint64_t>{1001} : std::vector<uint64_t>{}) << c.what;
  }
  const Bytes block = Block();
  EXPECT_FALSE(kv::IsLightMeterBlock(std::span(block).first(959))) << "a short span";
}

TEST(LightMeterSearch, FindsEveryBlockInOrderFromTheStart) {
  const Bytes f = FileWithBlocks(8000, {0, 2500, 5000});
  EXPECT_EQ(Find(f), (std::vector<uint64_t>{0, 2500, 5000}));
  EXPECT_EQ(Find(f, 1), (std::vector<uint64_t>{2500, 5000}));
  EXPECT_EQ(Find(f, 5000), (std::vector<uint64_t>{5000}));
}

TEST(LightMeterSearch, SearchedOffsetsEndAtSizeMinus961) {
  // A block whose last byte is the file's last byte lies one past the range.
  EXPECT_EQ(Find(FileWithBlocks(2000, {1040})), std::vector<uint64_t>{});
  EXPECT_EQ(Find(FileWithBlocks(2001, {1040})), std::vector<uint64_t>{1040});
  // A start up to size - 961 is searched; one past it is refused.
  EXPECT_EQ(Find(FileWithBlocks(2001, {1040}), 1040), std::vector<uint64_t>{1040});
  // 2001 - 961 = 1040 is the last start accepted; 0x00000410 equals 1040.
  EXPECT_TRUE(kvtest::Refuses([] { Find(FileWithBlocks(2001, {1040}), 1041); }, "Select start address !",
                              "0x00000410"));
  // A file of 960 bytes is too short for any search; it finds nothing.
  EXPECT_EQ(Find(Block(), 0x7FFFFFFF), std::vector<uint64_t>{});
}

TEST(LightMeterSearch, AgreesWithTheDefinitionOnSkewedRandomData) {
  // Bytes mostly 0 or small, so that zero runs, weight runs and near-misses
  // turn up everywhere; blocks planted on top.
  std::mt19937 rng(13);
  for (int round = 0; round < 40; ++round) {
    Bytes f(20000);
    std::discrete_distribution<int> kind({50, 30, 20});
    for (size_t i = 0; i < f.size();) {
      // Odd rounds use runs of up to 900 bytes, long enough to come near the 672-byte zero tail.
      const size_t run = 1 + rng() % (round % 2 ? 900 : 60);
      const int k = kind(rng);
      for (size_t j = 0; j < run && i < f.size(); ++j, ++i)
        f[i] = k == 0 ? 0 : k == 1 ? uint8_t(rng() % 7) : uint8_t(rng());
    }
    for (int n = 0; n < 3; ++n) {
      Bytes b = Block();
      if (rng() % 2) std::fill(b.begin() + 96, b.begin() + 288, uint8_t(rng() % 7));
      // Keeping at below size - 960 holds each block inside the file; planted blocks may overlap
      // one another, so the expected offsets come from NaiveFind rather than from where blocks
      // were planted.
      const size_t at = rng() % (f.size() - 960);
      std::copy(b.begin(), b.end(), f.begin() + std::ptrdiff_t(at));
    }
    const uint64_t start = rng() % 5000;
    ASSERT_EQ(Find(f, start), NaiveFind(f, start)) << "round " << round;
  }
}

TEST(LightMeterSearch, CancelStopsTheSearch) {
  kvtest::RecordingProgress progress;
  // With cancelAfter at 0 the progress asks to cancel, and the search over 4 MiB of 0xA5 must end
  // with a Cancelled error carrying kCancelledText.
  progress.cancelAfter = 0;
  const Bytes f(4 << 20, 0xA5);
  EXPECT_TRUE(kvtest::Refuses([&] { kv::FindLightMeterBlocks(f, 0, progress); }, kv::ErrorKind::Cancelled,
                              kv::kCancelledText));
}

TEST(LightMeterTables, ReadAndWriteTheThreeTablesInPlace) {
  Bytes f = FileWithBlocks(3000, {700});
  kv::LightMeterWeights w = kv::ReadLightMeterWeights(f, 700);
  EXPECT_EQ(kv::LightMeterTableDigits(w[kv::kCenterTable]).substr(0, 24), "012345543210001234432100");
  w[kv::kSpotTable][95] = 6;
  w[kv::kAverageTable][0] = 5;
  kv::WriteLightMeterWeights(f, 700, w);
  // Average starts at block byte 96 and Spot at 192, so Spot weight 95 is byte 287, the last table
  // byte.
  EXPECT_EQ(f[700 + 96], 5);
  EXPECT_EQ(f[700 + 287], 6);
  EXPECT_EQ(f[700 + 288], 0) << "zero bytes untouched";
  EXPECT_EQ(f[699], 0xA5);

  const Bytes before = f;
  w[kv::kCenterTable][5] = 7;
  EXPECT_THROW(kv::WriteLightMeterWeights(f, 700, w), kv::Error);
  EXPECT_EQ(f, before) << "a refused weight changes nothing";
  // At 3000 - 287 the 288 table bytes would end one byte past the file's 3000.
  EXPECT_THROW(kv::ReadLightMeterWeights(f, 3000 - 287), kv::Error);
  EXPECT_THROW(kv::WriteLightMeterWeights(f, UINT64_MAX, w), kv::Error);
}

TEST(LightMeterTables, DigitsParseRowByRow) {
  const std::string digits = std::string(12, '1') + std::string(84, '6');
  const kv::LightMeterTable t = kv::ParseLightMeterTable(digits, kv::kSpotTable);
  EXPECT_EQ(t[11], 1);
  EXPECT_EQ(t[12], 6);
  EXPECT_EQ(kv::LightMeterTableDigits(t), digits);

  struct Bad {
    std::string digits;
    const char* detail;
  };
  // Digit 14 (index 13) is row 2, column 2; a space as the 96th character falls on row 8, column
  // 12 and counts as empty, not as a digit.
  const Bad bad[] = {
      {std::string(95, '0'), "Spot table: 95 weights given, a table holds 96"},
      {std::string(13, '0') + "7" + std::string(82, '0'), "Spot table, row 2, column 2 holds \"7\", not a weight from 0 to 6"},
      {std::string(95, '0') + " ", "Spot table, row 8, column 12 is empty"},
  };
  for (const Bad& b : bad) {
    EXPECT_TRUE(kvtest::Refuses([&] { kv::ParseLightMeterTable(b.digits, kv::kSpotTable); }, "Not a valid weight !",
                                b.detail));
  }
}

class ModCopyTest : public kvtest::TempDirTest {};

TEST_F(ModCopyTest, MainCodeSectionsGetTheirCrcFixedOthersStayAsLoaded) {
  Bytes loaded = kvtest::Section(FileWithBlocks(3000, {100}));
  // Payload bytes 100 and 111 are both ends of Center row 0, so the block stays valid.
  loaded[256 + 100] = 6;  // an edit after the header: the stored Crc32 is stale now
  loaded[256 + 111] = 6;
  for (const char* name : {"Pri.bin", "Sec1.bin", "pri.bin", "Dsp.bin"}) {
    const auto target = kv::ModPathFor(dir / name);
    // The flag from IsMainCodeSectionName alone decides the Crc32; lower-case pri.bin and Dsp.bin
    // are written as loaded.
    kv::WriteModCopy(target, loaded, kv::IsMainCodeSectionName(name));
    const Bytes written = kvtest::ReadFile(target);
    ASSERT_EQ(written.size(), loaded.size()) << name;
    const bool fixed = std::string(name) == "Pri.bin" || std::string(name) == "Sec1.bin";
    const uint32_t crc = kv::Crc32Buf(std::span(written).subspan(256));
    EXPECT_EQ(kvtest::U32At(written, 0) == crc, fixed) << name;
    EXPECT_TRUE(std::equal(written.begin() + 4, written.end(), loaded.begin() + 4)) << name << ": only Crc32 differs";
  }
  EXPECT_EQ(kv::ModPathFor(dir / "Pri.bin"), dir / "Pri.mod");
  // ModPathFor swaps the extension for .mod, or appends .mod when there is none.
  EXPECT_EQ(kv::ModPathFor(dir / "noext"), dir / "noext.mod");
}

}  // namespace
