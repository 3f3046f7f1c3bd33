/*
 * Picks a grid font that fits hex text in a column. It keeps the base font if it fits, else takes
 * the first installed narrow family that fits, else shrinks the narrowest candidate. The headers
 * keep the original font.
 */
#include "ui/common/grid_font.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStringList>
#include <QTableView>

namespace kvui {

QFont HexFittingFont(const QFont& base, int columnWidth, const QString& sample) {
  // Eight pixels are taken off the column width before the sample is measured.
  const int room = columnWidth - 8;
  auto fits = [&](const QFont& f) { return QFontMetrics(f).horizontalAdvance(sample) <= room; };
  if (fits(base)) return base;
  QFont best = base;
  for (const char* family : {"Tahoma", "DejaVu Sans Condensed", "Liberation Sans Narrow", "Nimbus Sans Narrow",
                             "Arial Narrow"}) {
    QFont f = base;
    f.setFamilies({QString::fromLatin1(family)});
    // QFontInfo reports the family actually resolved, so a missing family that was replaced by a
    // fallback is skipped.
    if (QFontInfo(f).family().compare(QLatin1String(family), Qt::CaseInsensitive) != 0) continue;
    if (fits(f)) return f;
    if (QFontMetrics(f).horizontalAdvance(sample) < QFontMetrics(best).horizontalAdvance(sample)) best = f;
  }
  // Each step lowers the size by half a point until the sample fits. A 9-point font that never
  // fits tries 8.5, 8, and so on, and ends at 5.5 points.
  for (qreal size = best.pointSizeF(); size > 5.5 && !fits(best); size -= 0.5) best.setPointSizeF(size - 0.5);
  return best;
}

void FitHexColumns(QTableView* grid, int columnWidth, const QString& sample) {
  QFont titles = grid->font();
  grid->setFont(HexFittingFont(titles, columnWidth, sample));
  // Every property set, so that the titles do not take the cells' font from the grid.
  titles.setResolveMask(QFont::AllPropertiesResolved);
  grid->horizontalHeader()->setFont(titles);
}

}  // namespace kvui
