/*
 * Paints the program's icon into a transparent square pixmap of any size: grey pins on all four
 * sides, a rounded body with a vertical blue gradient drawn over their inner ends, and bold "KV"
 * centred on the body, every measure a fraction of the size. AppIcon collects six painted sizes
 * into one QIcon; FolderIcon takes the style's standard folder picture.
 */
#include "app/app_icon.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace kvapp {

QPixmap AppIconPixmap(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  // Pins on all four sides.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xB0, 0xB4, 0xBA));
  const int pins = 5;
  const qreal pinW = s * 0.07;
  for (int i = 0; i < pins; ++i) {
    // Pins run from 0.2 to 0.8 of the side: at size 100, pinW is 7 and they start at 20, 33.25,
    // 46.5, 59.75 and 73, the last ending at 80.
    const qreal at = s * 0.2 + i * (s * 0.6 - pinW) / (pins - 1);
    p.drawRect(QRectF(at, s * 0.04, pinW, s * 0.14));
    p.drawRect(QRectF(at, s * 0.82, pinW, s * 0.14));
    p.drawRect(QRectF(s * 0.04, at, s * 0.14, pinW));
    p.drawRect(QRectF(s * 0.82, at, s * 0.14, pinW));
  }
  // The package.
  QLinearGradient body(0, 0, 0, s);
  body.setColorAt(0, QColor(0x2B, 0x5C, 0x8A));
  body.setColorAt(1, QColor(0x16, 0x34, 0x52));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(s * 0.15, s * 0.15, s * 0.7, s * 0.7), s * 0.08, s * 0.08);
  // The letters.
  QFont f(QStringLiteral("Sans"));
  f.setBold(true);
  // Never smaller than 6 pixels, so the smallest icons still get a usable font.
  f.setPixelSize(std::max(6, int(s * 0.3)));
  p.setFont(f);
  p.setPen(QColor(0xF5, 0xC2, 0x3C));
  p.drawText(QRectF(s * 0.15, s * 0.15, s * 0.7, s * 0.7), Qt::AlignCenter, QStringLiteral("KV"));
  return pm;
}

QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(AppIconPixmap(size));
  return icon;
}

QIcon FolderIcon() { return QApplication::style()->standardIcon(QStyle::SP_DirIcon); }

}  // namespace kvapp
