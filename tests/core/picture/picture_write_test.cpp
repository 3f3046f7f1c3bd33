// Pictures written by the module and read back; the exact bytes of the BMP
// header and rows that glyph and bitmap pictures rely on.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/common/byte_io.h"
#include "core/picture/bmp_file.h"
#include "core/picture/picture_file.h"
#include "picture_samples.h"
#include "support/image_builder.h"

namespace {

using kvtest::Bytes;

// Every index of the palette (so rows of any width hold several), or colours
// with every alpha 0..255 whose colour channels differ from their alpha.
kv::Picture AllIndices(uint32_t width, uint32_t height, std::vector<uint32_t> palette) {
  // Each index is (7i + 3) modulo the palette size; 7 shares no factor with 256 or 200, so any run
  // of that many pixels meets every entry once. With 256 entries the first pixels hold 3, 10, 17.
  kv::Picture p = kv::MakeIndexedPicture(width, height, std::move(palette));
  for (size_t i = 0; i < p.indices.size(); ++i) p.indices[i] = uint8_t((i * 7 + 3) % p.palette.size());
  return p;
}

kv::Picture AllAlphas(uint32_t width, uint32_t height) {
  kv::Picture p = kv::MakeArgbPicture(width, height);
  // Alpha counts 0, 1, 2, … by pixel, and the colour is the low 32 bits of i × 2654435761 shifted
  // down by 8. For i = 1 that is 0x019E3779. Every alpha appears only when the picture has at
  // least 256 pixels.
  for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = uint32_t(i % 256) << 24 | uint32_t(i * 2654435761u) >> 8;
  return p;
}

std::vector<uint32_t> WithAlphas(std::vector<uint32_t> palette) {
  // Red, green and blue are kept and entry i gets alpha 5i mod 256: entry 1 gets 5, entry 52 gets
  // 4. Since 5 is odd, 256 entries get 256 different alphas.
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = (palette[i] & 0xFFFFFF) | uint32_t((i * 5) % 256) << 24;
  return palette;
}

std::vector<uint32_t> Opaque(std::vector<uint32_t> palette) {
  // Models a PNG read without tRNS, where every palette alpha comes back as 0xFF.
  for (uint32_t& c : palette) c |= 0xFF000000u;
  return palette;
}

// `name` labels both the printed value and the generated test name, so it must be unique among the
// cases.
struct RoundTrip {
  std::string name;
  kv::PictureFormat format;
  kv::Picture picture;
  kv::PngOptions options{};
  // What reading gives back when it is not the picture itself.
  std::optional<kv::Picture> expected{};

