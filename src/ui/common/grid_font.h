#pragma once

#include <QFont>
#include <QString>

class QTableView;

namespace kvui {

// The font for a grid whose fixed columns of `columnWidth` pixels show "0x"
// and eight hexadecimal digits: `base` when such a value fits in a column
// (cell margins included), else a narrow family of the same size, and failing
// that the narrowest one at a smaller size, so that no value is cut short.
// `sample` is the widest text the column shows.
QFont HexFittingFont(const QFont& base, int columnWidth, const QString& sample = QStringLiteral("0xDDDDDDDD"));

// Gives the cells of `grid` the font HexFittingFont() finds for its font;
// the column titles keep the grid's font.
void FitHexColumns(QTableView* grid, int columnWidth, const QString& sample = QStringLiteral("0xDDDDDDDD"));

}  // namespace kvui
