/*
 * Tests a palette search over a binary dump. A colour pattern is parsed, and every address where
 * it occurs is listed into address.txt. Each address becomes 256 candidate palettes in
 * palette.plt, and each candidate then gets a .pal file and an 8-bit BMP render. The renders can
 * be filtered by the colour they show at one pixel, and their folders deleted. The fixture points
 * a PaletteWorkFolder at a temporary directory and puts the dump in Pri.bin, so each step reads
 * what the previous one wrote. Several tests check that a failed or cancelled step leaves earlier
 * results and folders as they were.
 */
#include "resources/colour/palette_search.h"

#include <gtest/gtest.h>

#include "core/common/error.h"
#include "core/picture/picture.h"
#include "resources/colour/palette_file.h"
#include "support/image_builder.h"
#include "support/test_support.h"

namespace {

using kvtest::Bytes;
using kvtest::ReadFile;
using kvtest::ReadText;

// Upper-case hex of n bytes starting at from, two digits per byte with the high nibble first, in
// the same form as a palette.plt line.
std::string Hex(const Bytes& b, size_t from, size_t n) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (size_t i = from; i < from + n; ++i) {
    s += d[b[i] >> 4];
    s += d[b[i] & 15];
  }
  return s;
}

TEST(ColourPattern, SixToTwelveDigitsInPairs) {
  // A pattern is 6 to 12 hex digits in whole pairs, one byte per pair, with an optional 0x prefix;
  // ten digits give five bytes.
  EXPECT_EQ(kv::ParseColourPattern("00FF00"), (std::vector<uint8_t>{0x00, 0xFF, 0x00}));
  EXPECT_EQ(kv::ParseColourPattern("0x0a0b0c0d"), (std::vector<uint8_t>{0x0A, 0x0B, 0x0C, 0x0D}));
  EXPECT_EQ(kv::ParseColourPattern("112233445566").size(), 6u);
  EXPECT_EQ(kv::ParseColourPattern("1122334455").size(), 5u);
  // The refused inputs are: empty, four digits, an odd count, fourteen digits, a non-hex digit and
  // an inner space. Each must throw kv::Error with one fixed message.
  for (const char* bad : {"", "0000", "00FF0", "00FF000", "11223344556677", "00FG00", "00 FF00"}) {
    try {
      kv::ParseColourPattern(bad);
      ADD_FAILURE() << bad;
    } catch (const kv::Error& e) {
      EXPECT_EQ(e.message(), "Colors constant select please ...");
    }
  }
}

class PaletteSearchTest : public kvtest::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // dir is set only by TempDirTest::SetUp, so the folder is rebuilt here. The member initialiser
    // below only gives it a placeholder empty path.
    work = kv::PaletteWorkFolder(dir);
  }
  kv::PaletteWorkFolder work{""};
  kv::NoProgress progress;

  // Runs one address search and collects each address the callback reports, in order. It also
  // checks that the returned count equals the number reported.
  std::vector<uint64_t> Search(const Bytes& pri, const char* colour, uint64_t start, uint64_t step) {
    std::vector<uint64_t> listed;
    const uint64_t n = kv::SearchPaletteAddresses(pri, kv::ParseColourPattern(colour), start, step, work,
                                                  [&](uint64_t p) { listed.push_back(p); }, progress);
    EXPECT_EQ(n, listed.size());
    return listed;
  }
  void PutPri(const Bytes& pri) { kvtest::WriteFile(dir / "Pri.bin", pri); }
};

TEST_F(PaletteSearchTest, AddressSearchListsEveryPlaceBelowSizeMinus769) {
  // Bytes of 0x11 cannot form part of the pattern, so only the placed copies can match.
  Bytes pri(2000, 0x11);
  // 00 FF 00 FF 00 at 10: the pattern at 10 and at 12. Then at 101, at
  // 1230 (the last start below 2000 - 769 = 1231) and at 1240 (too far).
  const std::pair<size_t, Bytes> places[] = {{10, {0, 0xFF, 0, 0xFF, 0}}, {101, {0, 0xFF, 0}}, {1230, {0, 0xFF, 0}},
                                             {1240, {0, 0xFF, 0}}};
  for (const auto& [at, bytes] : places) std::copy(bytes.begin(), bytes.end(), pri.begin() + std::ptrdiff_t(at));
  // address.txt holds eight upper-case hex digits and CR LF per address: 101 is 00000065 and 1230
  // is 000004CE.
  EXPECT_EQ(Search(pri, "00FF00", 0, 1), (std::vector<uint64_t>{10, 12, 101, 1230}));
  EXPECT_EQ(ReadText(work.addressFile()), "0000000A\r\n0000000C\r\n00000065\r\n000004CE\r\n");
  // A step of 2 from 0 keeps even addresses only (10, 12, 1230); from 1 it keeps the odd 101.
  EXPECT_EQ(Search(pri, "00FF00", 0, 2), (std::vector<uint64_t>{10, 12, 1230}));
  EXPECT_EQ(Search(pri, "00FF00", 1, 2), (std::vector<uint64_t>{101}));
  // A start of 11 skips 10 but still finds the overlapping match at 12.
  EXPECT_EQ(Search(pri, "00FF00", 11, 1), (std::vector<uint64_t>{12, 101, 1230}));
  EXPECT_EQ(Search(pri, "00FF00FF00", 0, 1), (std::vector<uint64_t>{10}));
  // With nothing found from 1231, address.txt is rewritten empty rather than left with the earlier
  // list.
  EXPECT_EQ(Search(pri, "00FF00", 1231, 1), (std::vector<uint64_t>{}));
  EXPECT_EQ(ReadText(work.addressFile()), "");
  // With 769 bytes, the bound is 769 - 769 = 0, so no start lies below it.
  EXPECT_EQ(Search(Bytes(769, 0), "000000", 0, 1), (std::vector<uint64_t>{})) << "nothing below size - 769";
  // A step of 3 is refused.
  EXPECT_THROW(Search(pri, "00FF00", 0, 3), kv::Error);
}

