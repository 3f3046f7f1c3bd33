// Pictures as Pillow and ImageMagick write them (fixtures/make_fixtures.sh).
#include <gtest/gtest.h>

#include <string>

#include "core/picture/picture_file.h"
#include "picture_samples.h"

namespace {

using kvtest::kSampleHeight;
using kvtest::kSampleWidth;

enum class Expect {
  SampleIndices,       // Indexed8: the sample indices over the sample palette
  SampleIndicesTrns,   // the same, entries 0..20 with alpha 13i mod 256
  SampleColours,       // Argb32: the sample colours, opaque
  SampleColoursAlpha,  // Argb32: the sample colours with the sample alphas
  PaletteOfColours,    // Indexed8 whose colours are the sample colours
  Diagonal,            // Indexed8: sample colours, transparent where x == y
  TwoBit,              // Indexed8: indices (x + 2y) mod 4 over 4 entries
  Grey,                // Indexed8: indices = sample greys over 256 greys
  GreyAlpha,           // Argb32: sample greys with the sample alphas
  Refused,
};

struct Fixture {
  const char* file;
  Expect expect;
  size_t paletteSize = 0;
  const char* refusal = "";  // part of the refusal's detail
};

std::string PathOf(const char* file) { return std::string(KV_TESTS_DIR) + "/core/picture/fixtures/" + file; }

class PictureFixtureTest : public ::testing::TestWithParam<Fixture> {};

TEST_P(PictureFixtureTest, ReadsAsWritten) {
  const Fixture& f = GetParam();
  if (f.expect == Expect::Refused) {
    EXPECT_TRUE(kvtest::RefusesPicture([&] { kv::ReadPicture(PathOf(f.file)); }, kv::ErrorKind::Unsupported, f.file,
                                       f.refusal));
    return;
  }
  const kv::Picture p = kv::ReadPicture(PathOf(f.file));
  ASSERT_EQ(p.width, kSampleWidth);
  ASSERT_EQ(p.height, kSampleHeight);
  const kv::Picture argb = kv::ToArgb32(p);
  for (uint32_t y = 0; y < kSampleHeight; ++y) {
    for (uint32_t x = 0; x < kSampleWidth; ++x) {
      SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
      const uint32_t colour = argb.pixelRow(y)[x];
      switch (f.expect) {
        case Expect::SampleIndices:
        case Expect::SampleIndicesTrns:
          EXPECT_EQ(p.indexRow(y)[x], kvtest::SampleIndex(x, y));
          break;
        case Expect::SampleColours:
        case Expect::PaletteOfColours:
          EXPECT_EQ(colour, kvtest::SampleColour(x, y));
          break;
        case Expect::SampleColoursAlpha:
          EXPECT_EQ(colour, kvtest::SampleColour(x, y, kvtest::SampleAlpha(x, y)));
          break;
        case Expect::Diagonal:
          if (x == y) {
            EXPECT_EQ(colour >> 24, 0u);
          } else {
            EXPECT_EQ(colour, kvtest::SampleColour(x, y));
          }
          break;
        case Expect::TwoBit:
          EXPECT_EQ(p.indexRow(y)[x], (x + 2 * y) % 4);
          break;
        case Expect::Grey:
          EXPECT_EQ(p.indexRow(y)[x], kvtest::SampleGrey(x, y));
          break;
        case Expect::GreyAlpha: {
          const uint32_t g = kvtest::SampleGrey(x, y);
          EXPECT_EQ(colour, uint32_t(kvtest::SampleAlpha(x, y)) << 24 | g << 16 | g << 8 | g);
          break;
        }
        case Expect::Refused:
          break;
      }
    }
  }
  const bool indexed = f.expect == Expect::SampleIndices || f.expect == Expect::SampleIndicesTrns ||
                       f.expect == Expect::PaletteOfColours || f.expect == Expect::Diagonal ||
                       f.expect == Expect::TwoBit || f.expect == Expect::Grey;
  EXPECT_EQ(p.isIndexed(), indexed);
  if (f.paletteSize != 0) {
    EXPECT_EQ(p.palette.size(), f.paletteSize);
  }
  for (size_t i = 0; i < p.palette.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "palette entry " << i);
    if (f.expect == Expect::SampleIndices || f.expect == Expect::TwoBit) {
      EXPECT_EQ(p.palette[i], kvtest::SamplePaletteEntry(uint32_t(i)));
    } else if (f.expect == Expect::SampleIndicesTrns) {
      const uint32_t alpha = i <= 20 ? uint32_t(13 * i % 256) : 0xFF;
      EXPECT_EQ(p.palette[i], (kvtest::SamplePaletteEntry(uint32_t(i)) & 0xFFFFFF) | alpha << 24);
    } else if (f.expect == Expect::Grey) {
      EXPECT_EQ(p.palette[i], 0xFF000000u | uint32_t(i) * 0x010101u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PictureFixtureTest,
    ::testing::Values(
        // Pillow: 40-byte headers, 8-bit with the palette it was given (also a
        // short one), 24-bit, and 32-bit with alpha in the fourth byte.
        Fixture{"pil_p8.bmp", Expect::SampleIndices, 256}, Fixture{"pil_p8_24colours.bmp", Expect::SampleIndices, 24},
        Fixture{"pil_rgb24.bmp", Expect::SampleColours}, Fixture{"pil_rgba32.bmp", Expect::SampleColoursAlpha},
        Fixture{"pil_p8.png", Expect::SampleIndices, 256}, Fixture{"pil_p8_trns.png", Expect::SampleIndicesTrns, 256},
        Fixture{"pil_p2.png", Expect::TwoBit, 4}, Fixture{"pil_l8.png", Expect::Grey, 256},
        Fixture{"pil_la8.png", Expect::GreyAlpha}, Fixture{"pil_rgb8.png", Expect::SampleColours},
        Fixture{"pil_rgba8.png", Expect::SampleColoursAlpha},
        // ImageMagick: its own palette order, 108- and 124-byte headers with
        // colour masks, PNG8 with tRNS, Adam7 interlace.
        Fixture{"im_p8.bmp", Expect::PaletteOfColours, 256}, Fixture{"im_p8_v5.bmp", Expect::PaletteOfColours, 256},
        Fixture{"im_rgb24_v5.bmp", Expect::SampleColours}, Fixture{"im_argb32_v5.bmp", Expect::SampleColoursAlpha},
        Fixture{"im_greyalpha32_v4.bmp", Expect::GreyAlpha}, Fixture{"im_p8_trns.png", Expect::Diagonal},
        Fixture{"im_rgb8_interlaced.png", Expect::SampleColours},
        // What ImageMagick writes and the readers cannot take exactly: its
        // default palette BMP is RLE8, up to 16 colours it writes 4 bits.
        Fixture{"im_rle8.bmp", Expect::Refused, 0, "RLE8-compressed pixels are not supported"},
        Fixture{"im_p4.bmp", Expect::Refused, 0, "4-bit pixels are not supported"},
        Fixture{"im_rgb565.bmp", Expect::Refused, 0, "16-bit pixels are not supported"},
        Fixture{"im_rgb16.png", Expect::Refused, 0, "16-bit channels are not supported"}),
    [](const auto& info) {
      std::string n = info.param.file;
      for (char& c : n)
        if (c == '.') c = '_';
      return n;
    });

TEST(PictureFixtureTest, IndexedReaderRefusesColourPicturesAndTakesGrey) {
  EXPECT_TRUE(kvtest::RefusesPicture([] { kv::ReadIndexedPicture(PathOf("pil_rgb24.bmp")); },
                                     kv::ErrorKind::Unsupported, "pil_rgb24.bmp", "not an 8-bit palette picture"));
  EXPECT_TRUE(kv::ReadIndexedPicture(PathOf("pil_l8.png")).isIndexed());
  EXPECT_EQ(kv::ReadIndexedPicture(PathOf("pil_p8.bmp")), kv::ReadPicture(PathOf("pil_p8.png")))
      << "the same picture from Pillow's BMP and PNG";
}

}  // namespace
