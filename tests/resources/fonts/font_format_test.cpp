// fonts.bin records, the font file test, page decoding and packing, and
// every refusal of a file whose tables do not hold up.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "font_fixtures.h"
#include "resources/fonts/font_format.h"
#include "resources/fonts/font_sample.h"

namespace {

using kvtest::Bytes;
using kvtest::FxDir;
using kvtest::FxGlyph;
using kvtest::FxPage;

// One font of 4 rows, one page 0x41..0x43 whose 0x42 has no glyph.
Bytes SmallFont() {
  // The position table runs 0, 3, 3, 5: code 0x42 adds no width, so it has no glyph, and the 5
  // pixels round up to 2 matrix bytes, or 8 columns, per row.
  FxPage page{4, 0x41, 0x43, {{0x41, {"123", "000", "321", "012"}}, {0x43, {"30", "03", "11", "22"}}}};
  return kvtest::FontsBin({{"Small", 4, 0, 0, 0x41, 0x43}}, {page});
}

// A case edits a valid SmallFont in place, and isFont says whether the edited header must still
// pass.
struct HeaderCase {
  const char* name;
  std::function<void(Bytes&)> change;
  bool isFont;
  // Gives gtest the case name in its output instead of the raw bytes of the struct.
  friend void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }
};

class FontHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

