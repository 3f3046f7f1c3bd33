/*
 * Checks the bitrate table search in three ways: against NaiveStart, a brute-force restatement of
 * the rule, on planted and random files; by how a table's extent is cut to whole groups of three
 * rows; and through a load, edit and save of a section. Files are words of 0xEEEEEEEE, which match
 * no type code. Tables are planted by PutBitrateTable at four words per row: type, Mbps, low range
 * and high range.
 */
#include "tuning/bitrate.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "core/common/crc32.h"
#include "tuning/mod_copy.h"
#include "support/test_support.h"
#include "tuning/tuning_fixtures.h"

namespace {

using kvtest::Bytes;
using kvtest::PutU32;
using kvtest::U32At;
using kvtest::Words;

// Takes a word index, not a byte offset; row i's type word lands at word at + 4 * i.
void PutTable(Bytes& f, size_t at, uint32_t type, size_t rows) { kvtest::PutBitrateTable(f, at, type, rows); }

std::optional<kv::BitrateTable> Find(const Bytes& f) {
  kv::NoProgress progress;
  return kv::FindBitrateTable(f, progress);
}

// The definition: codes 3, 2, 1; the first index j < words - 140 whose type
// words j, j+4, ..., j+140 hold the code; j = 0 counts as none.
std::optional<uint64_t> NaiveStart(const Bytes& f) {
  const size_t n = f.size() / 4;
  // Codes are tried from 3 down, so a code-3 table beats a code-1 table wherever either lies; the
  // loop ends after code 1, when code drops to 0.
  for (uint32_t code = 3; code >= 1; --code) {
    for (size_t j = 0; j + 140 < n; ++j) {
      bool all = true;
      // k takes the 36 values 0, 4, ..., 140, so a match needs 36 rows' type words; a table of 35
      // rows falls one short.
      for (size_t k = 0; k <= 140 && all; k += 4) all = U32At(f, 4 * (j + k)) == code;
      if (!all) continue;
      // A match at j = 0 ends the search for this code even if a later j would match, and the next
      // code is tried; this is why a code 3 at index 0 hides a later code 3.
      if (j != 0) return j;
      break;
    }
  }
  return std::nullopt;
}

TEST(BitrateRecognition, CodesInOrderAndTheFirstIndex) {
  struct Case {
    const char* what;
    std::vector<std::tuple<size_t, uint32_t, size_t>> tables;  // word, code, rows
    std::optional<uint64_t> start;
    size_t rows;
  };
  // Last case: 36 rows from word 1856 end at word 2000, but groups start at 1856 + 12g and the
  // group at 1988 is not before 2000 - 12, so only 11 groups, 33 rows, are shown.
  const Case cases[] = {
      {"one table of code 1", {{101, 1, 36}}, 101, 36},
      {"code 3 after code 1 wins", {{64, 1, 36}, {1001, 3, 36}}, 1001, 36},
      {"code 3 before code 1 wins", {{64, 3, 36}, {1001, 1, 36}}, 64, 36},
      {"code 2 wins over code 1", {{64, 1, 40}, {1001, 2, 36}}, 1001, 36},
      {"35 rows are no table", {{64, 3, 35}}, std::nullopt, 0},
      {"the first of two code-3 tables", {{999, 3, 36}, {401, 3, 39}}, 401, 39},
      {"a match at index 0 counts as none", {{0, 3, 36}}, std::nullopt, 0},
      {"code 3 at index 0 gives way to code 1", {{0, 3, 36}, {1001, 1, 36}}, 1001, 36},
      {"code 3 at index 0 hides a later code 3", {{0, 3, 36}, {601, 3, 36}, {1201, 2, 36}}, 1201, 36},
      {"a table ending at the last word shows 11 groups", {{2000 - 144, 2, 36}}, 2000 - 144, 33},
  };
  for (const Case& c : cases) {
    Bytes f = Words(2000);
    for (const auto& [at, code, rows] : c.tables) PutTable(f, at, code, rows);
    const auto table = Find(f);
    ASSERT_EQ(table.has_value(), c.start.has_value()) << c.what;
    EXPECT_EQ(NaiveStart(f), c.start) << c.what;
    if (!table) continue;
    EXPECT_EQ(table->startWord, *c.start) << c.what;
    EXPECT_EQ(table->rows.size(), c.rows) << c.what;
  }
}

TEST(BitrateRecognition, ExtentTakesWholeGroupsOfThree) {
  Bytes f = Words(3000);
  PutTable(f, 500, 3, 41);  // 13 whole groups and two rows
  auto table = Find(f);
  ASSERT_TRUE(table);
  // The 41 rows keep 13 groups, 39 rows; startOffset is in bytes, 4 * 500 = 2000.
  EXPECT_EQ(table->rows.size(), 39u);
  EXPECT_EQ(table->startOffset(), 2000u);
  // Row 38 of the fixture: Mbps 10 + 38, ranges 8 + 38 and 12 + 38.
  EXPECT_EQ(table->rows[38], (kv::BitrateRow{3, 48.0f, 46.0f, 50.0f}));

  // A group stops the table when any of its three type words differs.
  PutU32(f, 4 * (500 + 4 * 37), 2);
  // Row 37's type word (word 500 + 4 * 37) is now 2, which breaks the group of rows 36 to 38, so
  // 12 groups, 36 rows, remain.
  table = Find(f);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->rows.size(), 36u);

