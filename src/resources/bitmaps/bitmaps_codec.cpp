/*
 * Decodes and encodes the packed pixel data of bitmaps.bin pictures and frames, and converts
 * 16-bit pixels to colours. Each decoder starts from a zero-filled matrix and passes its packets
 * to a RowFiller, which fills rows left to right, cuts any packet at its row end and sets runCut
 * and endsEarly in the matrix notes. The encoders scan each row for maximal runs of equal pixels,
 * so no packet spans two rows. They emit 8-bit run and literal packets through PutRunPackets8 and
 * FlushLiteral, or 4-byte 16-bit packets. AyuvColours builds a 65536-entry colour table once, on
 * first use.
 */
#include "resources/bitmaps/bitmaps_codec.h"

#include <algorithm>
#include <array>
#include <memory>

#include "resources/colour/colour_convert.h"

namespace kv {

namespace {

// Writes runs into a matrix row by row, cutting what passes a row end.
template <typename Pixel>
class RowFiller {
 public:
  RowFiller(PixelMatrix<Pixel>& m) : m_(m) {}

  bool full() const { return y_ >= m_.height; }

  // Callers check full() first, because the write position is only valid while a row is left.
  // Example: width 10, x 8, a run of 5 fills two pixels, sets runCut and moves to the next row,
  // and the other three are dropped.
  void run(Pixel v, uint32_t count) {
    const uint32_t take = std::min(count, m_.width - x_);
    Pixel* at = m_.pixels.data() + size_t(y_) * m_.width + x_;
    std::fill(at, at + take, v);
    advance(take, count);
  }

  // Copies `count` literal pixels (as many as `data` holds).
  void literal(std::span<const uint8_t> data, uint32_t count) {
    const uint32_t take = std::min(count, m_.width - x_);
    Pixel* at = m_.pixels.data() + size_t(y_) * m_.width + x_;
    std::copy(data.begin(), data.begin() + take, at);
    advance(take, count);
  }

  // At the end of the data: notes rows left incomplete.
  void finish() {
    if (!full()) m_.notes.endsEarly = true;
  }

 private:
  // take never exceeds width - x, so x reaches width exactly at a row end and wraps to column 0 of
  // the next row. A cut packet therefore always ends its row.
  void advance(uint32_t taken, uint32_t wanted) {
    if (taken < wanted) m_.notes.runCut = true;
    x_ += taken;
    if (x_ == m_.width) {
      x_ = 0;
      ++y_;
    }
  }