TEST_F(PaletteSearchTest, ACancelledSearchLeavesTheOldAddresses) {
  // A 3 MiB dump whose only match sits at 2 MiB, beyond the point where the next search is
  // cancelled.
  Bytes pri(3 << 20, 0x11);
  pri[2 << 20] = 0, pri[(2 << 20) + 1] = 0xFF, pri[(2 << 20) + 2] = 0;
  EXPECT_EQ(Search(pri, "00FF00", 0, 1), std::vector<uint64_t>{2 << 20});
  kvtest::RecordingProgress cancelling;
  cancelling.cancelAfter = 1;  // after the first megabyte
  EXPECT_TRUE(kvtest::Refuses(
      [&] { kv::SearchPaletteAddresses(pri, kv::ParseColourPattern("00FF00"), 0, 1, work, {}, cancelling); },
      kv::ErrorKind::Cancelled, kv::kCancelledText));
  // The cancelled search does not replace the list from the earlier complete search; 00200000 is 2
  // MiB.
  EXPECT_EQ(ReadText(work.addressFile()), "00200000\r\n");
}

TEST_F(PaletteSearchTest, ReadPaletteCutsTheCandidatesOfEveryAddress) {
  const Bytes pri = kvtest::Pattern(3000, 7);
  PutPri(pri);
  kvtest::fs::create_directories(work.root);
  // 1000 lies well inside; 10 lies below 765; 2990 lies near the end.
  kvtest::WriteFile(work.addressFile(), std::string("000003E8\r\n0000000A\r\n00000BAE\r\n"));
  EXPECT_EQ(kv::ReadPalettes(dir / "Pri.bin", work, progress), 3u);
  const std::string plt = ReadText(work.paletteFile());
  // Each address gives 256 lines. Each line is 768 bytes written as 1536 hex digits plus CR LF,
  // which makes 1538 bytes.
  ASSERT_EQ(plt.size(), 3u * 256 * 1538);
  auto line = [&](size_t n) { return plt.substr(n * 1538, 1536); };
  EXPECT_EQ(plt.substr(1536, 2), "\r\n");
  // Address 1000, line i: the 768 bytes from 1000 + 3 i - 765.
  EXPECT_EQ(line(0), Hex(pri, 235, 768));
  EXPECT_EQ(line(255), Hex(pri, 1000, 768)) << "the found colour is entry 0 of the last line";
  EXPECT_EQ(line(100), Hex(pri, 535, 768));
  // Address 10: zeros in front of the bytes that exist.
  EXPECT_EQ(line(256 + 0), std::string(2 * 755, '0') + Hex(pri, 0, 13));
  EXPECT_EQ(line(256 + 251), "0000" + Hex(pri, 0, 766));
  EXPECT_EQ(line(256 + 255), Hex(pri, 10, 768));
  // Address 2990: zeros after the file's end.
  EXPECT_EQ(line(512 + 0), Hex(pri, 2225, 768));
  EXPECT_EQ(line(512 + 255), Hex(pri, 2990, 10) + std::string(2 * 758, '0'));
}

