// Glyph pictures re-saved by Pillow and ImageMagick (fixtures/, made by
// make_fixtures.sh) are listed by Read Dirs and compile to the glyph they
// show; the forms Read Dirs cannot take are skipped with the reason.
#include <gtest/gtest.h>

#include "font_fixtures.h"

namespace {

using kvtest::Bytes;
using kvtest::FxPage;

// The glyph of the fixtures: 6 x 12, pixel (x, y) of code (x + 2y) mod 4.
kvtest::FxGlyph FixtureGlyph() {
  kvtest::FxGlyph g{0x41, {}};
  for (int y = 0; y < 12; ++y) {
    std::string row;
    for (int x = 0; x < 6; ++x) row += char('0' + (x + 2 * y) % 4);
    g.rows.push_back(row);
  }
  return g;
}

class FontFixturesTest : public kvtest::FontsFolderTest {
 protected:
  void SetUp() override {
    FontsFolderTest::SetUp();
    original = kvtest::FontsBin({{"F", 12, 0, 0, 0x40, 0x42}},
                                {FxPage{12, 0x40, 0x42, {kvtest::Block(0x40, 12, 3, '1', '2'), FixtureGlyph()}}});
    PutFonts(original);
    Unpack();
  }
  // Puts a fixture in place of the unpacked 0041.bmp.
  void Use(const std::string& fixture) {
    kvtest::fs::copy_file(kvtest::fs::path(KV_TESTS_DIR) / "resources" / "fonts" / "fixtures" / fixture,
                          fonts() / "F" / "0041.bmp", kvtest::fs::copy_options::overwrite_existing);
  }
  Bytes original;
};

TEST_F(FontFixturesTest, PicturesOfOtherProgramsCompileToTheirGlyph) {
  for (const char* fixture : {"pil_p8.bmp", "pil_p8_short.bmp", "pil_rgb24.bmp", "pil_rgba32.bmp", "im_p8.bmp",
                              "im_p8_v5.bmp", "im_rgb24_v5.bmp", "im_argb32_v5.bmp"}) {
    SCOPED_TRACE(fixture);
    Use(fixture);
    const kv::GlyphScanResult scan = Scan();
    ASSERT_EQ(scan.glyphs.size(), 2u);
    EXPECT_EQ(scan.glyphs[1].width, 6u);
    EXPECT_EQ(scan.glyphs[1].height, 12u);
    EXPECT_TRUE(scan.skipped.empty());
    kvtest::fs::remove(rom() / "fonts.mod");
    Compile(scan.glyphs);
    EXPECT_EQ(Mod(), original);
  }
}

// Rows stored top-down (a negative height), as some programs write them.
TEST_F(FontFixturesTest, TopDownRowsCompileToo) {
  Bytes bmp = kvtest::ReadFile(fonts() / "F" / "0041.bmp");
  const size_t stride = 8, rows = 12, pixels = 1078;
  Bytes flipped(bmp.begin(), bmp.begin() + pixels);
  for (size_t r = rows; r-- > 0;) flipped.insert(flipped.end(), bmp.begin() + long(pixels + r * stride), bmp.begin() + long(pixels + (r + 1) * stride));
  kvtest::PutU32(flipped, 22, uint32_t(-12));
  kvtest::WriteFile(fonts() / "F" / "0041.bmp", flipped);
  const kv::GlyphScanResult scan = Scan();
  ASSERT_EQ(scan.glyphs.size(), 2u);
  Compile(scan.glyphs);
  EXPECT_EQ(Mod(), original);
}

TEST_F(FontFixturesTest, FourBitAndRunLengthPicturesAreSkipped) {
  for (const auto& [fixture, why] : {std::pair{"im_p4.bmp", "4-bit pixels are not supported"},
                                     std::pair{"im_rle8.bmp", "compressed pixels are not supported"}}) {
    SCOPED_TRACE(fixture);
    Use(fixture);
    const kv::GlyphScanResult scan = Scan();
    EXPECT_EQ(scan.glyphs.size(), 1u);
    ASSERT_EQ(scan.skipped.size(), 1u);
    EXPECT_EQ(scan.skipped[0].name, "0041.bmp");
    EXPECT_NE(scan.skipped[0].why.find(why), std::string::npos) << scan.skipped[0].why;
  }
}

}  // namespace
