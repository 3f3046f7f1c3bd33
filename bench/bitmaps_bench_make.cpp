// Writes the bitmaps.bin of the bitmaps benchmark: 6 groups of 200 menu
// pictures, 32 x 32 to 320 x 240, alternately 8-bit and 16-bit, with a
// multi-frame picture every 25th: flat backgrounds, solid and gradient
// shapes with soft edges, and small text-like detail.
//   bitmaps_bench_make OUT_FILE
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "core/common/file_io.h"
#include "core/common/output_file.h"
#include "resources/bitmaps/bitmaps_sample.h"

namespace {

// An axis-aligned box covering x0 <= x < x1 and y0 <= y < y1, as colourAt tests it; an ellipse
// shape is the ellipse inscribed in that box, otherwise the whole box is filled.
struct Shape {
  int x0, y0, x1, y1;
  bool ellipse;
  // MakeScene draws this from 1..6, leaving 0 for the background and 7 for glyph pixels.
  int colour;  // index into the picture's colours
};

// A menu-like picture: each pixel names one of a few colours (0 is the
// background), with gradients in 16-bit pictures.
struct Scene {
  int width, height;
  std::vector<Shape> shapes;
  std::vector<std::pair<int, int>> text;  // top-left corners of 5 x 7 glyph cells
  // Drawn once per scene and mixed with each cell's corner in colourAt, so different cells show
  // different bit patterns.
  uint32_t seed;

  // Which colour a pixel takes, and how far into its shape it lies (0..1).
  int colourAt(int x, int y, double& depth) const {
    // Shapes are tested in order and a later match overwrites colour and depth, so the last shape
    // listed that covers the pixel is on top.
    depth = 0;
    int colour = 0;
    for (const Shape& s : shapes) {
      if (x < s.x0 || x >= s.x1 || y < s.y0 || y >= s.y1) continue;
      if (s.ellipse) {
        const double cx = (s.x0 + s.x1) / 2.0, cy = (s.y0 + s.y1) / 2.0;
        const double rx = (s.x1 - s.x0) / 2.0, ry = (s.y1 - s.y0) / 2.0;
        // Squared distance of the pixel centre from the ellipse centre, scaled so 1 is the rim: 0
        // at the centre, above 1 outside.
        const double d = std::pow((x + 0.5 - cx) / rx, 2) + std::pow((y + 0.5 - cy) / ry, 2);
        if (d > 1) continue;
        depth = 1 - d;
      } else {
        // Rectangles grade from top to bottom: with y0 = 10 and y1 = 30, row 20 gets depth 0.5.
        depth = double(y - s.y0) / std::max(1, s.y1 - s.y0);
      }
      colour = s.colour;
    }
    for (const auto& [tx, ty] : text) {
      if (x >= tx && x < tx + 5 && y >= ty && y < ty + 7) {
        // The pixel's position in its cell, row by row, from 0 to 34.
        const uint32_t bit = uint32_t((x - tx) + 5 * (y - ty));
        // Only 29 shifts are used, so bits 29..34 reuse shifts 0..5; a set bit paints colour 7
        // over any shape, leaving depth as the shapes set it.
        if (((seed + uint32_t(tx) * 31 + uint32_t(ty)) >> (bit % 29)) & 1) colour = 7;
      }
    }
    return colour;
  }
};

Scene MakeScene(std::mt19937& rnd, int width, int height) {
  Scene s{width, height, {}, {}, uint32_t(rnd())};
  // Two to six shapes.
  const int shapes = 2 + int(rnd() % 5);
  for (int i = 0; i < shapes; ++i) {
    // Sizes run from 4 to the picture size plus 3, and the origin may start up to a quarter of the
    // size before the edge, so shapes can hang off any side; only pixels inside the picture are
    // ever asked for.
    const int w = 4 + int(rnd() % uint32_t(width)), h = 4 + int(rnd() % uint32_t(height));
    const int x = int(rnd() % uint32_t(width)) - w / 4, y = int(rnd() % uint32_t(height)) - h / 4;
    // The braced list evaluates its rnd() calls left to right, so the same seed always yields the
    // same shapes.
    s.shapes.push_back({x, y, x + w, y + h, rnd() % 2 == 0, 1 + int(rnd() % 6)});
  }
  const int lines = int(rnd() % 3);
  for (int l = 0; l < lines; ++l) {
    // y stays at most height - 8, so a 7-row cell always fits.
    const int y = int(rnd() % uint32_t(std::max(1, height - 7)));
    const int x = int(rnd() % uint32_t(std::max(1, width / 2)));
    // Up to 12 cells on a 6-pixel pitch (5 wide plus a gap), stopping at the first one that would
    // cross the right edge.
    for (int c = 0; c < 12 && x + 6 * c + 5 <= width; ++c) s.text.push_back({x + 6 * c, y});
  }
  return s;
}

kv::Picture Render8(const Scene& s, const uint8_t (&indices)[8]) {
  kv::Picture p = kv::MakeIndexedPicture(uint32_t(s.width), uint32_t(s.height), {0xFF000000});
  double depth;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) p.indices[size_t(y) * size_t(s.width) + size_t(x)] = indices[s.colourAt(x, y, depth)];
  return p;
}

