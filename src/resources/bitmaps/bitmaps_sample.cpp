/*
 * Builds a bitmaps.bin image in memory. BuildBitmapsFile writes the header and reserves a zeroed
 * table with one TBitmapData entry per picture. It then appends each block from PictureBlock and
 * finally copies the filled table over the reserved bytes. PictureBlock writes a TPictureData
 * header whose LengthDataPic counts the data after it; for the multi kind that data is a
 * TMultiPicture count followed by a TFramePicture header and encoded bytes for each frame.
 * SampleBitmapsBin draws two groups of four pictures with the Indexed, Colours and Single helpers
 * and feeds them to BuildBitmapsFile.
 */
#include "resources/bitmaps/bitmaps_sample.h"

#include <cmath>
#include <functional>
#include <stdexcept>

#include "core/common/byte_io.h"
#include "resources/bitmaps/bitmaps_codec.h"

namespace kv {

namespace {

// A pixel size of 8 selects Encode8, which uses the header's constant and the palette indices; any
// other pixel size is encoded as 16-bit runs of the ARGB pixels.
std::vector<uint8_t> EncodeFrame(const TBitmapHeader& header, uint8_t pixelPict, const Picture& picture) {
  if (pixelPict == 8) return Encode8(header.BmpFileConst, picture.indices, picture.width, picture.height);
  return EncodeRuns16(picture.pixels, picture.width, picture.height);
}

// The data is built before the header because LengthDataPic must hold its size. A single picture
// needs exactly one frame, and a multi picture takes any count. Any other kind gets no data, so
// its length is 0 and its size comes from s.width and s.height.
std::vector<uint8_t> PictureBlock(const TBitmapHeader& header, const BitmapSource& s) {
  const PictureKind kind = PictureKindOf(s.FlagsPict);
  TPictureData h{s.FlagsPict, s.PixelPict, s.width, s.height, s.FormatPict, s.TranspColPict, 0};
  // When frames exist, the first frame's size overrides s.width and s.height in the picture
  // header.
  if (!s.frames.empty()) {
    h.WidthPict = uint16_t(s.frames.front().width);
    h.HeigthPict = uint16_t(s.frames.front().height);
  }
  ByteWriter data;
  if (kind == PictureKind::Single) {
    if (s.frames.size() != 1) throw std::logic_error("a single picture needs exactly one frame");
    data.bytes(EncodeFrame(header, s.PixelPict, s.frames.front()));
  } else if (kind == PictureKind::Multi) {
    TMultiPicture{uint32_t(s.frames.size()), 0}.write(data);
    for (uint32_t f = 0; f < s.frames.size(); ++f) {
      const std::vector<uint8_t> encoded = EncodeFrame(header, s.PixelPict, s.frames[f]);
      TFramePicture fh;
      fh.NumberFrame = f;
      fh.WidthFrame = s.frames[f].width;
      fh.HeigthFrame = s.frames[f].height;
      // Frames past the end of frameValues get 0.
      fh.DW_3_xxxMulti = f < s.frameValues.size() ? s.frameValues[f] : 0;
      // DW_5_xxxMulti repeats the frame index, just as NumberFrame does.
      fh.DW_5_xxxMulti = f;
      fh.LengthFrame = uint32_t(encoded.size());
      fh.write(data);
      data.bytes(encoded);
    }
  }
  h.LengthDataPic = uint32_t(data.size());
  ByteWriter w;
  h.write(w);
  w.bytes(data.data());
  return w.take();
}

// The palette passed holds only 0xFF000000. at(x, y) fills row-major index y * w + x; for w = 33,
// the pixel (2, 1) lands at index 35.
Picture Indexed(uint32_t w, uint32_t h, const std::function<uint8_t(int, int)>& at) {
  Picture p = MakeIndexedPicture(w, h, {0xFF000000});
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) p.indices[size_t(y) * w + x] = at(int(x), int(y));
  return p;
}

// Same row-major layout as Indexed, with ARGB values.
Picture Colours(uint32_t w, uint32_t h, const std::function<uint32_t(int, int)>& at) {
  Picture p = MakeArgbPicture(w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) p.pixels[size_t(y) * w + x] = at(int(x), int(y));
  return p;
}

// TranspColPict, width and height keep their defaults, because the single frame supplies the size.
BitmapSource Single(uint8_t flags, uint8_t pixel, uint16_t format, Picture picture) {
  BitmapSource s;
  s.FlagsPict = flags;
  s.PixelPict = pixel;
  s.FormatPict = format;
  s.frames.push_back(std::move(picture));
  return s;
}

// Indices of the default colour table.
constexpr uint8_t kGrey = 8, kRed = 9, kGreen = 10, kBlue = 12, kMagenta = 13, kWhite = 15, kBlack = 16;

double Distance(int x, int y, double cx, double cy) { return std::hypot(x - cx, y - cy); }

}  // namespace

// Each table entry's offset is w.size() taken before its block is appended, so it is absolute
// within the file. With a header of H bytes and 8 entries of T bytes, the first block starts at H
// + 8T.
std::vector<uint8_t> BuildBitmapsFile(const TBitmapHeader& header, const std::vector<BitmapSource>& pictures) {
  if (pictures.size() != header.pictureCount()) throw std::logic_error("the picture count does not match the header");
  ByteWriter w;
  header.write(w);
  const size_t tableAt = w.size();
  w.fill(pictures.size() * TBitmapData::kSize, 0);
  ByteWriter table;
  for (const BitmapSource& s : pictures) {
    const std::vector<uint8_t> block = PictureBlock(header, s);
    TBitmapData{uint32_t(w.size()), uint32_t(block.size()), {}}.write(table);
    w.bytes(block);
  }
  std::vector<uint8_t> out = w.take();
  // The table is written last because each offset is known only once every earlier block has been
  // appended.
  std::copy(table.data().begin(), table.data().end(), out.begin() + std::ptrdiff_t(tableAt));
  return out;
}

