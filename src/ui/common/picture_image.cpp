/*
 * Converts core pictures to QImages and lays them on a grey-and-white checkerboard so that
 * transparent pixels show. ToQImage copies each row of the picture's ARGB32 form. OnCheckerboard
 * enlarges an image by a whole factor without smoothing. Thumbnail chooses between such an
 * enlargement and a smooth shrink to fit a box.
 */
#include "ui/common/picture_image.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

namespace kvui {

namespace {

constexpr int kCell = 4;  // checkerboard squares, in screen pixels

void PaintCheckerboard(QPainter& p, const QRect& area) {
  p.fillRect(area, QColor(0xCC, 0xCC, 0xCC));
  for (int y = area.top(); y <= area.bottom(); y += kCell) {
    // Every other row of squares starts one square to the right, which alternates the pattern. For
    // example, the row at top + 4 starts its white squares at left + 4; white squares are clipped
    // to the area.
    for (int x = area.left() + ((y - area.top()) / kCell % 2) * kCell; x <= area.right(); x += 2 * kCell)
      p.fillRect(QRect(x, y, kCell, kCell).intersected(area), QColor(0xFF, 0xFF, 0xFF));
  }
}

}  // namespace

QImage ToQImage(const kv::Picture& picture) {
  const kv::Picture argb = kv::ToArgb32(picture);
  QImage image(int(argb.width), int(argb.height), QImage::Format_ARGB32);
  for (uint32_t y = 0; y < argb.height; ++y) {
    const auto row = argb.pixelRow(y);
    // Each row is copied whole into its scan line, as 32-bit pixels matching Format_ARGB32.
    std::memcpy(image.scanLine(int(y)), row.data(), row.size() * sizeof(uint32_t));
  }
  return image;
}

QImage OnCheckerboard(const QImage& image, int scale) {
  // A scale below 1 is treated as 1.
  scale = std::max(1, scale);
  QImage out(image.width() * scale, image.height() * scale, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&out);
  PaintCheckerboard(p, out.rect());
  // Fast transformation keeps each source pixel as a sharp square block.
  p.drawImage(out.rect(), image.scaled(out.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
  return out;
}

QImage Thumbnail(const QImage& image, QSize box) {
  // An empty image gives a null thumbnail, and no division by zero follows.
  if (image.isNull() || image.width() == 0 || image.height() == 0) return {};
  // The largest whole factor that fits both ways. For example, a 16×8 image in a 64×64 box gives
  // min(4, 8) = 4, so the result is 64×32.
  const int scale = std::min(box.width() / image.width(), box.height() / image.height());
  if (scale >= 1) return OnCheckerboard(image, scale);
  // A factor of 0 means the image is larger than the box in some direction, so it is shrunk
  // smoothly, keeping its aspect ratio, and drawn at 1:1.
  const QImage shrunk = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return OnCheckerboard(shrunk, 1);
}

}  // namespace kvui