TEST_F(PaletteSearchTest, AddressFileRefusals) {
  PutPri(Bytes(3000, 0));
  kvtest::fs::create_directories(work.root);
  // Reading palettes needs address.txt, which this folder does not have yet.
  EXPECT_THROW(kv::ReadPalettes(dir / "Pri.bin", work, progress), kv::Error) << "no address.txt";
  // A non-hex line, an empty line between addresses and a 0x prefix each give the same fixed
  // message.
  for (const char* text : {"0000000A\r\nXYZ\r\n", "0000000A\r\n\r\n0000000B\r\n", "0x10\r\n"}) {
    kvtest::WriteFile(work.addressFile(), std::string(text));
    try {
      kv::ReadPalettes(dir / "Pri.bin", work, progress);
      ADD_FAILURE() << text;
    } catch (const kv::Error& e) {
      EXPECT_EQ(e.message(), "File \"address.txt\" ERROR !") << text;
    }
  }
  // None of the refused reads leaves a palette.plt behind.
  EXPECT_FALSE(kvtest::fs::exists(work.paletteFile()));
  kvtest::WriteFile(work.addressFile(), std::string("1\n123456789\n"));  // LF ends; a long number keeps 32 bits
  // 123456789 has nine digits; keeping the low 32 bits gives 0x23456789.
  EXPECT_EQ(kv::ReadAddressFile(work.addressFile()), (std::vector<uint32_t>{1, 0x23456789}));
}

class RenderTest : public PaletteSearchTest {
 protected:
  // A 3 x 2 picture: top row 5 1 2, bottom row 3 4 5.
  kv::Picture Picture() {
    // The picture uses the default table made opaque, and its indices run row by row from the top.
    kv::Picture p = kv::MakeIndexedPicture(3, 2, kv::OpaquePalette(kv::DefaultColours()));
    p.indices = {5, 1, 2, 3, 4, 5};
    return p;
  }
  // palette.plt of two lines: all black but entry 5, white in the first and
  // 123456 in the second.
  void PutPlt() {
    kvtest::fs::create_directories(work.root);
    std::string plt;
    for (const char* five : {"FFFFFF", "123456"}) {
      // A plt line is 256 six-digit entries with no separators, followed by CR LF.
      for (int k = 0; k < 256; ++k) plt += k == 5 ? five : "000000";
      plt += "\r\n";
    }
    kvtest::WriteFile(work.paletteFile(), plt);
  }
};

TEST_F(RenderTest, CreateBitmapsWritesPalettesAndRenders) {
  PutPlt();
  // Pixel (0, 0) holds index 5, which is returned and remembered in the work folder. Each plt line
  // gives one .pal and one render.
  const kv::RenderResult r = kv::CreateBitmaps(Picture(), 0, 0, work, progress);
  EXPECT_EQ(r.count, 2u);
  EXPECT_EQ(r.pixelIndex, 5);
  EXPECT_EQ(kv::ReadRememberedPixel(work), 5);
  std::string pal1;
  for (int k = 0; k < 256; ++k) pal1 += k == 5 ? "FFFFFF\r\n" : "000000\r\n";
  EXPECT_EQ(ReadText(work.palFile(1)), pal1);

  const Bytes bmp = ReadFile(work.render(2));
  // 54 header bytes, 256 x 4 palette bytes, and 2 rows of 3 pixels each padded to 4 bytes make
  // 1086 bytes.
  ASSERT_EQ(bmp.size(), 54u + 1024 + 8);
  const Bytes header = {'B', 'M', 0x3E, 0x04, 0, 0, 0, 0, 0, 0,  // size 1086, reserved
                        0x36, 0x04, 0, 0,                        // pixels at 1078
                        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0,     // header size, width 3, height 2
                        1, 0, 8, 0, 0, 0, 0, 0,                  // planes, 8 bits, no compression
                        8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,      // image size 8, resolutions
                        0, 0, 0, 0, 0, 0, 0, 0};                 // colours used, important: all
  EXPECT_EQ(Bytes(bmp.begin(), bmp.begin() + 54), header);
  // Entry 5 of render 2 is at 54 + 5 x 4 = 74 and holds 0x123456 as blue, green, red, then 0.
  EXPECT_EQ(Bytes(bmp.begin() + 54 + 20, bmp.begin() + 54 + 24), (Bytes{0x56, 0x34, 0x12, 0}));
  EXPECT_EQ(Bytes(bmp.begin() + 1078, bmp.end()), (Bytes{3, 4, 5, 0, 5, 1, 2, 0})) << "rows bottom-up, padded";

  // The pixel picks the remembered index.
  EXPECT_EQ(kv::CreateBitmaps(Picture(), 1, 1, work, progress).pixelIndex, 4);
  EXPECT_EQ(kv::ReadRememberedPixel(work), 4);
  // x = 3 lies outside a picture 3 pixels wide.
  EXPECT_THROW(kv::CreateBitmaps(Picture(), 3, 0, work, progress), kv::Error);
}