kv::Picture Render16(const Scene& s, const uint32_t (&colours)[8], int frame) {
  kv::Picture p = kv::MakeArgbPicture(uint32_t(s.width), uint32_t(s.height));
  double depth;
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      const int c = s.colourAt(x, y, depth);
      uint32_t argb = colours[c];
      // Background and glyph pixels keep their flat colours; only shapes get edge and gradient.
      if (c != 0 && c != 7) {
        // A soft edge and a vertical gradient in 16 steps.
        const uint32_t alpha = depth < 0.15 ? 0x80 : 0xFF;
        // depth 0.5 rounds to 8, giving 64; frame 2 adds 32, so 96 in all; the sum ranges from 0
        // to 168.
        const uint32_t shade = uint32_t(std::lround(depth * 15)) * 8 + uint32_t(frame) * 16;
        // Only red is shaded, capped at 255: 0xA0 + 96 = 256 becomes 255.
        const uint32_t r = std::min(255u, ((argb >> 16) & 0xFF) + shade), g = (argb >> 8) & 0xFF, b = argb & 0xFF;
        argb = alpha << 24 | r << 16 | g << 8 | b;
      }
      p.pixels[size_t(y) * size_t(s.width) + size_t(x)] = argb;
    }
  }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bitmaps_bench_make OUT_FILE\n");
    return 2;
  }
  // A fixed seed, so every run writes the same file.
  std::mt19937 rnd(12);
  kv::TBitmapHeader header;
  header.BmpFileConst = kv::kBitmapsRunLiteral;
  header.LenghtHdrBmp = kv::TBitmapHeader::kSize;
  header.LengthHdrPict = kv::TPictureData::kSize;
  header.CountGroup = 6;
  header.CountPicture = 200;
  std::vector<kv::BitmapSource> pictures;
  const uint8_t indices[8] = {13, 12, 9, 10, 15, 8, 16, 250};
  const uint32_t colours[8] = {0x00000000, 0xFF2040A0, 0xFFA02020, 0xFF20A040, 0xFF606060, 0xFF004080, 0xFFC0C0C0,
                               0xFFFFFFFF};
  for (int i = 0; i < header.CountGroup * header.CountPicture; ++i) {
    // Widths 32..320 and heights 32..240.
    const int width = 32 + int(rnd() % 289), height = 32 + int(rnd() % 209);
    const Scene scene = MakeScene(rnd, width, height);
    kv::BitmapSource s;
    s.FormatPict = 0x07;
    if (i % 2 == 0) {
      s.FlagsPict = 0x01;
      s.PixelPict = 8;
      s.frames.push_back(Render8(scene, indices));
    } else {
      // Only odd i reach here, so this holds for i = 1, 51, 101, ..., 1151: 24 pictures of four
      // frames each.
      const bool multi = i % 25 == 1;
      s.FlagsPict = multi ? 0x85 : 0x81;
      s.PixelPict = 16;
      for (int f = 0; f < (multi ? 4 : 1); ++f) s.frames.push_back(Render16(scene, colours, f));
    }
    pictures.push_back(std::move(s));
  }
  // The whole file is built in memory from the header and all 1200 pictures before it is written.
  kv::WriteFileAtomically(kv::PathFromUtf8(argv[1]), kv::BuildBitmapsFile(header, pictures));
  return 0;
}
