/*
 * Turns glyph pictures and decoded font pages into ARGB images, and paints them in two widgets:
 * the glyph box centres one glyph magnified, and the page strip shows a whole page magnified with
 * a mark at each glyph start. Both widgets first paint a checkerboard and then the image with
 * smoothing off. Pixels that GlyphImage or PageImage leave fully transparent therefore show the
 * squares, and magnified pixels stay square. The setters only store the image and ask for a
 * repaint; all drawing happens in paintEvent.
 */
#include "ui/glyph_views.h"

#include <QPainter>
#include <QPaintEvent>
#include <algorithm>

#include "core/picture/picture.h"
#include "resources/colour/colour_table.h"
#include "resources/fonts/font_format.h"

namespace kvui {

namespace {

// Keeps the low 24 colour bits and forces alpha to 0xFF, whatever the top byte held.
QRgb Opaque(uint32_t colour) { return 0xFF000000u | (colour & 0x00FFFFFFu); }

}  // namespace

QImage GlyphImage(const kv::Picture& picture, const kv::ColourTable& colours) {
  QImage image(int(picture.width), int(picture.height), QImage::Format_ARGB32);
  // Only the RGB bits are compared, so a pixel matches the Transparent colour whatever its alpha.
  const uint32_t transparent = colours.transparentColour() & 0x00FFFFFFu;
  const kv::Picture argb = kv::ToArgb32(picture);
  for (uint32_t y = 0; y < picture.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
    const auto row = argb.pixelRow(y);
    for (uint32_t x = 0; x < picture.width; ++x) {
      const uint32_t rgb = row[x] & 0x00FFFFFFu;
      // A match becomes 0, which is alpha 0; every other pixel becomes fully opaque.
      line[x] = rgb == transparent ? 0 : Opaque(rgb);
    }
  }
  return image;
}

QImage PageImage(const kv::TDataPage& page, const kv::ColourTable& colours) {
  const kv::ByteMatrix& m = page.MatrixByte;
  QImage image(int(m.columns), int(m.rows), QImage::Format_ARGB32);
  // Byte values other than 1, 16 and 17 keep the zeroed entry 0, so they paint as fully
  // transparent.
  QRgb lookup[256] = {};
  lookup[1] = Opaque(colours.backgroundColour());
  lookup[16] = Opaque(colours.foregroundColour());
  lookup[17] = Opaque(colours.entry(17));
  for (uint32_t y = 0; y < m.rows; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
    const uint8_t* row = m.row(y);
    for (uint32_t x = 0; x < m.columns; ++x) line[x] = lookup[row[x]];
  }
  return image;
}

void PaintCheckerboard(QPainter& painter, const QRect& target, int cell) {
  painter.fillRect(target, QColor(0xFF, 0xFF, 0xFF));
  const QColor dark(0xCC, 0xCC, 0xCC);
  for (int y = target.top(); y <= target.bottom(); y += cell) {
    // Odd square rows start one cell to the right. With cell 4 and target left 0, row y=0 fills
    // x=0,8,16… and row y=4 fills x=4,12…; intersected clips the squares at the right and bottom
    // edges.
    for (int x = target.left() + ((y - target.top()) / cell % 2) * cell; x <= target.right(); x += 2 * cell) {
      painter.fillRect(QRect(x, y, cell, cell).intersected(target), dark);
    }
  }
}

GlyphBox::GlyphBox(QWidget* parent) : QWidget(parent) { setFixedSize(kSize, kSize); }

void GlyphBox::showBuiltIn() {
  glyph_ = QImage();
  update();
}

void GlyphBox::showGlyph(const QImage& glyph) {
  glyph_ = glyph;
  update();
}

QRect GlyphBox::glyphRect() const {
  if (glyph_.isNull() || glyph_.width() == 0 || glyph_.height() == 0) return {};
  // The largest whole factor that fits both sides. A 10 x 16 glyph gives min(12, 8) = 8, so it is
  // drawn at 80 x 128 from (24, 0).
  const int factor = std::min(kSize / glyph_.width(), kSize / glyph_.height());
  // A factor of 0 means the glyph is larger than the box. A 200 x 100 glyph is then scaled to 128
  // x 64, keeping its proportions.
  QSize size = factor >= 1 ? glyph_.size() * factor : glyph_.size().scaled(kSize, kSize, Qt::KeepAspectRatio);
  // A very thin glyph can scale to zero on one side, for example 1000 x 1 to 128 x 0; at least one
  // pixel is kept.
  size = size.expandedTo(QSize(1, 1));
  return QRect(QPoint((kSize - size.width()) / 2, (kSize - size.height()) / 2), size);
}

QImage GlyphBox::BuiltInPicture() {
  QImage image(kSize, kSize, QImage::Format_ARGB32);
  image.fill(QColor(0xFA, 0xFB, 0xFE));
  QPainter p(&image);
  // Squared paper, one square per glyph pixel.
  constexpr int kCell = 10;
  p.setPen(QColor(0xD6, 0xE2, 0xF2));
  // Grid lines at 4, 14, 24 … so the letter's origin (24, 14) sits on a grid crossing.
  for (int i = 4; i < kSize; i += kCell) {
    p.drawLine(i, 0, i, kSize - 1);
    p.drawLine(0, i, kSize - 1, i);
  }
  // The letter K, eight squares wide and ten high, with a shadow.
  static const char* const kLetter[] = {"##....##", "##...##.", "##..##..", "##.##...", "####....",
                                        "####....", "##.##...", "##..##..", "##...##.", "##....##"};
  const QPoint origin(24, 14);
  // Pass 0 draws the pale shadow half a cell down and right. Pass 1 then draws the dark letter
  // over it, so the letter covers the shadow where they overlap.
  for (int pass = 0; pass < 2; ++pass) {
    const QColor colour = pass == 0 ? QColor(0x9D, 0xB8, 0xE0) : QColor(0x1F, 0x3A, 0x6B);
    const QPoint shift = pass == 0 ? QPoint(kCell / 2, kCell / 2) : QPoint();
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 8; ++x) {
        if (kLetter[y][x] == '#') p.fillRect(QRect(origin + shift + QPoint(x * kCell, y * kCell), QSize(kCell, kCell)), colour);
      }
    }
  }
  p.setPen(QColor(0x1F, 0x3A, 0x6B));
  p.drawRect(0, 0, kSize - 1, kSize - 1);
  return image;
}

void GlyphBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (glyph_.isNull()) {
    // Built once, on the first paint without a glyph, and reused for every later paint.
    static const QImage builtIn = BuiltInPicture();
    p.drawImage(0, 0, builtIn);
    return;
  }
  p.fillRect(rect(), palette().window());
  const QRect target = glyphRect();
  // Two checker squares per magnified glyph pixel, and never under 2 pixels. At factor 8 the
  // target is 80 wide for a 10-pixel glyph, which gives 4-pixel squares.
  PaintCheckerboard(p, target, std::max(2, target.width() / std::max(1, glyph_.width()) / 2));
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(target, glyph_);
}

PageStrip::PageStrip(QWidget* parent) : QWidget(parent) {}

void PageStrip::setPage(const QImage& page, const QVector<int>& glyphStarts) {
  page_ = page;
  starts_ = glyphStarts;
  updateGeometry();
  // The widget sizes itself to the magnified page, so the whole page can be drawn at this zoom.
  resize(sizeHint());
  update();
}

void PageStrip::clear() { setPage(QImage(), {}); }

void PageStrip::setZoom(int zoom) {
  // Zoom is at least 1. Setting the same page again recomputes the size for the new zoom.
  zoom_ = std::max(1, zoom);
  setPage(page_, starts_);
}

QSize PageStrip::sizeHint() const {
  if (page_.isNull()) return {0, 0};
  // The extra pixel on each side leaves room for a mark drawn at the far edge, x = page width ×
  // zoom.
  return {page_.width() * zoom_ + 1, page_.height() * zoom_ + 1};
}

void PageStrip::paintEvent(QPaintEvent*) {
  if (page_.isNull()) return;
  QPainter p(this);
  const QRect target(0, 0, page_.width() * zoom_, page_.height() * zoom_);
  PaintCheckerboard(p, target, std::max(2, zoom_ / 2));
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(target, page_);
  p.setPen(QColor(0xE0, 0x40, 0x40));
  // Glyph starts are in page pixels, so each is multiplied by the zoom to land on the magnified
  // picture.
  for (int x : starts_) p.drawLine(x * zoom_, 0, x * zoom_, target.height());
}

}  // namespace kvui