TEST_F(RenderTest, FilterKeepsTheRendersShowingTheColour) {
  PutPlt();
  kv::CreateBitmaps(Picture(), 0, 0, work, progress);
  EXPECT_EQ(kv::ListRenders(work), (std::vector<size_t>{1, 2}));
  // Render 1 shows white at index 5, not 0x123456, so its BMP is deleted and only render 2 is
  // returned.
  EXPECT_EQ(kv::FilterRenders(work, 5, 0x123456, progress), std::vector<size_t>{2});
  EXPECT_FALSE(kvtest::fs::exists(work.render(1)));
  EXPECT_TRUE(kvtest::fs::exists(work.palFile(1))) << "palette files stay";
  // Index 0 is black in render 2, so it stays; no render shows white there.
  EXPECT_EQ(kv::FilterRenders(work, 0, 0x000000, progress), std::vector<size_t>{2});
  EXPECT_EQ(kv::FilterRenders(work, 0, 0xFFFFFF, progress), std::vector<size_t>{});
}

TEST_F(RenderTest, DeleteRemovesOnlyWhatTheSearchWrote) {
  PutPlt();
  kv::CreateBitmaps(Picture(), 0, 0, work, progress);
  kvtest::WriteFile(work.bmpFolder() / "mine.bmp", std::string("keep"));
  const auto outside = dir / "outside.pal";
  kvtest::WriteFile(outside, std::string("keep"));
  // A link inside the pal folder points to a file outside it.
  kvtest::fs::create_symlink(outside, work.palFolder() / "7.pal");
  kv::DeleteRenderFolders(work);
  EXPECT_FALSE(kvtest::fs::exists(work.palFolder()));
  EXPECT_EQ(ReadText(outside), "keep") << "a link is removed, not followed";
  EXPECT_TRUE(kvtest::fs::exists(work.bmpFolder() / "mine.bmp"));
  // The render the search wrote is gone, while the user's mine.bmp stays.
  EXPECT_FALSE(kvtest::fs::exists(work.render(1)));

  // A working folder that is a link is neither emptied nor written into.
  kvtest::fs::remove_all(work.bmpFolder());
  kvtest::fs::create_directory(dir / "elsewhere");
  kvtest::WriteFile(dir / "elsewhere" / "_1.bmp", std::string("keep"));
  kvtest::fs::create_directory_symlink(dir / "elsewhere", work.bmpFolder());
  EXPECT_THROW(kv::DeleteRenderFolders(work), kv::Error);
  EXPECT_THROW(kv::CreateBitmaps(Picture(), 0, 0, work, progress), kv::Error);
  EXPECT_EQ(ReadText(dir / "elsewhere" / "_1.bmp"), "keep");
}

TEST_F(RenderTest, NoPaletteLinesRenderNothing) {
  PutPlt();
  kv::CreateBitmaps(Picture(), 0, 0, work, progress);
  // An empty palette.plt gives zero renders and does not touch the earlier ones.
  kvtest::WriteFile(work.paletteFile(), std::string());
  EXPECT_EQ(kv::CreateBitmaps(Picture(), 0, 0, work, progress).count, 0u);
  EXPECT_EQ(kv::ListRenders(work).size(), 2u) << "earlier renders stay";
  kvtest::fs::remove(work.paletteFile());
  EXPECT_EQ(kv::CreateBitmaps(Picture(), 0, 0, work, progress).count, 0u);

  // A single line of 1535 digits, one short of 1536, is refused.
  kvtest::WriteFile(work.paletteFile(), std::string(1535, '0') + "\r\n");
  EXPECT_THROW(kv::CreateBitmaps(Picture(), 0, 0, work, progress), kv::Error);
}

// The folders appear complete or not at all; one that holds other files
// keeps them and gets each render through a temporary file.
TEST_F(RenderTest, FoldersAppearWhole) {
  PutPlt();
  std::string plt = ReadText(work.paletteFile());
  // A bad line after two good ones fails the whole run, and neither folder nor any ".tmp-" file
  // may remain.
  kvtest::WriteFile(work.paletteFile(), plt + "XYZ\r\n");
  EXPECT_THROW(kv::CreateBitmaps(Picture(), 0, 0, work, progress), kv::Error);
  EXPECT_FALSE(kvtest::fs::exists(work.palFolder()));
  EXPECT_FALSE(kvtest::fs::exists(work.bmpFolder()));
  for (const auto& e : kvtest::fs::directory_iterator(work.root))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();

  kvtest::WriteFile(work.paletteFile(), plt);
  // The bmp folder already exists and holds a foreign file. After the run it holds that file plus
  // two renders, three entries in all.
  kvtest::WriteFile(work.bmpFolder() / "mine.txt", std::string("keep"));
  EXPECT_EQ(kv::CreateBitmaps(Picture(), 0, 0, work, progress).count, 2u);
  EXPECT_EQ(kv::ListRenders(work), (std::vector<size_t>{1, 2}));
  EXPECT_EQ(ReadText(work.bmpFolder() / "mine.txt"), "keep");
  EXPECT_EQ(std::distance(kvtest::fs::directory_iterator(work.bmpFolder()), {}), 3);
}

}  // namespace
