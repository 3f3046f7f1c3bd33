// Glyph names and font folders, Read Dirs and Check directory.
#include <gtest/gtest.h>

#include <fstream>

#include "core/picture/bmp_file.h"
#include "font_fixtures.h"

namespace {

using kvtest::Bytes;
using kvtest::FxGlyph;
using kvtest::FxPage;

// GlyphFileName writes a code as exactly four upper-case hex digits plus ".bmp". GlyphCodeOfName
// accepts only that exact form. GlyphCharText gives the UTF-8 text of a code, so 0x44F takes two
// bytes and a lone surrogate such as 0xD800 becomes the three bytes of the replacement character.
TEST(GlyphNames, FourUpperCaseDigitsAndBmp) {
  EXPECT_EQ(kv::GlyphFileName(0x41), "0041.bmp");
  EXPECT_EQ(kv::GlyphFileName(0xABCD), "ABCD.bmp");
  EXPECT_EQ(kv::GlyphCodeOfName("00FF.bmp"), 0xFF);
  // Each name breaks the form once: too few or too many digits, another extension, a trailing
  // suffix, a non-hex digit, or dots in the wrong place.
  for (const char* other : {"41.bmp", "00041.bmp", "0041.png", "0041.bmp.tmp-abc", "00G1.bmp", "0041bmp.."})
    EXPECT_FALSE(kv::GlyphCodeOfName(other)) << other;
  EXPECT_EQ(kv::GlyphCharText(0x41), "A");
  EXPECT_EQ(kv::GlyphCharText(0x44F), "\xD1\x8F");
  EXPECT_EQ(kv::GlyphCharText(0xD800), "\xEF\xBF\xBD");
}

// Each character outside the kept set becomes one "_", so "a\\b:c*?\"<>|" (11 characters) keeps
// 11. Dots survive, but "../../etc" loses its slashes. An empty name or ".." becomes "Font N",
// where N is the 1-based position (index 4 gives "Font 5"). A name equal to an earlier folder,
// ignoring case, gets " (N)", and this also holds for a generated "Font 5".
TEST(FontFolders, NamesAreMadeSafeAndApart) {
  struct Case {
    std::string raw;
    std::string folder;
  };
  const std::vector<Case> cases = {
      {"Arial Bold-12_v1.0", "Arial Bold-12_v1.0"},  // kept as it is
      {"../../etc", ".._.._etc"},
      {"a\\b:c*?\"<>|", "a_b_c______"},
      {"Caf\xE9", "Caf_"},
      {"", "Font 5"},
      {"..", "Font 6"},
      {"arial bold-12_v1.0", "arial bold-12_v1.0 (7)"},  // the same folder where case does not count
      {"Font 5", "Font 5 (8)"},
  };
  // Names are returned index for index with dirs, so names[i] belongs to cases[i].
  std::vector<kv::TFontDir> dirs;
  for (const Case& c : cases) {
    dirs.emplace_back();
    dirs.back().setName(c.raw);
  }
  const std::vector<std::string> names = kv::FontFolderNames(dirs);
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(names[i], cases[i].folder) << i;
}

// Two fonts of 2 rows, codes 0x41..0x44 and 0x61..0x62.
class FontScanTest : public kvtest::FontsFolderTest {
 protected:
  void SetUp() override {
    FontsFolderTest::SetUp();
    // The pages carry no glyphs, so each folder holds only what a test puts there. Upper uses page
    // 0 and Lower uses page 1, as the page checks in the first scan test show.
    const std::vector<FxPage> pages = {FxPage{2, 0x41, 0x44, {}}, FxPage{2, 0x61, 0x62, {}}};
    PutFonts(kvtest::FontsBin({{"Upper", 2, 0, 0, 0x41, 0x44}, {"Lower", 2, 1, 1, 0x61, 0x62}}, pages));
  }
  // An 8-bit glyph picture of the given size as UnPack writes it.
  void PutGlyph(const std::string& font, const std::string& name, uint32_t width, uint32_t height) {
    // Matrix rows are padded to a multiple of 4 (width 3 gives 4, width 1 gives 4), and the real
    // width is passed on its own.
    kv::TMatrixSymbol glyph(height, (width + 3) / 4 * 4);
    kvtest::WriteFile(fonts() / font / name, kv::EncodeGlyphPicture(glyph, width, kv::DefaultColours()));
  }
  // Entries are flattened to "font/name", so one vector comparison checks both content and order.
  static std::vector<std::string> Names(const kv::GlyphList& list) {
    std::vector<std::string> out;
    for (const auto& g : list) out.push_back(g.font + "/" + g.name);
    return out;
  }
};

// One listing gives what trying every name 0000.bmp .. FFFF.bmp gives, in
// the same order, whatever else lies in the folder.
TEST_F(FontScanTest, OneListingFindsWhatTryingEveryNameFinds) {
  // The names are written out of code order, including both ends 0000 and FFFF, so the scan has to
  // produce ascending code order itself.
  for (const char* name : {"0043.bmp", "0041.bmp", "FFFF.bmp", "0000.bmp", "1234.bmp"}) PutGlyph("Upper", name, 3, 2);
  PutGlyph("Lower", "0062.bmp", 1, 2);
  // These decoys are expected only if the brute-force loop below, which builds names with
  // GlyphFileName, finds them as regular files.
  for (const char* other : {"0042.BMP", "0044.bmp.bak", "abcd.bmp", "notes.txt", "12345.bmp"})
    kvtest::WriteFile(fonts() / "Upper" / other, Bytes(60, 0));
  // A directory with a picture's name fails is_regular_file, so the scan must skip it as well.
  kvtest::fs::create_directories(fonts() / "Upper" / "0050.bmp");  // a folder, not a picture

  // The expected list tries all 65536 names per font, fonts in order Upper then Lower.
  std::vector<std::string> tried;
  for (const char* font : {"Upper", "Lower"}) {
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
      const auto path = fonts() / font / kv::GlyphFileName(uint16_t(code));
      if (kvtest::fs::is_regular_file(path)) tried.push_back(std::string(font) + "/" + path.filename().string());
    }
  }
  const kv::GlyphScanResult r = Scan();
  EXPECT_EQ(Names(r.glyphs), tried);
  // There are six files, five in Upper and one in Lower. The status and message texts differ only
  // in the space before the dots.
  EXPECT_EQ(r.statusText(), "Found 6 files ...");
  EXPECT_EQ(r.messageText(), "Found 6 files...");
  // The first glyph comes from Upper on page 0. The last comes from Lower, on page 1 with dir
  // index 1.
  EXPECT_EQ(r.glyphs[0].page, 0);
  EXPECT_EQ(r.glyphs.back().page, 1);
  EXPECT_EQ(r.glyphs.back().dir, 1u);
}