  // The last group must start before word count - 12.
  Bytes edge = Words(144 + 12 + 1);
  // 157 words with the table from word 1: group 12 starts at word 1 + 12 * 12 = 145, and 145 is
  // not before 157 - 12, so it is left out.
  PutTable(edge, 1, 1, 39);
  table = Find(edge);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->rows.size(), 36u) << "group at word 145 is not before 157 - 12";
  // One more word makes the limit 158 - 12 = 146, which admits the group at 145.
  edge.resize(edge.size() + 4, 0xEE);
  EXPECT_EQ(Find(edge)->rows.size(), 39u);
}

TEST(BitrateRecognition, AgreesWithTheDefinitionOnRandomWords) {
  std::mt19937 rng(9);
  for (int round = 0; round < 60; ++round) {
    Bytes f(4 * (300 + rng() % 3000) + rng() % 4);
    for (size_t w = 0; w < f.size() / 4;) {
      const uint32_t v = rng() % 5;
      for (size_t k = 0, run = 1 + rng() % 60; k < run && w < f.size() / 4; ++k, ++w) PutU32(f, 4 * w, v);
    }
    // Every third round plants a 36-row table (144 words) of a random code below word count - 150,
    // so it fits; it may still lose to a chance match, which is why the expected start comes from
    // NaiveStart.
    if (round % 3 == 0) PutTable(f, rng() % (f.size() / 4 - 150), 1 + rng() % 3, 36);
    const auto table = Find(f);
    const auto naive = NaiveStart(f);
    ASSERT_EQ(table.has_value(), naive.has_value()) << "round " << round;
    if (table) {
      ASSERT_EQ(table->startWord, *naive) << "round " << round;
    }
  }
}

TEST(BitrateValues, MbpsIsShownAndSavedWithOneDecimal) {
  EXPECT_EQ(kv::MbpsText(kv::ShownMbps(12.34f)), "12.3");
  EXPECT_EQ(kv::ShownRow({3, 12.34f, 1.5f, 2.5f}), (kv::BitrateRow{3, 12.3f, 1.5f, 2.5f}));
  // 12.25 is exact in a float, so the tie rounds to even, 12.2; the float nearest 12.35 lies just
  // above it, giving 12.4.
  EXPECT_EQ(kv::ShownMbps(12.25f), 12.2) << "halves to even";
  EXPECT_EQ(kv::ShownMbps(12.35f), 12.4) << "12.35f lies above the half";
  EXPECT_EQ(kv::MbpsText(kv::ShownMbps(24.0f)), "24.0");
  EXPECT_EQ(kv::RangeText(20.0f), "20.000");
  EXPECT_EQ(kv::RangeText(1234.5f), "1234.500") << "no digit grouping";
  EXPECT_EQ(kv::ShortestText(0.1f), "0.1");
}

