// The three packet encodings on small hand-built packets, both ways.
#include "resources/bitmaps/bitmaps_codec.h"

#include <gtest/gtest.h>

#include <random>

#include "resources/bitmaps/bitmaps_unpack.h"
#include "resources/colour/colour_convert.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Repeat(size_t n, uint8_t v) { return Bytes(n, v); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One decoding case: the packet bytes, the picture size they are decoded at, and the pixels and
// notes expected; runCut marks a packet that reached past its row's end, endsEarly data that ran
// out before the last pixel was filled.
struct DecodeCase {
  const char* label;
  enum { Literal, Pairs } encoding;
  uint32_t width, height;
  Bytes data;
  Bytes pixels;  // expected, row by row
  bool runCut = false;
  bool endsEarly = false;
  friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.label; }
};

class Decode8Test : public ::testing::TestWithParam<DecodeCase> {};

// Whatever the data, the matrix must have the asked size; damage shows only in the two notes and
// in pixels left 0.
TEST_P(Decode8Test, FillsRowsWithinTheirBounds) {
  const DecodeCase& c = GetParam();
  const kv::Matrix8 m = c.encoding == DecodeCase::Literal ? kv::DecodeRunLiteral8(c.data, c.width, c.height)
                                                          : kv::DecodeRunPairs8(c.data, c.width, c.height);
  EXPECT_EQ(m.width, c.width);
  EXPECT_EQ(m.height, c.height);
  EXPECT_EQ(m.pixels, c.pixels);
  EXPECT_EQ(m.notes.runCut, c.runCut);
  EXPECT_EQ(m.notes.endsEarly, c.endsEarly);
}

// In literal data a byte with the top bit set is followed by (byte & 0x7F) + 1 pixels, any other
// byte by one value repeated byte + 1 times, so 0x82 is a literal of 3 and 0x7D a run of 126;
// run-pair data is always a count and a value for count + 1 pixels, up to 256 for 0xFF. A packet
// is cut at its row's end and the next packet starts the next row: in the third case the run of 6
// gives row 1 four 9s, and row 2 gets 1, 2, then two 0s.
INSTANTIATE_TEST_SUITE_P(
    Packets, Decode8Test,
    ::testing::Values(
        DecodeCase{"literal packet 0x81 writes two pixels", DecodeCase::Literal, 2, 1, {0x81, 0x0A, 0x0B}, {10, 11}},
        DecodeCase{"runs of 1 and 128, a literal of 3 and a run of 126 in rows of 129", DecodeCase::Literal, 129, 2,
                   Cat({{0x00, 7}, {0x7F, 8}, {0x82, 1, 2, 3}, {0x7D, 4}}),
                   Cat({{7}, Repeat(128, 8), {1, 2, 3}, Repeat(126, 4)})},
        DecodeCase{"run past the row end is cut, the next packet starts the next row", DecodeCase::Literal, 4, 2,
                   {0x05, 9, 0x81, 1, 2}, {9, 9, 9, 9, 1, 2, 0, 0}, true, true},
        DecodeCase{"literal past the row end is cut", DecodeCase::Literal, 2, 2, {0x82, 1, 2, 3, 0x01, 4},
                   {1, 2, 4, 4}, true},
        DecodeCase{"a run without its value byte ends the data", DecodeCase::Literal, 3, 1, {0x81, 5, 6, 0x00},
                   {5, 6, 0}, false, true},
        DecodeCase{"a literal longer than the data", DecodeCase::Literal, 4, 1, {0x83, 5, 6}, {5, 6, 0, 0}, false,
                   true},
        DecodeCase{"data after the last row is left alone", DecodeCase::Literal, 1, 1, {0x00, 3, 0x00, 4}, {3}},
        DecodeCase{"run-pair [2, 5] at width - 2 fills two pixels and drops the third", DecodeCase::Pairs, 4, 2,
                   {0x01, 7, 0x02, 5, 0x03, 6}, {7, 7, 5, 5, 6, 6, 6, 6}, true},
        DecodeCase{"run-pair of 256 over rows of 129 and 127", DecodeCase::Pairs, 300, 1,
                   {0xFF, 1, 0x2B, 2}, Cat({Repeat(256, 1), Repeat(44, 2)})},
        DecodeCase{"run-pair data ending inside a packet", DecodeCase::Pairs, 3, 1, {0x00, 1, 0x05}, {1, 0, 0},
                   false, true},
        DecodeCase{"no pixels: nothing to fill, nothing missing", DecodeCase::Pairs, 0, 5, {0x00, 1}, {}}));