  friend void PrintTo(const RoundTrip& t, std::ostream* os) { *os << t.name; }
};

class PictureRoundTripTest : public kvtest::TempDirTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(PictureRoundTripTest, ReadsBackWhatWasWritten) {
  const RoundTrip& t = GetParam();
  const auto file = dir / (std::string("p") + std::string(kv::PictureExtension(t.format)));
  kv::WritePicture(file, t.picture, t.format, t.options);
  const kv::Picture back = kv::ReadPicture(file);
  // With no `expected`, the picture must come back equal to the one written.
  EXPECT_EQ(back, t.expected.value_or(t.picture));
}

std::vector<RoundTrip> RoundTrips() {
  using F = kv::PictureFormat;
  std::vector<RoundTrip> v;
  // At 259, an indexed row passes the end of the palette and starts over, and 3 rows give 777 ARGB
  // pixels, so AllAlphas covers every alpha.
  for (uint32_t width : {1u, 2u, 3u, 4u, 5u, 259u}) {
    // Every width modulo 4 needs its own row padding in a BMP.
    const std::string w = "_width" + std::to_string(width);
    v.push_back({"bmp8" + w, F::Bmp, AllIndices(width, 3, kvtest::SamplePalette())});
    v.push_back({"png8" + w, F::Png, AllIndices(width, 3, kvtest::SamplePalette())});
    v.push_back({"bmp32" + w, F::Bmp, AllAlphas(width, 3)});
    v.push_back({"png32" + w, F::Png, AllAlphas(width, 3)});
  }
  // A BMP keeps neither palette alpha nor a short palette: it stores 256
  // entries of blue, green, red, 0.
  std::vector<uint32_t> shortPalette = kvtest::SamplePalette(200);
  kv::Picture readBack = AllIndices(16, 16, WithAlphas(shortPalette));
  // The palette is replaced after AllIndices, so the indices stay taken modulo 200 as in the
  // picture written. SamplePalette entries are already opaque, so this also drops the alphas
  // WithAlphas added.
  readBack.palette = shortPalette;
  // The 56 entries the BMP adds read back as opaque black.
  readBack.palette.resize(256, 0xFF000000u);
  v.push_back({"bmp8_short_palette_with_alpha", F::Bmp, AllIndices(16, 16, WithAlphas(shortPalette)), {}, readBack});
  // A PNG keeps the palette's length, and its alpha only in tRNS.
  v.push_back({"png8_short_palette", F::Png, AllIndices(16, 12, shortPalette)});
  // The {true} option is what the case names call tRNS; with it, every palette alpha survives
  // exactly.
  v.push_back({"png8_trns", F::Png, AllIndices(16, 16, WithAlphas(kvtest::SamplePalette())), {true}});
  // Without the option, the indices and colour channels survive but each palette alpha reads back
  // as 0xFF.
  v.push_back({"png8_alpha_without_trns",
               F::Png,
               AllIndices(16, 16, WithAlphas(kvtest::SamplePalette())),
               {},
               AllIndices(16, 16, Opaque(WithAlphas(kvtest::SamplePalette())))});
  v.push_back({"png8_trns_all_opaque", F::Png, AllIndices(16, 16, kvtest::SamplePalette()), {true}});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureRoundTripTest, ::testing::ValuesIn(RoundTrips()),
                         [](const auto& info) { return info.param.name; });

// A glyph 5 pixels wide and 12 high, as font pictures are stored.
TEST(BmpWriteTest, EightBitPictureHasTheFixedHeaderPaletteAndPaddedBottomUpRows) {
  // Index 16y + x + 1 is at most 181 (y 11, x 4), so every value fits the 256-entry palette.
  kv::Picture glyph = kv::MakeIndexedPicture(5, 12, kvtest::SamplePalette());
  for (uint32_t y = 0; y < 12; ++y)
    for (uint32_t x = 0; x < 5; ++x) glyph.indexRow(y)[x] = uint8_t(16 * y + x + 1);
  const Bytes b = kv::EncodeBmp(glyph, "0041.bmp");

  // 54 header bytes plus 256 four-byte palette entries put the pixels at 1078, and each row of 5
  // indices is padded to 8 bytes.
  const Bytes header = {'B',  'M',                            // bfType
                        0x96, 0x04, 0x00, 0x00,               // bfSize 1174 = 1078 + 12 x 8
                        0x00, 0x00, 0x00, 0x00,               // reserved
                        0x36, 0x04, 0x00, 0x00,               // bfOffBits 1078
                        0x28, 0x00, 0x00, 0x00,               // biSize 40
                        0x05, 0x00, 0x00, 0x00,               // biWidth 5
                        0x0C, 0x00, 0x00, 0x00,               // biHeight 12, rows bottom-up
                        0x01, 0x00,                           // biPlanes 1
                        0x08, 0x00,                           // biBitCount 8
                        0x00, 0x00, 0x00, 0x00,               // biCompression 0
                        0x60, 0x00, 0x00, 0x00,               // biSizeImage 96
                        0,    0,    0,    0,    0, 0, 0, 0,   // resolutions 0
                        0,    0,    0,    0,    0, 0, 0, 0};  // colours used and important 0
  ASSERT_EQ(b.size(), 1174u);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 54), header);
  // Entry i sits at 54 + 4i, blue first, because c is 0xAARRGGBB and its low byte is blue.
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t c = kvtest::SamplePaletteEntry(i);
    EXPECT_EQ(Bytes(b.begin() + 54 + 4 * i, b.begin() + 58 + 4 * i),
              (Bytes{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0}))
        << "palette entry " << i << ": blue, green, red, 0";
  }
  for (uint32_t stored = 0; stored < 12; ++stored) {
    // Rows are stored bottom-up: stored row 0 is picture row 11, holding indices 177 to 181
    // followed by 3 zero bytes.
    const uint32_t y = 11 - stored;
    const Bytes row(b.begin() + 1078 + 8 * stored, b.begin() + 1078 + 8 * stored + 8);
    const auto i = [&](uint32_t x) { return uint8_t(16 * y + x + 1); };
    EXPECT_EQ(row, (Bytes{i(0), i(1), i(2), i(3), i(4), 0, 0, 0})) << "stored row " << stored;
  }
  // BmpHeaderFor must agree with the size EncodeBmp actually wrote.
  EXPECT_EQ(kv::BmpHeaderFor(glyph).bfSize, 1174u);
}