  PixelMatrix<Pixel>& m_;
  uint32_t x_ = 0;
  uint32_t y_ = 0;
};

template <typename Pixel>
PixelMatrix<Pixel> Blank(uint32_t width, uint32_t height) {
  PixelMatrix<Pixel> m;
  m.width = width;
  m.height = height;
  m.pixels.assign(size_t(width) * height, Pixel(0));
  return m;
}

// A picture without pixels is complete whatever its data holds.
bool Empty(uint32_t width, uint32_t height) { return width == 0 || height == 0; }

// Needs length of at least 1. Example: 300 pixels give [0x7F, v], [0x7F, v], [0x2B, v]. 256 pixels
// give two [0x7F, v] packets and no third, since the last packet's control is length - 1.
void PutRunPackets8(std::vector<uint8_t>& out, uint8_t v, uint32_t length, uint8_t maxControl) {
  for (; length > 128; length -= 128) out.insert(out.end(), {maxControl, v});
  out.insert(out.end(), {uint8_t(length - 1), v});
}

// Each packet is led by 0x7F + n (0x80 to 0xFF) for its n pixels, and an empty literal writes
// nothing. Example: 130 pending pixels give 0xFF with 128 pixels, then 0x81 with 2.
void FlushLiteral(std::vector<uint8_t>& out, std::vector<uint8_t>& literal) {
  for (size_t at = 0; at < literal.size(); at += 128) {
    const size_t n = std::min<size_t>(128, literal.size() - at);
    out.push_back(uint8_t(0x7F + n));
    out.insert(out.end(), literal.begin() + std::ptrdiff_t(at), literal.begin() + std::ptrdiff_t(at + n));
  }
  literal.clear();
}

}  // namespace

// A control below 0x80 is a run of control + 1 copies of the next byte. A control of 0x80 and
// above is a literal of control - 0x7F bytes (1 to 128). Example: 02 05 81 07 09 gives 5 5 5 7 9.
Matrix8 DecodeRunLiteral8(std::span<const uint8_t> data, uint32_t width, uint32_t height) {
  Matrix8 m = Blank<uint8_t>(width, height);
  if (Empty(width, height)) return m;
  RowFiller<uint8_t> rows(m);
  size_t pos = 0;
  while (!rows.full() && pos < data.size()) {
    const uint8_t c = data[pos++];
    if (c < 0x80) {
      if (pos == data.size()) break;  // the value byte is missing
      rows.run(data[pos++], uint32_t(c) + 1);
    } else {
      const uint32_t n = uint32_t(c) - 0x7F;
      const size_t have = std::min<size_t>(n, data.size() - pos);
      rows.literal(data.subspan(pos, have), uint32_t(have));
      pos += have;
      if (have < n) break;
    }
  }
  rows.finish();
  return m;
}

Matrix8 DecodeRunPairs8(std::span<const uint8_t> data, uint32_t width, uint32_t height) {
  Matrix8 m = Blank<uint8_t>(width, height);
  if (Empty(width, height)) return m;
  RowFiller<uint8_t> rows(m);
  // Packets are [count - 1, value] pairs, so one packet covers 1 to 256 pixels, and a single
  // trailing byte is ignored. Example: 01 04 FF 00 gives two 4s, then 256 zeros.
  for (size_t pos = 0; !rows.full() && data.size() - pos >= 2; pos += 2) rows.run(data[pos + 1], uint32_t(data[pos]) + 1);
  rows.finish();
  return m;
}

Matrix16 DecodeRuns16(std::span<const uint8_t> data, uint32_t width, uint32_t height) {
  Matrix16 m = Blank<uint16_t>(width, height);
  if (Empty(width, height)) return m;
  RowFiller<uint16_t> rows(m);
  // A packet is the count byte, a byte that is not read, then the pixel with its low byte first.
  // Example: 02 00 34 12 gives three pixels of 0x1234.
  for (size_t pos = 0; !rows.full() && data.size() - pos >= 4; pos += 4) {
    rows.run(uint16_t(data[pos + 2] | data[pos + 3] << 8), uint32_t(data[pos]) + 1);
  }
  rows.finish();
  return m;
}

Matrix8 DecodePicture8(const TBitmapHeader& header, const TPictureData& picture, std::span<const uint8_t> data) {
  if (header.BmpFileConst == kBitmapsRunLiteral) return DecodeRunLiteral8(data, picture.WidthPict, picture.HeigthPict);
  if (IsBitmapsConstant(header.BmpFileConst)) return DecodeRunPairs8(data, picture.WidthPict, picture.HeigthPict);
  return Blank<uint8_t>(picture.WidthPict, picture.HeigthPict);
}

Matrix8 DecodeFrame8(const TFramePicture& frame, std::span<const uint8_t> data) {
  return DecodeRunPairs8(data, frame.WidthFrame, frame.HeigthFrame);
}

Matrix16 DecodePicture16(const TPictureData& picture, std::span<const uint8_t> data) {
  return DecodeRuns16(data, picture.WidthPict, picture.HeigthPict);
}

Matrix16 DecodeFrame16(const TFramePicture& frame, std::span<const uint8_t> data) {
  return DecodeRuns16(data, frame.WidthFrame, frame.HeigthFrame);
}

std::vector<uint8_t> EncodeRunPairs8(std::span<const uint8_t> indices, uint32_t width, uint32_t height) {
  std::vector<uint8_t> out;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = indices.data() + size_t(y) * width;
    for (uint32_t x = 0; x < width;) {
      uint32_t end = x + 1;
      while (end < width && row[end] == row[x]) ++end;
      PutRunPackets8(out, row[x], end - x, 0x7F);
      x = end;
    }
  }
  return out;
}

