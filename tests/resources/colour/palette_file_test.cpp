/*
 * Tests the text palette format of 256 hexadecimal lines. PaletteText and ExportPalette write each
 * colour as at least six upper-case digits followed by CR LF, and ParsePalette and ImportPalette
 * read them back. Helper functions build a counting palette whose line i holds i, and WithLine
 * replaces one line at a computed offset to provoke a single error. The tests cover the accepted
 * line forms, refusals that name the file and line, and how ImportPalette handles very large files
 * and one endless line.
 */
#include "resources/colour/palette_file.h"

#include <gtest/gtest.h>
#include <ostream>

#include "core/common/error.h"
#include "core/common/hex.h"
#include "support/image_builder.h"

namespace {

// 256 lines "000000", "000001", ... each ended by `eol`.
std::string CountingPalette(const std::string& eol = "\r\n") {
  std::string text;
  // PaletteLine gives six digits, so each line is 6 plus the length of eol: 8 bytes with CR LF and
  // 7 with LF.
  for (int i = 0; i < 256; ++i) text += kv::PaletteLine(uint32_t(i)) + eol;
  return text;
}

// CountingPalette with line `number` (from 1) replaced by `line`.
std::string WithLine(int number, const std::string& line, const std::string& eol = "\r\n") {
  return CountingPalette(eol).replace(size_t(number - 1) * (6 + eol.size()), 6, line);
}

kv::ColourEntries Counting() {
  kv::ColourEntries e{};
  // The entries Counting returns equal what a parsed CountingPalette gives.
  for (size_t i = 0; i < e.size(); ++i) e[i] = uint32_t(i);
  return e;
}

TEST(PaletteTextTest, DefaultTableStartsAsExpectedAndFillsTwoKilobytes) {
  const std::string text = kv::PaletteText(kv::DefaultColours());
  // Every default line is 8 bytes, so 256 lines fill 2048 bytes and the last line starts at 2040.
  EXPECT_EQ(text.substr(0, 24), "050403\r\nFD0026\r\n00BF00\r\n");
  EXPECT_EQ(text.size(), 2048u);
  EXPECT_EQ(text.substr(2040), "F26622\r\n");
}

TEST(PaletteTextTest, LowerCaseAndWideEntriesRoundTripInUpperCase) {
  // Lower case; seven digits (above 0xFFFFFF); 64 bits, of which the low 32 are kept.
  const std::string text = "abcdef\r\n1ff00ff\r\nFFFFFFFF12345678\r\n" + CountingPalette().substr(3 * 8);
  const kv::ColourEntries e = kv::ParsePalette(text, "x.pal");
  EXPECT_EQ(e[0], 0xABCDEFu);
  EXPECT_EQ(e[1], 0x1FF00FFu);
  EXPECT_EQ(e[2], 0x12345678u);
  EXPECT_EQ(e[255], 255u);

  const std::string again = kv::PaletteText(e);
  // Output is upper case and padded to six digits but never shortened: seven and eight digits come
  // back as they are.
  EXPECT_EQ(again.substr(0, 35), "ABCDEF\r\n1FF00FF\r\n12345678\r\n000003\r\n");
  EXPECT_EQ(kv::ParsePalette(again, "x.pal"), e);
}

struct LineForm {
  const char* name;
  std::string text;
  // Named by its row, not dumped byte by byte, in test names and failures.
  friend void PrintTo(const LineForm& c, std::ostream* os) { *os << c.name; }
};

class PaletteLineFormTest : public ::testing::TestWithParam<LineForm> {};

// Each accepted form must parse to exactly the counting entries.
TEST_P(PaletteLineFormTest, Accepted) { EXPECT_EQ(kv::ParsePalette(GetParam().text, "x.pal"), Counting()); }

INSTANTIATE_TEST_SUITE_P(
    Forms, PaletteLineFormTest,
    ::testing::Values(LineForm{"CrLf", CountingPalette()}, LineForm{"Lf", CountingPalette("\n")},
                      LineForm{"LastLineWithoutEnd", CountingPalette().substr(0, 2046)},
                      LineForm{"LinesAfterTheLastAreIgnored", CountingPalette() + "not a colour\r\n\r\nxyz"},
                      LineForm{"OneDigit", WithLine(1, "0")}, LineForm{"SixteenDigits", WithLine(2, "0000000000000001")}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadPalette {
  const char* name;
  std::string text;
  // The text expected within the error's detail, placed after the quoted file name.
  std::string detail;  // expected part of the error's detail
  // Named by its row, not dumped byte by byte, in test names and failures.
  friend void PrintTo(const BadPalette& c, std::ostream* os) { *os << c.name; }
};

class BadPaletteTest : public ::testing::TestWithParam<BadPalette> {};

TEST_P(BadPaletteTest, RefusedNamingTheLine) {
  // Each refusal must be a kPaletteError whose detail shows the file name in quotes ahead of the
  // row's text.
  EXPECT_TRUE(kvtest::Refuses([&] { kv::ParsePalette(GetParam().text, "x.pal"); }, kv::kPaletteError,
                              "\"x.pal\" " + GetParam().detail));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BadPaletteTest,
    ::testing::Values(
        BadPalette{"EmptyLineCrLf", WithLine(17, ""), "line 17: the line is empty"},
        BadPalette{"EmptyLineLf", WithLine(17, "", "\n"), "line 17: the line is empty"},
        BadPalette{"NotHex", WithLine(17, "12G456"), "line 17: \"12G456\" is not a hexadecimal number"},
        BadPalette{"Blank", WithLine(17, " 12345"), "line 17: \" 12345\" is not a hexadecimal number"},
        BadPalette{"Prefix", WithLine(17, "0x1234"), "line 17: \"0x1234\" is not a hexadecimal number"},
        BadPalette{"Signed", WithLine(17, "-12345"), "line 17: \"-12345\" is not a hexadecimal number"},
        BadPalette{"SeventeenDigits", WithLine(17, "00000000000000001"),
                   "line 17: \"00000000000000001\" has more than 16"},
        BadPalette{"ControlBytesShownSafely", WithLine(17, std::string("12\x01\xFF", 4) + "56"),
                   "line 17: \"12??56\" is not"},
        BadPalette{"TooFewLines", CountingPalette().substr(0, 255 * 8), "ends after line 255; a palette has 256 lines"},
        BadPalette{"EmptyFile", "", "ends after line 0"}),
    [](const auto& info) { return std::string(info.param.name); });

class PaletteFileTest : public kvtest::TempDirTest {};

TEST_F(PaletteFileTest, ExportWritesTheLinesAndImportReadsThemBack) {
  // The exported file must match PaletteText byte for byte and import back to the same table.
  kv::ExportPalette(dir / "std.pal", kv::DefaultColours());
  EXPECT_EQ(kvtest::ReadText(dir / "std.pal"), kv::PaletteText(kv::DefaultColours()));
  EXPECT_EQ(kv::ImportPalette(dir / "std.pal"), kv::DefaultColours());
}

TEST_F(PaletteFileTest, ImportReadsOnlyThePaletteOfALargeFile) {
  // 256 valid lines followed by a megabyte that is no palette at all.
  kvtest::WriteFile(dir / "big.pal", CountingPalette() + std::string(1 << 20, 'z'));
  // Parsing stops after 256 lines, so the megabyte of 'z' that follows is never read as a line.
  EXPECT_EQ(kv::ImportPalette(dir / "big.pal"), Counting());

  // The longest valid palette: every line 16 digits and CR LF.
  std::string widest;
  // Each line here is 8 + 8 digits + CR LF = 18 bytes. The low 32 bits are i, so the file still
  // parses to the counting entries.
  for (int i = 0; i < 256; ++i) widest += "FFFFFFFF" + kv::HexDigits(uint32_t(i), 8) + "\r\n";
  kvtest::WriteFile(dir / "wide.pal", widest + "0123456789ABCDEF0\r\n" + std::string(1 << 20, 'z'));
  EXPECT_EQ(kv::ImportPalette(dir / "wide.pal"), Counting());

  // Reading only the head must not cut a line of 17 digits down to a valid one.
  std::string tooWide = widest.substr(0, 255 * 18) + "00000000000000000\r\n" + std::string(1 << 20, 'z');
  kvtest::WriteFile(dir / "wide.pal", tooWide);
  EXPECT_THROW(kv::ImportPalette(dir / "wide.pal"), kv::Error);
}

TEST_F(PaletteFileTest, ImportRefusesOneEndlessLineShowingItShortened) {
  kvtest::WriteFile(dir / "long.pal", CountingPalette().substr(0, 8) + std::string(100000, 'A'));
  EXPECT_TRUE(kvtest::Refuses([&] { kv::ImportPalette(dir / "long.pal"); }, kv::kPaletteError,
                              "\"long.pal\" line 2: \"AAAAAAAAAAAAAAAAAAAAAAAA...\" has more than 16"));
}

TEST_F(PaletteFileTest, MissingFileIsAFileError) {
  // A file that cannot be opened reports kFileError naming the file, not a palette error.
  EXPECT_TRUE(kvtest::Refuses([&] { kv::ImportPalette(dir / "none.pal"); }, kv::kFileError, "none.pal"));
}

}  // namespace