TEST(BmpWriteTest, ThirtyTwoBitPictureStoresBlueGreenRedAlphaBottomUp) {
  const kv::Picture p = kvtest::SampleArgb();
  const Bytes b = kv::EncodeBmp(p, "001.bmp");
  kv::ByteReader r(b, "001.bmp");
  const kv::BmpHeader h = kv::BmpHeader::read(r);
  // Fields not set here keep BmpHeader's defaults, and the read header must match those too.
  kv::BmpHeader want;
  // With 32 bits there is no palette, so the pixels start at 54; rows of 20 bytes are already
  // multiples of 4, so none is padded.
  want.bfSize = 54 + 5 * 4 * 4;
  want.bfOffBits = 54;
  want.biWidth = 5;
  want.biHeight = 4;
  want.biBitCount = 32;
  want.biSizeImage = 5 * 4 * 4;
  EXPECT_EQ(h, want);
  ASSERT_EQ(b.size(), want.bfSize);
  // The first stored pixel is the bottom-left one. Its alpha is 35 (0x23), red 20 (0x14), green
  // 190 (0xBE) and blue 130 (0x82), so the expected bytes are 82 BE 14 23.
  const uint32_t bottomLeft = kvtest::SampleColour(0, 3, kvtest::SampleAlpha(0, 3));
  EXPECT_EQ(Bytes(b.begin() + 54, b.begin() + 58), (Bytes{uint8_t(bottomLeft), uint8_t(bottomLeft >> 8),
                                                          uint8_t(bottomLeft >> 16), uint8_t(bottomLeft >> 24)}));
}

class BmpHeaderFileTest : public kvtest::TempDirTest {};

TEST_F(BmpHeaderFileTest, ReadBmpHeaderTakesTheFirst54BytesOnly) {
  const auto file = dir / "0041.bmp";
  kv::WritePicture(file, kvtest::SampleIndexed(), kv::PictureFormat::Bmp);
  const kv::BmpHeader h = kv::ReadBmpHeader(file);
  EXPECT_EQ(h.biWidth, 5);
  EXPECT_EQ(h.biHeight, 4);
  EXPECT_EQ(h.biBitCount, 8);
  // Even a 5 × 4 indexed picture carries the full 256-entry palette, so its pixels start at 1078.
  EXPECT_EQ(h.bfOffBits, 1078u);

  // Four bytes are fewer than the 54 a header needs, so the file is refused as Damaged.
  kvtest::WriteFile(dir / "short.bmp", Bytes{'B', 'M', 1, 2});
  EXPECT_TRUE(kvtest::RefusesPicture([&] { kv::ReadBmpHeader(dir / "short.bmp"); }, kv::ErrorKind::Damaged, "short.bmp",
                                     "shorter than a BMP header"));
  kvtest::WriteFile(dir / "p.png", kv::EncodePng(kvtest::SampleIndexed(), "p.png"));
  // A readable PNG is refused as Unsupported, not Damaged.
  EXPECT_TRUE(kvtest::RefusesPicture([&] { kv::ReadBmpHeader(dir / "p.png"); }, kv::ErrorKind::Unsupported, "p.png",
                                     "not a BMP"));
}

// `why` names the case; `detail` must appear in the refusal's text.
struct Unwritable {
  const char* why;
  kv::Picture picture;
  const char* detail;

  friend void PrintTo(const Unwritable& u, std::ostream* os) { *os << u.why; }
};

class PictureWriteRefusalTest : public kvtest::TempDirTest, public ::testing::WithParamInterface<Unwritable> {};

TEST_P(PictureWriteRefusalTest, RefusesAndLeavesTheOldFile) {
  for (auto format : {kv::PictureFormat::Bmp, kv::PictureFormat::Png}) {
    const auto file = dir / (std::string("old") + std::string(kv::PictureExtension(format)));
    kvtest::WriteFile(file, std::string("old"));
    EXPECT_TRUE(kvtest::RefusesPicture([&] { kv::WritePicture(file, GetParam().picture, format); },
                                       kv::ErrorKind::Refused, file.filename().string(), GetParam().detail));
    // A refused write must leave the existing file's contents untouched.
    EXPECT_EQ(kvtest::ReadText(file), "old");
    // Exactly one entry means nothing else, such as a temporary file, was left beside the old
    // file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1)
        << "no temporary file left";
    // The file is removed so that the next format's count of one entry starts from an empty
    // folder.
    std::filesystem::remove(file);
  }
}