// A 16-bit packet is four bytes, a little-endian count then a little-endian pixel, and covers the
// count's low byte + 1 pixels of one row.
TEST(Decode16Test, TakesTheLowByteOfTheCountAndCutsAtRowEnds) {
  // [count 0x0105, pixel 0xF123]: only 0x05 counts, 6 pixels, then [0, 0x1234].
  const kv::Matrix16 m = kv::DecodeRuns16(Bytes{0x05, 0x01, 0x23, 0xF1, 0x00, 0x00, 0x34, 0x12}, 4, 2);
  EXPECT_EQ(m.pixels, (std::vector<uint16_t>{0xF123, 0xF123, 0xF123, 0xF123, 0x1234, 0, 0, 0}))
      << "the run of 6 is cut at the end of the first row";
  EXPECT_TRUE(m.notes.runCut);
  EXPECT_TRUE(m.notes.endsEarly);

  const kv::Matrix16 partial = kv::DecodeRuns16(Bytes{0x01, 0x00, 0x88, 0xFF, 0x00, 0x00}, 3, 1);
  EXPECT_EQ(partial.pixels, (std::vector<uint16_t>{0xFF88, 0xFF88, 0}));
  EXPECT_TRUE(partial.notes.endsEarly) << "a packet of two bytes is not read";
}

TEST(DecodePictureTest, TheFileConstantPicksTheEncoding) {
  kv::TPictureData picture;
  picture.WidthPict = 3;
  picture.HeigthPict = 1;
  const Bytes data = {0x81, 4, 5, 0x00, 6};  // literal [4, 5], run [6]; as pairs: 130 x 4, cut
  kv::TBitmapHeader header;
  header.BmpFileConst = kv::kBitmapsRunLiteral;
  EXPECT_EQ(kv::DecodePicture8(header, picture, data).pixels, (Bytes{4, 5, 6}));
  for (uint32_t pairs : {kv::kBitmapsRunPairs2, kv::kBitmapsRunPairs3}) {
    header.BmpFileConst = pairs;
    EXPECT_EQ(kv::DecodePicture8(header, picture, data).pixels, (Bytes{4, 4, 4}));
  }
  // A constant outside the three known ones decodes nothing but still yields a picture of the
  // asked size, all 0.
  header.BmpFileConst = 0x04002345;
  EXPECT_EQ(kv::DecodePicture8(header, picture, data).pixels, (Bytes{0, 0, 0}));
  // Frames are run-pair whatever the constant, at the frame's own size.
  kv::TFramePicture frame;
  frame.WidthFrame = 2;
  frame.HeigthFrame = 1;
  EXPECT_EQ(kv::DecodeFrame8(frame, Bytes{0x01, 9}).pixels, (Bytes{9, 9}));
}

TEST(FitToPictureTest, FramesTakeTheirPicturesSize) {
  kv::Matrix8 small;
  small.width = 2;
  small.height = 1;
  small.pixels = {1, 2};
  const kv::Matrix8 grown = kv::FitToPicture(small, 3, 2);
  EXPECT_EQ(grown.pixels, (Bytes{1, 2, 0, 0, 0, 0})) << "a smaller frame at the top left, the rest 0";
  EXPECT_FALSE(grown.notes.runCut);

  kv::Matrix8 large;
  large.width = 3;
  large.height = 2;
  large.pixels = {1, 2, 3, 4, 5, 6};
  // A 3 x 2 frame fitted into a 2 x 1 picture keeps only its top-left pixels 1 and 2: rows are
  // cropped from the right and from the bottom.
  const kv::Matrix8 cut = kv::FitToPicture(large, 2, 1);
  EXPECT_EQ(cut.pixels, (Bytes{1, 2}));
  EXPECT_TRUE(cut.notes.runCut) << "pixels beyond the picture are reported";
}

