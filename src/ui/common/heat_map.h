#pragma once

#include <QColor>
#include <QVector>
#include <QWidget>

namespace kvui {

// A small picture of a grid of weights: one square per value, coloured from
// blue (the lowest weight) through green and yellow to red (the highest).
// A value below 0 is drawn grey (an empty cell).
class HeatMap : public QWidget {
  Q_OBJECT

 public:
  HeatMap(int columns, int rows, int maxValue, int cellSize, QWidget* parent = nullptr);

  // Values row by row; missing ones count as empty.
  void setValues(const QVector<int>& values);
  int value(int row, int column) const;
  // The colour a value is drawn in.
  QColor colourOf(int value) const;

  QSize sizeHint() const override;

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int columns_, rows_, maxValue_, cell_;
  QVector<int> values_;
};

}  // namespace kvui
