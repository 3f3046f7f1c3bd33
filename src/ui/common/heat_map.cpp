/*
 * Paints a fixed-size grid of coloured squares, one per value, reading values_ row by row, and
 * emits clicked when the left button is released. The widget's size is fixed from the columns,
 * rows and cell size, one pixel larger each way for the border line.
 */
#include "ui/common/heat_map.h"

#include <QMouseEvent>
#include <QPainter>

namespace kvui {

HeatMap::HeatMap(int columns, int rows, int maxValue, int cellSize, QWidget* parent)
    : QWidget(parent), columns_(columns), rows_(rows), maxValue_(maxValue), cell_(cellSize),
      values_(columns * rows, -1) {
  setFixedSize(sizeHint());
}

void HeatMap::setValues(const QVector<int>& values) {
  values_ = values;
  // Missing values are padded with -1, and values beyond columns × rows are dropped.
  values_.resize(columns_ * rows_, -1);
  update();
}

// An index past the stored values answers -1 through QVector::value.
int HeatMap::value(int row, int column) const { return values_.value(row * columns_ + column, -1); }

QColor HeatMap::colourOf(int value) const {
  // Grey for an empty value and for any value above maxValue_.
  if (value < 0 || value > maxValue_) return QColor(0xC0, 0xC0, 0xC0);
  // Hue 240 (blue) for the lowest weight down to 0 (red) for the highest.
  return QColor::fromHsv(maxValue_ > 0 ? 240 - 240 * value / maxValue_ : 240, 220, 235);
}

QSize HeatMap::sizeHint() const { return {columns_ * cell_ + 1, rows_ * cell_ + 1}; }

void HeatMap::paintEvent(QPaintEvent*) {
  QPainter p(this);
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < columns_; ++c) p.fillRect(c * cell_, r * cell_, cell_, cell_, colourOf(value(r, c)));
  p.setPen(palette().color(QPalette::Mid));
  // The outline ends at columns × cell, which is why sizeHint adds one pixel each way.
  p.drawRect(0, 0, columns_ * cell_, rows_ * cell_);
}

void HeatMap::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit clicked();
  QWidget::mouseReleaseEvent(event);
}

}  // namespace kvui