std::vector<uint8_t> SampleBitmapsBin() {
  TBitmapHeader header;
  header.BmpFileConst = kBitmapsRunLiteral;
  header.LenghtHdrBmp = TBitmapHeader::kSize;
  header.LengthHdrPict = TPictureData::kSize;
  // Two groups of four must equal pictureCount(), or BuildBitmapsFile throws; the eight pushes
  // below match this.
  header.CountGroup = 2;
  header.CountPicture = 4;

  std::vector<BitmapSource> pictures;
  // Group 1: a camera, a battery of odd width, a progress bar with runs of
  // 150 pixels, a translucent orange disc.
  pictures.push_back(Single(0x01, 8, 0x07, Indexed(32, 24, [](int x, int y) -> uint8_t {
    // Inside a radius of 5 around (16, 13.5) the lens is black, with a white highlight within 1.5
    // of (14.5, 12).
    if (Distance(x, y, 16, 13.5) < 5) return Distance(x, y, 14.5, 12) < 1.5 ? kWhite : kBlack;
    if (y >= 5 && y <= 21 && x >= 3 && x <= 28) return kGrey;
    if (y >= 2 && y < 5 && x >= 11 && x <= 20) return kGrey;
    return kMagenta;
  })));
  // A width of 33 is odd. Columns 30 to 32 form the terminal, white only on rows 5 to 11.
  pictures.push_back(Single(0x01, 8, 0x07, Indexed(33, 17, [](int x, int y) -> uint8_t {
    if (x >= 30 && y >= 5 && y <= 11) return kWhite;
    if (x >= 30) return kMagenta;
    if (x == 0 || x == 29 || y == 0 || y == 16) return kWhite;
    return x >= 3 && x <= 19 && y >= 3 && y <= 13 ? kGreen : kBlack;
  })));
  // Rows 1 to 6 hold two runs of 150 pixels each, blue then red, both longer than 128.
  pictures.push_back(Single(0x01, 8, 0x07, Indexed(300, 8, [](int x, int y) -> uint8_t {
    if (y == 0 || y == 7) return kWhite;
    return x < 150 ? kBlue : kRed;
  })));
  // Alpha is 0xFF within 9.5 of the centre and 0x80 out to 11, and the pixel is fully transparent
  // beyond that.
  pictures.push_back(Single(0x81, 16, 0x00, Colours(24, 24, [](int x, int y) -> uint32_t {
    const double d = Distance(x, y, 11.5, 11.5);
    if (d < 9.5) return 0xFFF26622;
    if (d < 11) return 0x80F26622;
    return 0x00000000;
  })));
  // Group 2: a spinner of four frames, a checker of literal runs, a
  // gradient of many colours, diagonal stripes.
  BitmapSource spinner;
  // No width or height is set: the picture header takes its size from the first 16 x 16 frame.
  spinner.FlagsPict = 0x85;
  spinner.PixelPict = 16;
  for (int f = 0; f < 4; ++f) {
    // The angle steps by quarter turns. At f = 0 the dot centre is (12.5, 7.5), and at f = 1 it is
    // (7.5, 12.5).
    const double angle = f * 3.14159265358979 / 2;
    const double cx = 7.5 + 5 * std::cos(angle), cy = 7.5 + 5 * std::sin(angle);
    spinner.frames.push_back(Colours(16, 16, [cx, cy](int x, int y) -> uint32_t {
      return Distance(x, y, cx, cy) < 2.5 ? 0xFFFFFFFF : Distance(x, y, 7.5, 7.5) < 7.5 ? 0x40000000 : 0x00000000;
    }));
    // Each frame's DW_3_xxxMulti is 0x64.
    spinner.frameValues.push_back(0x00000064);
  }
  pictures.push_back(spinner);
  pictures.push_back(Single(0x11, 8, 0x07, Indexed(20, 20, [](int x, int y) -> uint8_t {
    // The checks are 2 x 2. At (2, 0) the sum 1 + 0 is odd, which gives white.
    return ((x / 2) + (y / 2)) % 2 ? kWhite : kBlack;
  })));
  pictures.push_back(Single(0x81, 16, 0x0102, Colours(48, 12, [](int x, int) -> uint32_t {
    // t runs from 0 at x = 0 to 255 at x = 47. Blue falls as 255 - t and green rises as t, so x =
    // 47 gives 0xFF00FF00.
    const uint32_t t = uint32_t(x * 255 / 47);
    return 0xFF000000 | (255 - t) | t << 8;
  })));
  pictures.push_back(Single(0x81, 8, 0x07, Indexed(16, 16, [](int x, int y) -> uint8_t {
    // Diagonal bands three pixels wide cycle through six indices: 16, 52, 88, 124, 160 and 196.
    return uint8_t(16 + ((x + y) / 3) % 6 * 36);
  })));
  return BuildBitmapsFile(header, pictures);
}

}  // namespace kv