// One encoding case: literal picks EncodeRunLiteral8 over EncodeRunPairs8, and encoded is the
// exact byte stream expected.
struct EncodeCase {
  const char* label;
  bool literal;
  uint32_t width, height;
  Bytes indices;
  Bytes encoded;
  friend void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.label; }
};

// No two neighbours are equal: even places count up from 0 and odd places down from 200, so for n
// = 200 they hold 0..99 and 200..101 and never meet, which makes a row that can only be written as
// literals.
Bytes Distinct(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i % 2 == 0 ? i / 2 : 200 - i / 2);
  return b;
}

Bytes Slice(const Bytes& b, size_t from, size_t to) { return Bytes(b.begin() + std::ptrdiff_t(from), b.begin() + std::ptrdiff_t(to)); }

class Encode8Test : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Encode8Test, WritesThePackets) {
  const EncodeCase& c = GetParam();
  const Bytes out = c.literal ? kv::EncodeRunLiteral8(c.indices, c.width, c.height)
                              : kv::EncodeRunPairs8(c.indices, c.width, c.height);
  EXPECT_EQ(out, c.encoded);
}

// The encoders split runs at 128 pixels (0x7F) though run-pair decoding takes up to 256, so 300
// equal pixels become 128 + 128 + 44 (0x2B). What is left of a split run is still a run, as the
// lone 1 after 128 in the 129 case shows, while a lone pixel between others becomes a literal of
// one (0x80). Runs of two stay inside literals, and no packet crosses a row, so the width-3 cases
// give packets per row.
INSTANTIATE_TEST_SUITE_P(
    Rows, Encode8Test,
    ::testing::Values(
        EncodeCase{"run-pair, 300 equal", false, 300, 1, Repeat(300, 5), {0x7F, 5, 0x7F, 5, 0x2B, 5}},
        EncodeCase{"run-pair, runs of 1, 128 and 129", false, 258, 1, Cat({{1}, Repeat(128, 2), Repeat(129, 3)}),
                   {0x00, 1, 0x7F, 2, 0x7F, 3, 0x00, 3}},
        EncodeCase{"run-pair, each row by itself (odd width 3)", false, 3, 2, {4, 4, 4, 4, 4, 4},
                   {0x02, 4, 0x02, 4}},
        EncodeCase{"run-literal, A B C C C C D", true, 7, 1, {0xA, 0xB, 0xC, 0xC, 0xC, 0xC, 0xD},
                   {0x81, 0xA, 0xB, 0x03, 0xC, 0x80, 0xD}},
        EncodeCase{"run-literal, 200 without equal neighbours", true, 200, 1, Distinct(200),
                   Cat({{0xFF}, Slice(Distinct(200), 0, 128), {0xC7}, Slice(Distinct(200), 128, 200)})},
        EncodeCase{"run-literal, runs of 129 and 300", true, 429, 1, Cat({Repeat(129, 1), Repeat(300, 2)}),
                   {0x7F, 1, 0x00, 1, 0x7F, 2, 0x7F, 2, 0x2B, 2}},
        EncodeCase{"run-literal, a run of 1 and of 128", true, 129, 1, Cat({{9}, Repeat(128, 8)}),
                   {0x80, 9, 0x7F, 8}},
        EncodeCase{"run-literal, runs of 2 go into literals", true, 5, 1, {1, 1, 2, 2, 3},
                   {0x84, 1, 1, 2, 2, 3}},
        EncodeCase{"run-literal, each row by itself (odd width 3)", true, 3, 2, {1, 2, 2, 2, 2, 2},
                   {0x82, 1, 2, 2, 0x02, 2}}));