std::vector<uint8_t> EncodeRunLiteral8(std::span<const uint8_t> indices, uint32_t width, uint32_t height) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> literal;
  for (uint32_t y = 0; y < height; ++y) {
    if (width == 0) break;
    const uint8_t* row = indices.data() + size_t(y) * width;
    uint8_t previous = row[0];
    uint32_t count = 0;
    // Position `width` stands for the end of the row, which matches no index.
    for (uint32_t k = 0; k <= width; ++k) {
      // count is the length so far of the run of previous. When it reaches 3, the pending literal
      // is flushed first so that it comes before the run packet written at the run's end. Example:
      // the row 5 5 7 7 7 7 9 gives 81 05 05, then 03 07, then 80 09 at the row end.
      const bool same = k < width && row[k] == previous;
      if (same && ++count == 3 && !literal.empty()) FlushLiteral(out, literal);
      if (same) continue;
      if (count <= 2) {
        literal.insert(literal.end(), count, previous);
      } else {
        PutRunPackets8(out, previous, count, 0x7F);
      }
      if (k < width) previous = row[k];
      count = 1;
    }
    FlushLiteral(out, literal);
  }
  return out;
}

std::vector<uint8_t> Encode8(uint32_t fileConst, std::span<const uint8_t> indices, uint32_t width, uint32_t height) {
  return fileConst == kBitmapsRunLiteral ? EncodeRunLiteral8(indices, width, height)
                                         : EncodeRunPairs8(indices, width, height);
}

std::vector<uint8_t> EncodeRuns16(std::span<const uint32_t> argb, uint32_t width, uint32_t height) {
  std::vector<uint8_t> out;
  // Menu pictures repeat few colours: remember the last conversions.
  uint32_t lastColour = 0;
  uint16_t lastPixel = ArgbToAyuv16(0);
  auto put = [&out](uint32_t count, uint16_t pixel) {
    // Byte 1 is written as 0, and the decoder ignores it. count - 1 stays at most 127 because runs
    // are split into 128-pixel packets below.
    out.insert(out.end(), {uint8_t(count - 1), 0, uint8_t(pixel), uint8_t(pixel >> 8)});
  };
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t* row = argb.data() + size_t(y) * width;
    for (uint32_t x = 0; x < width;) {
      uint32_t end = x + 1;
      while (end < width && row[end] == row[x]) ++end;
      if (row[x] != lastColour) {
        lastColour = row[x];
        lastPixel = ArgbToAyuv16(lastColour);
      }
      uint32_t length = end - x;
      for (; length > 128; length -= 128) put(128, lastPixel);
      put(length, lastPixel);
      x = end;
    }
  }
  return out;
}

const std::array<uint32_t, 65536>& AyuvColours() {
  // A function-local static, which C++ initialises once even under concurrent calls. make_unique
  // keeps the 256 KiB array on the heap rather than in a local. Example repacking: a conversion
  // 0x332211FF is stored as 0xFF112233.
  static const std::unique_ptr<const std::array<uint32_t, 65536>> table = [] {
    auto t = std::make_unique<std::array<uint32_t, 65536>>();
    for (uint32_t v = 0; v < 65536; ++v) {
      const uint32_t c = Ayuv16ToArgb(uint16_t(v));  // bytes from the lowest: alpha, red, green, blue
      const uint32_t a = c & 0xFF, r = (c >> 8) & 0xFF, g = (c >> 16) & 0xFF, b = c >> 24;
      (*t)[v] = a << 24 | r << 16 | g << 8 | b;
    }
    return std::unique_ptr<const std::array<uint32_t, 65536>>(std::move(t));
  }();
  return *table;
}

uint32_t AyuvToPictureColour(uint16_t ayuv) { return AyuvColours()[ayuv]; }

}  // namespace kv
