/*
 * Checks the palettes that kv::CarriedPalettes carries and the upload that writes them to disk.
 * Each of seven files, looked up by its fileName, must start with four listed colours, hold more
 * than 200 distinct entries and keep every entry within 24 bits. UploadPalettes must write those
 * files into a pal folder under the given directory and replace an existing std.pal. Each file
 * must be 2048 bytes that ImportPalette reads back to the carried colours, with nothing else left
 * in the folder. A pal path that is a plain file must make the upload throw kv::Error.
 */
#include "resources/colour/carried_palettes.h"

#include <gtest/gtest.h>

#include <set>
#include <ostream>

#include "core/common/error.h"
#include "resources/colour/palette_file.h"
#include "support/image_builder.h"

namespace {

// One row of the parameterised test: a carried file name and the colours expected at its entries 0
// to 3.
struct FirstColours {
  const char* file;
  uint32_t first[4];
  // Named by its row, not dumped byte by byte, in test names and failures.
  friend void PrintTo(const FirstColours& c, std::ostream* os) { *os << c.file; }
};

class CarriedPaletteTest : public ::testing::TestWithParam<FirstColours> {};

TEST_P(CarriedPaletteTest, StartsWithItsColoursAndFillsAllLines) {
  const auto& all = kv::CarriedPalettes();
  // The lookup is by exact file name. A name that is not carried fails the assertion below, before
  // any entry is read.
  const auto it = std::find_if(all.begin(), all.end(), [](const auto& p) { return p.fileName == GetParam().file; });
  ASSERT_NE(it, all.end());
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(it->colours[i], GetParam().first[i]) << "entry " << i;
  // More than 200 distinct values catches a table whose first four entries are right but whose
  // remaining entries are padded with one repeated colour.
  const std::set<uint32_t> distinct(it->colours.begin(), it->colours.end());
  EXPECT_GT(distinct.size(), 200u) << "the rest is a full palette, not a fill of one colour";
  // Entries are 0x00RRGGBB, so a single bit above bit 23 fails.
  for (uint32_t c : it->colours) EXPECT_LE(c, 0xFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Palettes, CarriedPaletteTest,
                         ::testing::Values(FirstColours{"aXs.pal", {0xFFFFFF, 0xFCFCFC, 0xFAFAFA, 0xF8F8F8}},
                                           FirstColours{"DAB201_G.pal", {0xFF00FF, 0xFFFFFF, 0xFCFCFC, 0xFAFAFA}},
                                           FirstColours{"jove.pal", {0xDDDDDD, 0xE7E7E7, 0xF0F000, 0xF0F0F0}},
                                           FirstColours{"Q2N.pal", {0x008000, 0x808000, 0x000080, 0x800080}},
                                           FirstColours{"std.pal", {0x050403, 0xFD0026, 0x00BF00, 0xBFBF00}},
                                           FirstColours{"vicoTF2.pal", {0x99CBFD, 0x49453C, 0xFFFFFF, 0x000000}},
                                           FirstColours{"vosonic747.pal", {0x999999, 0xFFFFFF, 0x000000, 0xFFFF00}}),
                         [](const auto& info) {
                           // Test names are cut at the first dot or underscore: DAB201_G.pal gives
                           // DAB201 and aXs.pal gives aXs. gtest requires these names to stay
                           // unique across rows.
                           std::string n = info.param.file;
                           return n.substr(0, n.find_first_of("._"));
                         });

class UploadTest : public kvtest::TempDirTest {};

TEST_F(UploadTest, WritesTheSevenFilesIntoPal) {
  // std.pal is compared below with an export of the default table, so this text surviving the
  // upload would fail that check.
  kvtest::WriteFile(dir / "pal" / "std.pal", std::string("old"));  // replaced
  const auto written = kv::UploadPalettes(dir);
  ASSERT_EQ(written.size(), 7u);
  for (const auto& p : kv::CarriedPalettes()) {
    const auto file = dir / "pal" / std::string(p.fileName);
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    const std::string text = kvtest::ReadText(file);
    // 256 lines of six digits plus CR LF make 256 x 8 = 2048 bytes.
    EXPECT_EQ(text.size(), 2048u) << file;
    EXPECT_EQ(kv::ImportPalette(file), p.colours) << file;
  }
  EXPECT_EQ(kvtest::ReadText(dir / "pal" / "std.pal"), kv::PaletteText(kv::DefaultColours()))
      << "std.pal equals an export of the default table";
  // Exactly seven entries must remain in pal, so any file left over from the writing, such as a
  // temporary copy, fails the count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "pal"), {}), 7) << "no temporary files left";
}

TEST_F(UploadTest, FailsWhenPalIsAFile) {
  // A regular file named pal stands where the folder must be, so the upload cannot create its
  // target.
  kvtest::WriteFile(dir / "pal", std::string("in the way"));
  EXPECT_THROW(kv::UploadPalettes(dir), kv::Error);
}

}  // namespace