TEST_F(FontScanTest, SkipsOtherHeightsAndFormsWithTheReason) {
  PutGlyph("Upper", "0041.bmp", 3, 3);  // the font is 2 rows high
  // Four bytes starting with "BM" are too short for a header. The 100 bytes of 'x' are long enough
  // but lack the signature.
  kvtest::WriteFile(fonts() / "Upper" / "0042.bmp", Bytes{'B', 'M', 1, 2});
  kvtest::WriteFile(fonts() / "Upper" / "0043.bmp", Bytes(100, 'x'));
  // A 4-bit picture and a run-length one.
  kv::BmpHeader h;
  h.biWidth = 2;
  h.biHeight = 2;
  h.biBitCount = 4;
  kv::ByteWriter w;
  h.write(w);
  kvtest::WriteFile(fonts() / "Upper" / "0044.bmp", w.data());
  h.biBitCount = 8;
  h.biCompression = 1;
  kv::ByteWriter rle;
  h.write(rle);
  kvtest::WriteFile(fonts() / "Lower" / "0061.bmp", rle.data());
  // Top-down rows and 24-bit pictures are listed.
  h.biCompression = 0;
  // A negative height means top-down rows; the absolute height 2 matches the font, and 2 is what
  // the entry records.
  h.biHeight = -2;
  h.biBitCount = 24;
  kv::ByteWriter topDown;
  h.write(topDown);
  kvtest::WriteFile(fonts() / "Lower" / "0062.bmp", topDown.data());

  const kv::GlyphScanResult r = Scan();
  EXPECT_EQ(Names(r.glyphs), std::vector<std::string>{"Lower/0062.bmp"});
  EXPECT_EQ(r.glyphs[0].height, 2u);
  // Skipped entries follow scan order, fonts in order and codes ascending within each, which is
  // why the Lower picture 0061 comes last.
  ASSERT_EQ(r.skipped.size(), 5u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"0041.bmp", "its height 3 differs from the font's height 2"},
      {"0042.bmp", "shorter than a BMP header"},
      {"0043.bmp", "not a BMP picture"},
      {"0044.bmp", "4-bit pixels are not supported"},
      {"0061.bmp", "compressed pixels are not supported"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(r.skipped[i].name, expected[i].first);
    // The reason is matched as a substring, because why may carry more text around it.
    EXPECT_NE(r.skipped[i].why.find(expected[i].second), std::string::npos) << r.skipped[i].why;
  }
}