// The header alone decides: the NameConst bytes from offset 8, the constant at offset 0, and a
// file longer than 128 bytes.
TEST_P(FontHeaderTest, NameConstAndSizeDecide) {
  Bytes file = SmallFont();
  GetParam().change(file);
  EXPECT_EQ(kv::IsFontFile(kv::ParseFontHeader(file)), GetParam().isFont);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FontHeaderTest,
    ::testing::Values(HeaderCase{"Valid", [](Bytes&) {}, true},
                      HeaderCase{"Exactly128Bytes", [](Bytes& b) { b.resize(128); }, false},
                      HeaderCase{"Only129Bytes", [](Bytes& b) { b.resize(129); }, true},
                      HeaderCase{"CapitalF", [](Bytes& b) { b[8] = 'F'; }, false},
                      HeaderCase{"OtherConstant", [](Bytes& b) { b[0] = 0x35; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FontPixels, EveryByteDecodesToFourCodesAndPacksBack) {
  // Byte 0xE4 (11 10 01 00) is the pixels 17, 16, 1, 0.
  for (int value = 0; value < 256; ++value) {
    // One row and one glyph of 4 pixels give a matrix of exactly one byte, and with a single page
    // that byte is the last one in the file.
    Bytes file = kvtest::FontsBin({}, {FxPage{1, 0x20, 0x20, {{0x20, {"0000"}}}}});
    file.back() = uint8_t(value);  // the one matrix byte
    const kv::TDataPage page = kv::DecodeFontPage(file, kv::ReadFontTables(file).pages[0], 0);
    ASSERT_EQ(page.MatrixByte.columns, 4u);
    for (int k = 0; k < 4; ++k) {
      // Pixel k takes bits 7-2k and 6-2k, so the leftmost pixel comes from the high bits.
      const int code = value >> (6 - 2 * k) & 3;
      // The 2-bit code c becomes (c >> 1) * 16 + (c & 1), so 0, 1, 2 and 3 decode to 0, 1, 16 and
      // 17.
      EXPECT_EQ(page.MatrixByte.cells[size_t(k)], (code >> 1) * 16 + (code & 1)) << value;
    }
    // Packing the decoded row must rebuild the one byte, so decoding and packing are exact
    // inverses on every byte value.
    EXPECT_EQ(kv::PackFontPage(page.MatrixByte).cells, Bytes{uint8_t(value)});
  }
  kv::ByteMatrix e4(1, 4);
  e4.cells = {17, 16, 1, 0};
  EXPECT_EQ(kv::PackFontPage(e4).cells, Bytes{0xE4});
}

TEST(FontPixels, TenPixelRowPacksIntoThreeBytesPaddedWithCode00) {
  kv::ByteMatrix m(2, 10);
  std::fill(m.cells.begin(), m.cells.end(), uint8_t(17));
  const kv::TMatrixPage packed = kv::PackFontPage(m);
  EXPECT_EQ(packed.columns, 3u);
  // Each row packs 4 + 4 + 2 pixels of code 3, and the last byte is filled out with two pixels of
  // 00, giving 0xF0.
  EXPECT_EQ(packed.cells, (Bytes{0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xF0}));
}

TEST(FontPages, DecodeListsPresentGlyphsAndCutsThemPadded) {
  const Bytes file = SmallFont();
  const kv::FontTables t = kv::ReadFontTables(file);
  // Page index 0 is passed along with its record.
  const kv::TDataPage page = kv::DecodeFontPage(file, t.pages[0], 0);
  EXPECT_EQ(page.NumberSym, (std::vector<uint16_t>{0x41, 0x43}));
  EXPECT_EQ(page.WidthSym, (std::vector<uint16_t>{3, 2}));
  EXPECT_EQ(page.PositionSym, (std::vector<uint16_t>{0, 3}));
  EXPECT_EQ(page.MatrixByte.columns, 8u);  // X_Table 2

  // Glyph 0x41 is 3 pixels wide and is cut 4 columns wide, so column 3 is the zero padding. Row
  // "123" becomes 1, 16, 17, 0.
  const kv::TMatrixSymbol a = kv::ExtractGlyph(page, 0);
  EXPECT_EQ(a.rows, 4u);
  EXPECT_EQ(a.columns, 4u);
  EXPECT_EQ(Bytes(a.row(0), a.row(0) + 4), (Bytes{1, 16, 17, 0}));
  EXPECT_EQ(Bytes(a.row(3), a.row(3) + 4), (Bytes{0, 1, 16, 0}));
  const kv::TMatrixSymbol c = kv::ExtractGlyph(page, 1);
  // Glyph 0x43 starts at position 3, and its row "30" reads 17, 0, then two padding columns.
  EXPECT_EQ(Bytes(c.row(0), c.row(0) + 4), (Bytes{17, 0, 0, 0}));
}

TEST(FontPages, GlyphWidthsFiveAndEightCutToRowsOfEight) {
  FxPage page{1, 0x30, 0x31, {{0x30, {"33333"}}, {0x31, {"22222222"}}}};
  const Bytes file = kvtest::FontsBin({}, {page});
  const kv::TDataPage d = kv::DecodeFontPage(file, kv::ReadFontTables(file).pages[0], 0);
  // A width of 5 rounds up to 8 columns, and a width of 8 stays at 8.
  EXPECT_EQ(kv::ExtractGlyph(d, 0).cells, (Bytes{17, 17, 17, 17, 17, 0, 0, 0}));
  EXPECT_EQ(kv::ExtractGlyph(d, 1).cells, Bytes(8, 16));
}

TEST(FontPages, AllZeroPositionsHaveNoGlyphsButTheMatrixIsRead) {
  // No glyphs leave every position at 0, but an extraX of 3 still gives 3 bytes, or 12 columns,
  // over both rows.
  FxPage page{2, 0x20, 0x27, {}, 3};
  const Bytes file = kvtest::FontsBin({}, {page});
  const kv::TDataPage d = kv::DecodeFontPage(file, kv::ReadFontTables(file).pages[0], 0);
  EXPECT_TRUE(d.NumberSym.empty());
  EXPECT_EQ(d.MatrixByte.rows, 2u);
  EXPECT_EQ(d.MatrixByte.columns, 12u);
}

TEST(FontNames, ThirtyEightBytesWithoutTerminatorAndLongerCut) {
  const std::string name38(38, 'N');
  // The name field is 38 bytes, so a 38-byte name fills it with no zero after it and must still
  // read back whole.
  Bytes file = kvtest::FontsBin({{name38, 4, 0, 0, 0x41, 0x43}}, {FxPage{4, 0x41, 0x43, {}}});
  EXPECT_EQ(kv::ReadFontTables(file).dirs[0].name(), name38);

  kv::TFontDir d;
  d.setName(name38 + "tail");
  EXPECT_EQ(d.name(), name38);
  // A shorter name is ended by a zero byte right after its last character.
  d.setName("Ab");
  EXPECT_EQ(d.FontDirName[2], 0);
}

TEST(FontNames, EveryByteSurvivesTheTextForm) {
  std::string raw;
  for (int c = 1; c < 256; ++c) raw += char(c);
  const std::string text = kv::FontNameText(raw);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  // Bytes 1..255, newline and carriage return included, come back unchanged, so the text form can
  // be stored on one line of a settings file.
  EXPECT_EQ(kv::FontNameBytes(text, raw.size()), raw);
  EXPECT_EQ(kv::FontNameText("Caf\xE9"), "Caf\xC3\xA9");
  // Byte 0xE9 turns into the two UTF-8 bytes C3 A9 and back. With no length given, the result is
  // cut at 38 bytes, which here ends at "past".
  EXPECT_EQ(kv::FontNameBytes("Caf\xC3\xA9 plus a longer tail that runs past thirty-eight"),
            "Caf\xE9 plus a longer tail that runs past");
}

// Each row starts from a valid file and breaks it one way.
struct RefusalCase {
  const char* name;
  std::function<void(Bytes&)> change;
  const char* detail;
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class FontRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// Every case must fail as damaged with kFontsError, and the detail text names the record and its
// offset.
TEST_P(FontRefusalTest, RefusedWithRecordAndOffset) {
  Bytes file = SmallFont();
  GetParam().change(file);
  EXPECT_TRUE(kvtest::Refuses([&] { kv::ReadFontTables(file); }, kv::ErrorKind::Damaged, kv::kFontsError,
                              GetParam().detail));
}

// For one directory this is 146 + 48 = 194, or 0xC2, the offset the detail texts quote.
const size_t kPage0 = kvtest::PageRecordAt(1, 0);

// The header counts sit at 128 and 132 and the directory record at 146, or 0x92. Cutting the file
// to 140 bytes cuts into the 12 bytes from 0x86. The page record keeps Y_Table at +3, EnCodePage
// at +8, OffsetTab at +12 and LengthTab at +20.
INSTANTIATE_TEST_SUITE_P(
    Cases, FontRefusalTest,
    ::testing::Values(
        RefusalCase{"CountsPastTheEnd", [](Bytes& b) { kvtest::Put16(b, 128, 0x4000); },
                    "1 font directories and 16384 font pages need the tables 0x00000092.."},
        RefusalCase{"CountsCutShort", [](Bytes& b) { b.resize(140); }, "ZeroStruc at 0x00000086 needs 12 bytes"},
        RefusalCase{"FontPagesPastTable", [](Bytes& b) { kvtest::Put16(b, 146 + 4, 1); },
                    "font directory 1 \"Small\" (record at 0x00000092): its pages 0..1 reach past the page table of 1"},
        RefusalCase{"OffsetPastTheEnd", [](Bytes& b) { kvtest::PutU32(b, kPage0 + 12, uint32_t(b.size())); },
                    "font page 0 (record at 0x000000C2): its data"},
        RefusalCase{"LengthPastTheEnd", [](Bytes& b) { kvtest::PutU32(b, kPage0 + 20, 0x10000); },
                    "lies past the end of the file"},
        RefusalCase{"MatrixPastTheEnd", [](Bytes& b) { b[kPage0 + 3] = 200; }, "font page 0 (record at 0x000000C2)"},
        RefusalCase{"ReversedCodes", [](Bytes& b) { kvtest::Put16(b, kPage0 + 8, 0x40); },
                    "its code range 0x0041..0x0040 is reversed"},
        RefusalCase{"GlyphPastMatrix",
                    [](Bytes& b) {
                      // OffsetTab gives where page 0's position table starts. Its entries at +0,
                      // +2, +4 and +6 hold 0, 3, 3 and 5.
                      const uint32_t at = kvtest::U32At(b, kPage0 + 12);
                      kvtest::Put16(b, at + 6, 9);  // the last position: 9 columns of a matrix of 8
                    },
                    "the glyph of code 0x0043 spans columns 3..9, past its matrix of 8 columns"},
        RefusalCase{"NoRowsButGlyphs", [](Bytes& b) { b[kPage0 + 3] = 0; }, "holds glyphs but its matrix has no rows"}),
    [](const auto& info) { return std::string(info.param.name); });

// Fonts may show the same page; many fonts showing one large page would let
// a small file list far more glyphs to unpack than it holds.
TEST(FontPages, FontsSharingPagesCannotShowMoreThanTwiceTheFile) {
  // Glyph width 3 plus an extraX of 200 gives 201 bytes per row, so the matrix is 804 bytes over 4
  // rows.
  FxPage wide{4, 0x41, 0x41, {kvtest::Block(0x41, 4, 3)}, 200};
  auto fontsShowingIt = [&](size_t count) {
    std::vector<kvtest::FxDir> dirs;
    for (size_t i = 0; i < count; ++i) dirs.push_back({"Font " + std::to_string(i), 4, 0, 0, 0x41, 0x41});
    return kvtest::FontsBin(dirs, {wide});
  };
  // Two fonts show about 1608 matrix bytes in a file of 1074 and are accepted. Eight would show
  // about 6432 in a file of 1362 and are refused.
  EXPECT_EQ(kv::ReadFontTables(fontsShowingIt(2)).dirs.size(), 2u);
  EXPECT_TRUE(kvtest::Refuses([&] { kv::ReadFontTables(fontsShowingIt(8)); }, kv::ErrorKind::Damaged,
                              kv::kFontsError, "; fonts or pages share their data"));
}

class FontFileTest : public kvtest::FontsFolderTest {};

TEST_F(FontFileTest, FoundWithoutRegardToCaseExactNameFirst) {
  // With no font file in Rom, loading fails as NotFound.
  EXPECT_TRUE(kvtest::Refuses([&] { Load(); }, kv::ErrorKind::NotFound, kv::kFontsNotFound));
  PutFonts(SmallFont(), "fonts.BIN");
  EXPECT_EQ(kv::FindFontFile(rom()).filename(), "fonts.BIN");
  // Once both spellings exist, the exact name Fonts.bin wins over the one that matches only
  // without regard to case.
  PutFonts(SmallFont(), "Fonts.bin");
  EXPECT_EQ(kv::FindFontFile(rom()).filename(), "Fonts.bin");
  EXPECT_EQ(Load().tables.statusText(), "1 dirs  1 pages");
}

TEST_F(FontFileTest, NotAFontFileIsRefused) {
  Bytes file = SmallFont();
  // "fOnts" no longer matches NameConst, so the file is refused as unsupported rather than as
  // damaged.
  file[9] = 'O';
  PutFonts(file);
  EXPECT_TRUE(kvtest::Refuses([&] { Load(); }, kv::ErrorKind::Unsupported, kv::kFontsError, "not a font file"));
}

// The in-memory builder behind the sample lays a file out as the format
// says, pages in directory order and a page no font names last.
TEST(FontBuilder, LaysOutAsTheFormatSays) {
  const std::vector<FxPage> pages = {FxPage{3, 0x41, 0x44, {{0x41, {"12", "30", "02"}}, {0x44, {"3", "1", "2"}}}},
                                     FxPage{2, 0x20, 0x21, {{0x21, {"11111", "22222"}}}},
                                     FxPage{3, 0x30, 0x30, {{0x30, {"1", "2", "3"}}}}};
  // Font "Two" names page 1 and font "Three" page 0, so the expected layout is page 1, then page
  // 0, then page 2.
  const std::vector<FxDir> dirs = {{"Two", 2, 1, 1, 0x20, 0x21}, {"Three", 3, 0, 0, 0x41, 0x44}};
  kv::FontBuild build;
  for (const FxDir& d : dirs) build.dirs.push_back({d.name, d.height, d.firstPage, d.lastPage, d.firstCode, d.lastCode});
  for (size_t p = 0; p < pages.size(); ++p) {
    kv::FontBuildPage page{pages[p].rows, pages[p].first, pages[p].last, {}};
    // The page no font names is written empty.
    for (const FxGlyph& g : p == 2 ? std::vector<FxGlyph>{} : pages[p].glyphs) {
      kv::ByteMatrix m(uint32_t(g.rows.size()), uint32_t(g.rows[0].size()));
      for (size_t i = 0; i < m.cells.size(); ++i) {
        const int code = g.rows[i / m.columns][i % m.columns] - '0';
        // Uses the same digit-to-code mapping the decoder checks, so 2 becomes 16 and 3 becomes
        // 17.
        m.cells[i] = uint8_t((code >> 1) * 16 + (code & 1));
      }
      // Glyphs are keyed by code. The builder works out the positions and the matrix from these
      // matrices alone.
      page.glyphs.emplace(g.code, m);
    }
    build.pages.push_back(page);
  }
  std::vector<FxPage> expected = pages;
  expected[2].glyphs.clear();
  // The expected file comes from the byte-by-byte fixture writer, so the builder is checked
  // against the layout rules and not against itself.
  EXPECT_EQ(kv::BuildFontFile(build), kvtest::FontsBin(dirs, expected));
}

TEST(FontSample, TwoFontsOfEveryPixelCodeThatReadBack) {
  const std::vector<uint8_t> file = kv::SampleFontsBin();
  const kv::FontTables t = kv::ReadFontTables(file);
  ASSERT_EQ(t.dirs.size(), 2u);
  EXPECT_EQ(t.dirs[1].name(), "Kestrova Bold");
  std::set<uint8_t> codes;
  // Every page is decoded, including any that no font names, so the set holds each code found
  // anywhere in the matrices.
  for (size_t p = 0; p < t.pages.size(); ++p) {
    const kv::TDataPage d = kv::DecodeFontPage(file, t.pages[p], p);
    codes.insert(d.MatrixByte.cells.begin(), d.MatrixByte.cells.end());
  }
  // The set must hold exactly the four pixel codes. Any other value would mean a decoding fault,
  // and a missing one would mean the sample leaves a code untested.
  EXPECT_EQ(codes, (std::set<uint8_t>{0, 1, 16, 17}));
}

}  // namespace