TEST(BitrateValues, NumbersUseThePointWhateverTheLocale) {
  EXPECT_EQ(kv::ParseNumber("12.5"), 12.5);
  EXPECT_EQ(kv::ParseNumber(" 7 "), 7.0);
  EXPECT_EQ(kv::ParseNumber("-0.5"), -0.5);
  EXPECT_EQ(kv::ParseNumber("1e1"), 10.0);
  for (const char* bad : {"", " ", "12,5", "1 000", "abc", "12.5x", "0x10"}) EXPECT_FALSE(kv::ParseNumber(bad)) << bad;
  EXPECT_EQ(kv::ParseTypeCode("3"), 3u);
  EXPECT_EQ(kv::ParseTypeCode("4294967295"), 4294967295u);
  for (const char* bad : {"", "-1", "1.0", "4294967296", "x"}) EXPECT_FALSE(kv::ParseTypeCode(bad)) << bad;
  const kv::Error e = kv::InvalidCellError(2, 2, "12,5");
  EXPECT_EQ(e.message(), "Not a valid number !");
  EXPECT_EQ(e.detail(), "Row 2, column \"Mbps\": \"12,5\" is not a number");
}

class BitrateFileTest : public kvtest::TempDirTest {};

TEST_F(BitrateFileTest, SaveWritesEveryRowAndFixesTheCrc) {
  Bytes payload = Words(1000);
  PutTable(payload, 100, 3, 36);
  PutU32(payload, 4 * 101, std::bit_cast<uint32_t>(12.34f));
  payload.push_back(0x5A);  // a size that is not a multiple of 4
  const Bytes section = kvtest::Section(payload);
  kvtest::WriteFile(dir / "Pri.bin", section);

  Bytes loaded = kv::LoadBitrateFile(dir / "Pri.bin");
  auto table = Find(loaded);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->startOffset(), 256u + 400u);
  std::vector<kv::BitrateRow> rows;
  // Rows go through ShownRow as the editor shows them, so row 0's 12.34 is written back as 12.3.
  for (const auto& r : table->rows) rows.push_back(kv::ShownRow(r));
  rows[1].mbps = 30.5f;
  kv::WriteBitrateRows(loaded, table->startWord, rows);
  kv::WriteModCopy(kv::ModPathFor(dir / "Pri.bin"), loaded, true);

  const Bytes saved = kvtest::ReadFile(dir / "Pri.mod");
  ASSERT_EQ(saved.size(), section.size());
  EXPECT_EQ(saved.back(), 0x5A) << "trailing bytes kept";
  EXPECT_EQ(U32At(saved, 0), kv::Crc32Buf(std::span(saved).subspan(256)));
  EXPECT_TRUE(std::equal(saved.begin() + 4, saved.begin() + 256, section.begin() + 4)) << "other header fields kept";

  const auto again = Find(saved);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->rows[0].mbps, 12.3f) << "an unedited Mbps is saved rounded";
  EXPECT_EQ(again->rows[1], (kv::BitrateRow{3, 30.5f, 9.0f, 13.0f}));
  EXPECT_EQ(again->rows[35], table->rows[35]);
}

TEST_F(BitrateFileTest, OnlyMainCodeSectionsAreRead) {
  kvtest::WriteFile(dir / "Bak.bin", Words(1000));
  EXPECT_TRUE(kvtest::Refuses([&] { kv::LoadBitrateFile(dir / "Bak.bin"); }, kv::ErrorKind::NotFound,
                              "Not found Bitrate Table!", "Bak.bin"));
  // With 200 words, 11 rows from word 160 would need words up to 204 and are refused; 10 rows end
  // exactly at word 200.
  Bytes f = Words(200);
  EXPECT_THROW(kv::WriteBitrateRows(f, 160, std::vector<kv::BitrateRow>(11)), kv::Error);
  EXPECT_NO_THROW(kv::WriteBitrateRows(f, 160, std::vector<kv::BitrateRow>(10)));
}

}  // namespace
