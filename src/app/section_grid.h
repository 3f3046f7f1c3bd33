#pragma once

#include <QLabel>
#include <QTableWidget>
#include <vector>

#include "core/firmware/section_info.h"

namespace kvapp {

// The section info grid of the main window: a label column of 106 pixels
// (the row labels), one column of 75 pixels per section, a top row of 22
// pixels with the section names. The label column and the top row are the
// table's headers, so they stay in place while the sections scroll
// horizontally. Before any image the sections are headed "Sec. 1".."Sec. 6".
// A display only: cells are not edited.
class SectionGrid : public QTableWidget {
  Q_OBJECT

 public:
  static constexpr int kLabelWidth = 106;
  static constexpr int kColumnWidth = 75;
  static constexpr int kTopRowHeight = 22;
  static constexpr int kRowHeight = 22;  // at least; rows stretch to fill the grid

  explicit SectionGrid(QWidget* parent = nullptr);

  // Back to the look before any image: six empty columns "Sec. 1".."Sec. 6".
  void clearImage();

  // Shows the sections of an image, one column each, in place of what the
  // grid showed before.
  void showSections(const std::vector<kv::SectionColumn>& columns);

  // The width that shows the label column and `sections` section columns
  // without scrolling.
  int widthFor(int sections) const;
  // Wide enough for eight sections.
  QSize sizeHint() const override;

  // The grid in the same coordinates: column 0 is the label column.
  int sectionColumns() const { return columnCount(); }
  QString cellText(int column, int row) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeCornerLabel();
  // Row 0 is the top row, column 1 the first section.
  void setCell(int column, int row, const QString& text);
  QLabel* corner_;
};

}  // namespace kvapp
