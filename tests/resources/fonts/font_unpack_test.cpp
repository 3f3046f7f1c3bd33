// UnPack: one exact 8-bit BMP per present glyph, in the folder of its font.
#include <gtest/gtest.h>

#include "font_fixtures.h"

namespace {

using kvtest::Bytes;
using kvtest::FxPage;

// The fixture provides PutFonts, Unpack, fonts(), ini(), rom() and colours.
class FontUnpackTest : public kvtest::FontsFolderTest {};

TEST_F(FontUnpackTest, WidthZeroGlyphGetsNoPicture) {
  // Each string is one row of pixel codes, and its length is the glyph width. 0x42 has no rows, so
  // its width is zero.
  FxPage page{2, 0x41, 0x43, {{0x41, {"12", "21"}}, {0x43, {"3", "0"}}}};
  PutFonts(kvtest::FontsBin({{"Latin", 2, 0, 0, 0x41, 0x43}}, {page}));
  const kv::FontUnpackResult r = Unpack();
  EXPECT_EQ(r.statusText(), "File \"fonts.bin\" unpacked ...");
  EXPECT_TRUE(kvtest::fs::exists(fonts() / "Latin" / "0041.bmp"));
  EXPECT_FALSE(kvtest::fs::exists(fonts() / "Latin" / "0042.bmp"));
  EXPECT_TRUE(kvtest::fs::exists(fonts() / "Latin" / "0043.bmp"));
  // The zero-width glyph is left out of the list as well as the folder, so 0x43 is entry 1.
  ASSERT_EQ(r.glyphs.size(), 2u);
  const kv::GlyphEntry& c = r.glyphs[1];
  EXPECT_EQ(c.name, "0043.bmp");
  EXPECT_EQ(c.code, 0x43);
  EXPECT_EQ(c.height, 2u);
  EXPECT_EQ(c.width, 1u);
  EXPECT_EQ(c.font, "Latin");
  EXPECT_TRUE(c.selected);
}

// A glyph of 5 x 12: every header field, the colour table as palette, rows
// of 8 bytes bottom row first, codes turned into the three indices and 17.
TEST_F(FontUnpackTest, FiveByTwelveGlyphIsTheExactBmp) {
  // Width 5 pads to 8 bytes per row. That gives a pixel size of 12 × 8 = 96, an offset of 54 + 256
  // × 4 = 1078, and 1078 + 96 = 1174 in all.
  std::vector<std::string> rows(12, "00000");
  rows[0] = "12301";   // top row
  rows[11] = "33210";  // bottom row
  PutFonts(kvtest::FontsBin({{"F", 12, 0, 0, 0x30, 0x30}}, {FxPage{12, 0x30, 0x30, {{0x30, rows}}}}));
  // Traced through the rows: code 0 becomes 200, 1 becomes 202, 2 becomes 201 and 3 becomes 17.
  // For example, the bottom "33210" becomes 17 17 201 202 200.
  colours.setIndices({/*transparent*/ 200, /*foreground*/ 201, /*background*/ 202});
  Unpack();
  const Bytes bmp = kvtest::ReadFile(fonts() / "F" / "0030.bmp");
  ASSERT_EQ(bmp.size(), 1174u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(kvtest::U32At(bmp, 2), 1174u);   // bfSize = 1078 + 12 * 8
  EXPECT_EQ(kvtest::U32At(bmp, 6), 0u);      // reserved
  EXPECT_EQ(kvtest::U32At(bmp, 10), 1078u);  // bfOffBits
  EXPECT_EQ(kvtest::U32At(bmp, 14), 40u);    // biSize
  EXPECT_EQ(kvtest::U32At(bmp, 18), 5u);     // biWidth
  EXPECT_EQ(kvtest::U32At(bmp, 22), 12u);    // biHeight, bottom-up
  // One 32-bit read covers two 16-bit fields: planes in the low half and bit count in the high
  // half.
  EXPECT_EQ(kvtest::U32At(bmp, 26), 0x00080001u);  // biPlanes 1, biBitCount 8
  EXPECT_EQ(kvtest::U32At(bmp, 30), 0u);     // biCompression
  EXPECT_EQ(kvtest::U32At(bmp, 34), 96u);    // biSizeImage
  // The four header fields after biSizeImage (resolutions and colour counts) are all zero.
  EXPECT_EQ(Bytes(bmp.begin() + 38, bmp.begin() + 54), Bytes(16, 0));
  // The palette is DefaultColours written low byte first with a zero fourth byte; setIndices does
  // not change it.
  for (int i = 0; i < 256; ++i) {
    const uint32_t c = kv::DefaultColours()[size_t(i)];
    ASSERT_EQ(Bytes(bmp.begin() + 54 + 4 * i, bmp.begin() + 58 + 4 * i),
              (Bytes{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0}))
        << "palette entry " << i;
  }
  EXPECT_EQ(Bytes(bmp.begin() + 1078, bmp.begin() + 1086), (Bytes{17, 17, 201, 202, 200, 0, 0, 0}));  // bottom
  // The second row from the bottom is row 10, all code 0, so every pixel is the transparent index.
  // Padding bytes are zero.
  EXPECT_EQ(Bytes(bmp.begin() + 1086, bmp.begin() + 1094), (Bytes{200, 200, 200, 200, 200, 0, 0, 0}));
  EXPECT_EQ(Bytes(bmp.end() - 8, bmp.end()), (Bytes{202, 201, 17, 200, 202, 0, 0, 0}));  // top
}

TEST_F(FontUnpackTest, PagesGoToEveryFontThatNamesThem) {
  const std::vector<FxPage> pages = {FxPage{2, 0x41, 0x41, {{0x41, {"1", "2"}}}},
                                     FxPage{2, 0x42, 0x42, {{0x42, {"2", "1"}}}},
                                     FxPage{2, 0x43, 0x43, {{0x43, {"3", "3"}}}}};
  // Page 1 in both fonts, page 2 in none; the second name needs a safe folder.
  PutFonts(kvtest::FontsBin({{"One", 2, 0, 1, 0x41, 0x42}, {"Two/../x", 2, 1, 1, 0x42, 0x42}}, pages));
  const kv::FontUnpackResult r = Unpack();
  EXPECT_TRUE(kvtest::fs::exists(fonts() / "One" / "0041.bmp"));
  EXPECT_TRUE(kvtest::fs::exists(fonts() / "One" / "0042.bmp"));
  // The folder name is made safe the way FontFolderNames does it, and no "x" folder appears
  // outside.
  EXPECT_TRUE(kvtest::fs::exists(fonts() / "Two_.._x" / "0042.bmp"));
  EXPECT_FALSE(kvtest::fs::exists(fonts() / "x"));
  EXPECT_EQ(r.glyphs.size(), 3u);
  for (const auto& entry : kvtest::fs::recursive_directory_iterator(fonts()))
    EXPECT_NE(entry.path().filename(), "0043.bmp") << "a page no font names is not written";

  // The layout is recorded for Compile.
  EXPECT_EQ(ini().read("FONTS", "FontDirs", ""), "2");
  // The INI keeps the raw font name, not the folder it was written to.
  EXPECT_EQ(ini().read("0002", "DirName", ""), "Two/../x");
}

TEST_F(FontUnpackTest, NotAFontFileWritesNothing) {
  Bytes file = kvtest::FontsBin({{"F", 1, 0, 0, 0x41, 0x41}}, {FxPage{1, 0x41, 0x41, {{0x41, {"1"}}}}});
  // Zeroing the first word breaks the file at its start.
  kvtest::PutU32(file, 0, 0);
  PutFonts(file);
  EXPECT_TRUE(kvtest::Refuses([&] { Unpack(); }, kv::kFontsError));
  // The refusal comes before any write: the fonts folder is not even created, and no FONTS section
  // appears.
  EXPECT_FALSE(kvtest::fs::exists(fonts()));
  EXPECT_FALSE(ini().hasSection("FONTS"));
}

TEST_F(FontUnpackTest, CancelStopsBetweenPagesKeepingWhatWasWritten) {
  const std::vector<FxPage> pages = {FxPage{1, 0x41, 0x41, {{0x41, {"1"}}}}, FxPage{1, 0x42, 0x42, {{0x42, {"2"}}}}};
  PutFonts(kvtest::FontsBin({{"F", 1, 0, 1, 0x41, 0x42}}, pages));
  kvtest::RecordingProgress progress;
  // Progress runs once per page (maximum 2), so cancelling after one step keeps page 1's picture
  // and never writes page 2's.
  progress.cancelAfter = 1;
  kv::IniFile settings = ini();
  EXPECT_TRUE(kvtest::Refuses([&] { kv::UnpackFonts(rom(), fonts(), colours, settings, progress); },
                              kv::ErrorKind::Cancelled, kv::kCancelledText));
  EXPECT_TRUE(kvtest::fs::exists(fonts() / "F" / "0041.bmp"));
  EXPECT_FALSE(kvtest::fs::exists(fonts() / "F" / "0042.bmp"));
  EXPECT_EQ(progress.maximum, 2);
}

}  // namespace