// A packet here covers at most 128 pixels (count 127), so 129 white pixels take two packets; runs
// are found on the ARGB values before conversion, which is why two inputs that both become 0xFF88
// are not merged.
TEST(Encode16Test, RunsOfEqualColoursConvertOnce) {
  const uint16_t white = kv::ArgbToAyuv16(0xFFFFFFFF);
  EXPECT_EQ(white, 0xFF88);
  const std::vector<uint32_t> row(129, 0xFFFFFFFF);
  EXPECT_EQ(kv::EncodeRuns16(row, 129, 1), (Bytes{127, 0, 0x88, 0xFF, 0, 0, 0x88, 0xFF}));
  // Two colours that convert to the same pixel stay two packets.
  const uint32_t near = 0xFFFEFEFE;
  ASSERT_EQ(kv::ArgbToAyuv16(near), white);
  EXPECT_EQ(kv::EncodeRuns16(std::vector<uint32_t>{0xFFFFFFFF, near}, 2, 1), (Bytes{0, 0, 0x88, 0xFF, 0, 0, 0x88, 0xFF}));
  EXPECT_EQ(kv::EncodeRuns16(std::vector<uint32_t>{0xFF000000, 0xFF000000, 0xFF000000}, 1, 3),
            (Bytes{0, 0, 0x88, 0xF1, 0, 0, 0x88, 0xF1, 0, 0, 0x88, 0xF1}))
      << "one packet per row of width 1";
}

// Whatever the rows hold, decoding what an encoder wrote gives them back.
TEST(RoundTrip8Test, EncodedRowsDecodeToTheSameIndices) {
  // The fixed seed makes every run try the same rows; the widths sit around the 128- and 256-pixel
  // packet limits.
  std::mt19937 rnd(7);
  for (uint32_t width : {1u, 2u, 3u, 127u, 128u, 129u, 255u, 256u, 300u, 301u}) {
    for (int trial = 0; trial < 20; ++trial) {
      const uint32_t height = 1 + rnd() % 4;
      Bytes indices(size_t(width) * height);
      // Runs of random lengths, often long, sometimes single pixels.
      for (size_t i = 0; i < indices.size();) {
        // Runs are laid over the whole picture, not per row, so many cross row ends and force the
        // encoders to split them.
        const size_t run = std::min<size_t>(indices.size() - i, rnd() % 3 == 0 ? 1 + rnd() % 3 : 1 + rnd() % 300);
        std::fill_n(indices.begin() + std::ptrdiff_t(i), run, uint8_t(rnd() % 4));
        i += run;
      }
      SCOPED_TRACE(testing::Message() << width << " x " << height);
      const auto literal = kv::DecodeRunLiteral8(kv::EncodeRunLiteral8(indices, width, height), width, height);
      EXPECT_EQ(literal.pixels, indices);
      // notes.any() staying false means the encoded stream neither overruns a row nor stops short.
      EXPECT_FALSE(literal.notes.any());
      const auto pairs = kv::DecodeRunPairs8(kv::EncodeRunPairs8(indices, width, height), width, height);
      EXPECT_EQ(pairs.pixels, indices);
      EXPECT_FALSE(pairs.notes.any());
    }
  }
}

// How many 16-bit pixels come back unchanged from a picture file: unpack
// saves each as Ayuv16ToArgb gives it, compile converts it back with
// ArgbToAyuv16. Only these survive being encoded again, which is why
// unchanged pictures are copied instead.
TEST(RoundTrip16Test, SurvivingAyuvValuesAreCounted) {
  int survivors = 0;
  // Every 16-bit value is tried; the count is pinned so that a change to either conversion shows
  // here.
  for (uint32_t v = 0; v < 65536; ++v) {
    if (kv::ArgbToAyuv16(kv::AyuvToPictureColour(uint16_t(v))) == v) ++survivors;
  }
  EXPECT_EQ(survivors, 2496);
}

}  // namespace
