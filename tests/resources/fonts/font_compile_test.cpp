// Compile: the round trip through UnPack, the glyph selection, the colour
// coding, pictures of other programs and every refusal.
#include <gtest/gtest.h>

#include <functional>

#include "core/picture/bmp_file.h"
#include "font_fixtures.h"

namespace {

using kvtest::Block;
using kvtest::Bytes;
using kvtest::FxDir;
using kvtest::FxGlyph;
using kvtest::FxPage;

// Three fonts, two of one height over the same codes, pages rising in
// directory order, glyphs of width 0, every pixel code, a page without
// glyphs and a page no font names.
std::vector<FxDir> Dirs() {
  return {{"Small", 3, 0, 1, 0x20, 0x7F}, {"Small Bold", 3, 2, 2, 0x20, 0x3F}, {"Tall", 5, 3, 4, 0x400, 0x4FF}};
}
std::vector<FxPage> Pages() {
  return {FxPage{3, 0x20, 0x3F, {{0x20, {"0120", "3012", "2301"}}, {0x22, {"1", "2", "3"}}, {0x3F, {"02", "20", "33"}}}},
          FxPage{3, 0x40, 0x7F, {}},
          FxPage{3, 0x20, 0x3F, {{0x21, {"01201", "22222", "11111"}}, {0x3E, {"0", "3", "0"}}}},
          FxPage{5, 0x400, 0x40F, {Block(0x400, 5, 7), Block(0x401, 5, 2, '1'), Block(0x40F, 5, 9, '3')}},
          FxPage{5, 0x410, 0x44F, {Block(0x430, 5, 4, '2', '1')}},
          FxPage{3, 0x80, 0x81, {}}};
}

class FontCompileTest : public kvtest::FontsFolderTest {
 protected:
  // What Compile needs of the settings, as showing the editor records it.
  void Record() {
    kv::IniFile settings = ini();
    kv::SaveFontIni(settings, Load().tables);
  }
};

TEST_F(FontCompileTest, UnpackThenCompileGivesTheSameFile) {
  const Bytes original = kvtest::FontsBin(Dirs(), Pages());
  PutFonts(original);
  const kv::FontUnpackResult unpacked = Unpack();
  const kv::FontCompileResult r = Compile(unpacked.glyphs);
  EXPECT_TRUE(r.written);
  EXPECT_EQ(r.statusText(), "Result \"OK\" !!!");
  EXPECT_EQ(r.output, rom() / "fonts.mod");
  EXPECT_EQ(r.glyphs, 9u);
  EXPECT_EQ(Mod(), original);

  // The same from the glyph list that Read Dirs makes.
  kvtest::fs::remove(rom() / "fonts.mod");
  const kv::GlyphScanResult scan = Scan();
  EXPECT_EQ(scan.glyphs.size(), unpacked.glyphs.size());
  Compile(scan.glyphs);
  EXPECT_EQ(Mod(), original);
}

TEST_F(FontCompileTest, MatrixShrinksToTheSmallestXTable) {
  FxPage padded{2, 0x41, 0x42, {{0x41, {"12", "21"}}, {0x42, {"333", "000"}}}, 5};
  PutFonts(kvtest::FontsBin({{"F", 2, 0, 0, 0x41, 0x42}}, {padded}));
  Compile(Unpack().glyphs);
  padded.extraX = 0;
  EXPECT_EQ(Mod(), kvtest::FontsBin({{"F", 2, 0, 0, 0x41, 0x42}}, {padded}));
}

// Only glyphs listed with their box set are compiled; the others get width
// 0, and a page left without glyphs has equal positions and no matrix.
TEST_F(FontCompileTest, UnselectedAndUnlistedPicturesAreLeftOut) {
  const std::vector<FxPage> pages = {FxPage{1, 0x41, 0x43, {{0x41, {"12"}}, {0x42, {"2"}}, {0x43, {"21"}}}},
                                     FxPage{1, 0x50, 0x51, {{0x50, {"22"}}}}};
  PutFonts(kvtest::FontsBin({{"F", 1, 0, 1, 0x41, 0x51}}, pages));
  kv::GlyphList glyphs = Unpack().glyphs;
  ASSERT_EQ(glyphs.size(), 4u);
  glyphs[1].selected = false;  // 0042.bmp: box cleared
  glyphs.erase(glyphs.begin() + 2);  // 0043.bmp: lies in the folder, not listed
  glyphs.back().selected = false;    // 0050.bmp: its page keeps no glyph
  Compile(glyphs);
  const std::vector<FxPage> expected = {FxPage{1, 0x41, 0x43, {{0x41, {"12"}}}}, FxPage{1, 0x50, 0x51, {}}};
  EXPECT_EQ(Mod(), kvtest::FontsBin({{"F", 1, 0, 1, 0x41, 0x51}}, expected));
  const kv::FontTables t = kv::ReadFontTables(Mod());
  EXPECT_EQ(t.pages[1].X_Table, 0);
  EXPECT_EQ(t.pages[1].LengthTab, 6u);
}

TEST_F(FontCompileTest, GlyphOfACodeInNoPageIsListedWithPageZeroAndLeftOut) {
  const std::vector<FxPage> pages = {FxPage{2, 0x41, 0x41, {{0x41, {"2", "1"}}}}};
  PutFonts(kvtest::FontsBin({{"F", 2, 0, 0, 0x41, 0x41}}, pages));
  Unpack();
  kvtest::fs::copy_file(fonts() / "F" / "0041.bmp", fonts() / "F" / "0099.bmp");
  const kv::GlyphScanResult scan = Scan();
  ASSERT_EQ(scan.glyphs.size(), 2u);
  EXPECT_EQ(scan.glyphs[1].page, 0);
  Compile(scan.glyphs);
  EXPECT_EQ(Mod(), kvtest::ReadFile(rom() / "Fonts.bin"));
}

TEST_F(FontCompileTest, EmptyGlyphListDoesNothing) {
  PutFonts(kvtest::FontsBin(Dirs(), Pages()));
  Record();
  EXPECT_FALSE(Compile({}).written);
  EXPECT_FALSE(kvtest::fs::exists(rom() / "fonts.mod"));
}

// Page colours to codes. Pages in the three indices and 17 get back the
// codes they came from; other pages are coded by their colours as met, each
// pixel by its own colour whatever the indices are.
TEST(MapGlyphColours, CodesOfEveryPage) {
  struct Case {
    const char* name;
    kv::ColourIndices indices;  // transparent, foreground, background
    Bytes cells;
    Bytes codes;
  };
  const std::vector<Case> cases = {
      {"UnpackedColours", {13, 16, 15}, {13, 16, 15, 17, 13}, {0, 16, 1, 17, 0}},
      {"BackgroundMetFirst", {13, 16, 15}, {13, 15, 16, 15}, {0, 1, 16, 1}},
      {"ForegroundTopLeft", {13, 16, 15}, {16, 13, 15}, {16, 0, 1}},
      {"IndicesZeroOneSixteen", {0, 1, 16}, {0, 16, 1, 17, 0}, {0, 1, 16, 17, 0}},
      {"OtherColourFirstPixelIsTransparent", {13, 16, 15}, {15, 13, 16, 200}, {0, 16, 1, 1}},
      {"OtherColoursOfIndexOneAndZero", {13, 16, 15}, {1, 0, 16, 5, 1, 0}, {0, 16, 1, 1, 0, 16}},
      {"OtherColoursOfIndexZeroAndSixteen", {13, 16, 15}, {0, 16, 1, 7}, {0, 16, 1, 1}},
      {"OneColourOnly", {13, 16, 15}, {7, 7, 7}, {0, 0, 0}},
      {"OneUnpackedColourOnly", {13, 16, 15}, {16, 16}, {16, 16}},
      {"IndicesThatCoincide", {13, 16, 13}, {13, 16, 15}, {0, 16, 1}},
  };
  for (const Case& c : cases) {
    kv::TMatrixPage page(1, uint32_t(c.cells.size()));
    page.cells = c.cells;
    kv::MapGlyphColours(page, c.indices);
    EXPECT_EQ(page.cells, c.codes) << c.name;
  }
}

// Indices of the colour table from any picture: an 8-bit picture of the
// table's palette keeps its indices, other colours take the lowest index
// that has them.
TEST(GlyphIndices, ExactOrRefusedNamingThePixel) {
  const kv::ColourEntries& table = kv::DefaultColours();
  kv::Picture same = kv::MakeIndexedPicture(3, 1, kv::OpaquePalette(table));
  same.indices = {13, 247, 231};  // 231 and 247 are white like 15, yet stay themselves
  EXPECT_EQ(kv::GlyphIndices(same, table, "a").cells, (Bytes{13, 247, 231}));

  kv::Picture shortPalette = kv::MakeIndexedPicture(3, 1, {0xFF000000, 0xFFFFFFFF, 0xFFFF00FF});
  shortPalette.indices = {2, 0, 1};
  EXPECT_EQ(kv::GlyphIndices(shortPalette, table, "b").cells, (Bytes{13, 16, 15}));

  kv::Picture argb = kv::MakeArgbPicture(3, 1);
  argb.pixels = {0x00FF00FF, 0xFFFFFFFF, 0x80330000};  // alpha has no say
  EXPECT_EQ(kv::GlyphIndices(argb, table, "c").cells, (Bytes{13, 15, 17}));

  argb.pixels[2] = 0xFF123456;
  EXPECT_TRUE(kvtest::Refuses([&] { kv::GlyphIndices(argb, table, "c.bmp"); }, kv::kPictureError,
                              "\"c.bmp\": pixel (2, 0) has the colour #123456, which the colour table does not hold"));
  shortPalette.indices[1] = 3;
  EXPECT_TRUE(kvtest::Refuses([&] { kv::GlyphIndices(shortPalette, table, "b.bmp"); }, kv::kPictureError,
                              "pixel (1, 0) has the index 3, beyond its palette of 3 colours"));
}

// Every refusal leaves the fonts.mod that was there and no partial one.
TEST_F(FontCompileTest, RefusalsLeaveTheOldFile) {
  struct Case {
    const char* name;
    std::function<void(kv::GlyphList&)> change;
    bool checkDir;
    const char* message;
    const char* detail;
  };
  const std::vector<Case> cases = {
      {"CheckDirectoryFails", [](kv::GlyphList&) {}, true, kv::kCheckFailed,
       "font 2 \"Small Bold\" has 2 selected glyph pictures, font 1 \"Small\" has 3"},
      {"SelectedPictureMissing",
       [this](kv::GlyphList&) { kvtest::fs::remove(fonts() / "Small" / "0022.bmp"); }, false, kv::kFileError,
       "0022.bmp"},
      {"PictureOfAnotherHeight",
       [this](kv::GlyphList&) {
         kv::TMatrixSymbol tall(4, 4);
         kvtest::WriteFile(fonts() / "Small" / "0022.bmp", kv::EncodeGlyphPicture(tall, 1, kv::DefaultColours()));
       },
       false, kv::kPictureError, "its height 4 is not the 3 rows of font page 0"},
      {"ColourNotInTheTable",
       [this](kv::GlyphList&) {
         kv::Picture p = kv::MakeArgbPicture(1, 3);
         p.pixels = {0xFFFFFFFF, 0xFF010203, 0xFF000000};
         kvtest::WriteFile(fonts() / "Small" / "0022.bmp", kv::EncodeBmp(p, "x"));
       },
       false, kv::kPictureError, "0022.bmp\": pixel (0, 1) has the colour #010203"},
      {"PageWiderThanPositionsReach",
       [this](kv::GlyphList&) {
         kv::TMatrixSymbol wide(3, 65536);
         kvtest::WriteFile(fonts() / "Small" / "0022.bmp", kv::EncodeGlyphPicture(wide, 65535, kv::DefaultColours()));
       },
       false, kv::kPictureError, "font page 0 would be 65539 pixels wide"},
      {"SettingsOfAnotherFile",
       [this](kv::GlyphList&) { ini().write("FONTS", "CountFontPages", "5"); }, false, kv::kFontSettingsError,
       "[FONTS] CountFontPages records 5 font pages, the loaded fonts.bin has 6"},
      {"SettingsNamingPagesPastTheFile",
       [this](kv::GlyphList&) { ini().write("0002", "EndFontPage", "6"); }, false, kv::kFontSettingsError,
       "[0002] names the font pages 2..6, past the 6 pages"},
      {"SettingsThatAreNoNumber",
       [this](kv::GlyphList&) { ini().write("0001", "Height", "tall"); }, false, kv::kFontSettingsError,
       "[0001] Height = \"tall\" is not a number from 0 to 65535"},
  };
  PutFonts(kvtest::FontsBin(Dirs(), Pages()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvtest::fs::remove_all(fonts());
    kv::GlyphList glyphs = Unpack().glyphs;
    kvtest::WriteFile(rom() / "fonts.mod", std::string("old"));
    c.change(glyphs);
    EXPECT_TRUE(kvtest::Refuses([&] { Compile(glyphs, c.checkDir); }, c.message, c.detail));
    EXPECT_EQ(kvtest::ReadText(rom() / "fonts.mod"), "old");
    for (const auto& entry : kvtest::fs::directory_iterator(rom()))
      EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

TEST_F(FontCompileTest, StatusTextsAndProgressAsTheCompileGoes) {
  PutFonts(kvtest::FontsBin(Dirs(), Pages()));
  const kv::GlyphList glyphs = Unpack().glyphs;
  std::vector<std::string> statuses;
  kv::FontCompileOptions options;
  options.checkDir = false;
  options.status = [&](const std::string& s) { statuses.push_back(s); };
  kvtest::RecordingProgress progress;
  kv::CompileFonts(Load().tables, glyphs, ini(), rom(), fonts(), colours, options, progress);
  EXPECT_EQ(statuses, (std::vector<std::string>{"Check directory. Please wait ...", "Create header fonts.mod ...",
                                                "Create FontPages ... ", "Result \"OK\" !!!"}));
  EXPECT_EQ(progress.maximum, 6);
  EXPECT_EQ(progress.values.back(), 5);  // five pages named by fonts
}

}  // namespace