// Both folders are left empty, so the scan finds no picture at all.
TEST_F(FontScanTest, NothingFound) {
  const kv::GlyphScanResult r = Scan();
  EXPECT_TRUE(r.glyphs.empty());
  EXPECT_EQ(r.statusText(), "Files not found ...");
  EXPECT_EQ(r.messageText(), "Error ! Files not found...");
}

// Pages 0 and 2 are identical: range 0x20..0x7F and height 12. With no font, the first page that
// fits wins. With a font, its own page range is tried first and the whole table after that. When
// nothing fits, the result is 0, the same as a real page 0.
TEST(FindGlyphPage, HeightAndCodeDecideTheFontsOwnPagesFirst) {
  std::vector<kv::TFontPage> pages(4);
  const uint16_t ranges[4][2] = {{0x20, 0x7F}, {0x80, 0xFF}, {0x20, 0x7F}, {0x20, 0x7F}};
  const uint8_t heights[4] = {12, 12, 12, 16};
  for (size_t i = 0; i < 4; ++i) {
    pages[i].StCodePage = ranges[i][0];
    pages[i].EnCodePage = ranges[i][1];
    pages[i].Y_Table = heights[i];
  }
  kv::TFontDir second;
  second.StFontPage = 2;
  second.EnFontPage = 2;
  EXPECT_EQ(kv::FindGlyphPage(pages, 0x41, 12), 0);
  EXPECT_EQ(kv::FindGlyphPage(pages, 0x41, 12, &second), 2) << "the second font of the same height keeps its page";
  EXPECT_EQ(kv::FindGlyphPage(pages, 0x90, 12, &second), 1) << "outside its own pages: the first that fits";
  EXPECT_EQ(kv::FindGlyphPage(pages, 0x41, 16), 3);
  EXPECT_EQ(kv::FindGlyphPage(pages, 0x100, 12), 0) << "a code in no page";
  EXPECT_EQ(kv::FindGlyphPage(pages, 0x41, 14), 0) << "a height of no page";
}

// Check directory: per font the listed, selected pictures of its height.
TEST_F(FontScanTest, CheckDirectoryCounts) {
  struct Case {
    const char* name;
    std::vector<int> pictures;  // per font: pictures 0000.bmp .. listed and selected
    bool ok;
    std::vector<size_t> counts;
  };
  // Going by these rows, an empty first font fails and stops the count after one entry. A later
  // empty font passes, and a later font with fewer pictures than the first fails.
  const std::vector<Case> cases = {
      {"SameCounts", {3, 3}, true, {3, 3}},
      {"LaterFontEmpty", {3, 0}, true, {3, 0}},
      {"FirstFontEmpty", {0, 3}, false, {0}},
      {"LaterFontShort", {3, 2}, false, {3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is cleared per case so pictures of an earlier case do not count in the next.
    kvtest::fs::remove_all(fonts());
    kv::GlyphList glyphs;
    const char* folders[2] = {"Upper", "Lower"};
    for (size_t f = 0; f < 2; ++f) {
      for (int i = 0; i < c.pictures[f]; ++i) {
        const std::string name = kv::GlyphFileName(uint16_t(i));
        PutGlyph(folders[f], name, 1, 2);
        glyphs.push_back({name, uint16_t(i), 2, 1, 0, f, folders[f], true});
      }
    }
    // Load reads back the tables of the fonts.bin put in SetUp, and their dirs give each font's
    // folder and height.
    const kv::GlyphFolderCheck check = kv::CheckGlyphFolders(fonts(), Load().tables.dirs, glyphs);
    EXPECT_EQ(check.ok, c.ok);
    EXPECT_EQ(check.counts, c.counts);
  }
  // Matched by name: a picture counts while any selected entry of its name
  // and the font's height is listed; cleared boxes and other heights do not.
  kvtest::fs::remove_all(fonts());
  PutGlyph("Upper", "0041.bmp", 1, 2);
  PutGlyph("Upper", "0042.bmp", 1, 2);
  // The 0041 entry names Lower, yet the picture still counts for Upper. The 0042 entries are
  // either cleared or of height 3, so Upper counts 1 and Lower, with no pictures, counts 0.
  kv::GlyphList glyphs = {{"0041.bmp", 0x41, 2, 1, 0, 1, "Lower", true},
                          {"0042.bmp", 0x42, 2, 1, 0, 0, "Upper", false},
                          {"0042.bmp", 0x42, 3, 1, 0, 0, "Upper", true}};
  EXPECT_EQ(kv::CheckGlyphFolders(fonts(), Load().tables.dirs, glyphs).counts, (std::vector<size_t>{1, 0}));
}

}  // namespace