// Takes the picture by value and edits the copy. Lambdas without captures convert to the function
// pointer, so variants can be built inside Values().
kv::Picture Changed(kv::Picture p, void (*change)(kv::Picture&)) {
  change(p);
  return p;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureWriteRefusalTest,
    ::testing::Values(
        Unwritable{"empty", kv::MakeIndexedPicture(0, 4, kvtest::SamplePalette()), "0 x 4"},
        Unwritable{"too_large", kv::Picture{70000, 1000, kv::PixelFormat::Argb32, {}, {}, {}},
                   "picture size: 70,000,000 pixels (70000 x 1000), more than the 64,000,000"},
        Unwritable{
            "index_beyond_palette",
            Changed(kv::MakeIndexedPicture(2, 2, kvtest::SamplePalette(20)), [](kv::Picture& p) { p.indices[3] = 20; }),
            "index 20 lies beyond the palette of 20 colours"},
        Unwritable{"missing_indices", Changed(kvtest::SampleIndexed(), [](kv::Picture& p) { p.indices.pop_back(); }),
                   "19 indices for 5 x 4"},
        Unwritable{"no_palette", Changed(kvtest::SampleIndexed(), [](kv::Picture& p) { p.palette.clear(); }),
                   "a palette of 0 colours"},
        Unwritable{"palette_of_257", Changed(kvtest::SampleIndexed(), [](kv::Picture& p) { p.palette.resize(257); }),
                   "a palette of 257 colours"},
        Unwritable{"missing_colours", Changed(kvtest::SampleArgb(), [](kv::Picture& p) { p.pixels.resize(3); }),
                   "3 colours for 5 x 4"}),
    [](const auto& info) { return std::string(info.param.why); });

TEST(PictureTest, ToArgb32MapsIndicesThroughThePaletteAndBeyondItToOpaqueBlack) {
  kv::Picture p = kv::MakeIndexedPicture(3, 1, {0x11223344, 0xFF00FF00});
  // Index 2 lies beyond the 2-entry palette and becomes 0xFF000000. The entries' own alphas, such
  // as 0x11, are kept.
  p.indices = {1, 0, 2};
  const kv::Picture argb = kv::ToArgb32(p);
  EXPECT_EQ(argb.format, kv::PixelFormat::Argb32);
  EXPECT_EQ(argb.pixels, (std::vector<uint32_t>{0xFF00FF00, 0x11223344, 0xFF000000}));
  EXPECT_EQ(kv::ToArgb32(argb), argb);

  const uint32_t table[] = {0x00FD0026, 0x01FF00FF};  // the second imported with a bit above red
  // The top byte becomes 0xFF whatever it held, and the colour bytes stay as they were.
  EXPECT_EQ(kv::OpaquePalette(table), (std::vector<uint32_t>{0xFFFD0026, 0xFFFF00FF}));
}

TEST(PictureFormatTest, NamesExtensionsAndFolders) {
  EXPECT_EQ(kv::PictureExtension(kv::PictureFormat::Bmp), ".bmp");
  EXPECT_EQ(kv::PictureExtension(kv::PictureFormat::Png), ".png");
  EXPECT_EQ(kv::PictureFolderName(kv::PictureFormat::Bmp), "BMP");
  EXPECT_EQ(kv::PictureFolderName(kv::PictureFormat::Png), "PNG");
  EXPECT_EQ(int(kv::PictureFormat::Bmp), 0);
  EXPECT_EQ(int(kv::PictureFormat::Png), 1);
  EXPECT_EQ(kv::PictureFormatFromName("png"), kv::PictureFormat::Png);
  // Names are matched without regard to case and may carry one leading dot. Two dots, or an empty
  // name, give nullopt.
  EXPECT_EQ(kv::PictureFormatFromName(".BMP"), kv::PictureFormat::Bmp);
  EXPECT_EQ(kv::PictureFormatFromName("Png"), kv::PictureFormat::Png);
  EXPECT_EQ(kv::PictureFormatFromName("gif"), std::nullopt);
  EXPECT_EQ(kv::PictureFormatFromName(""), std::nullopt);
  EXPECT_EQ(kv::PictureFormatFromName("..png"), std::nullopt);
}

}  // namespace
