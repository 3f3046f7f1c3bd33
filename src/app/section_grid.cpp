/*
 * Fills a read-only table that callers address in section-info coordinates. Column 0 holds the
 * labels, column 1 is the first section, and row 0 is the section names. The widget stores all of
 * these shifted by one: row 0 lives in the horizontal header and the labels of rows 1 onward in
 * the vertical header. The constructor fixes the column widths and header sizes, stretches the
 * rows to the grid's height, and calls clearImage to show six placeholder columns. showSections
 * replaces every column through setCell, and cellText reads back in the same shifted coordinates.
 * A child QLabel covers the top-left corner to show row 0's label, and resizeEvent places it again
 * after each resize.
 */
#include "app/section_grid.h"

#include <QHeaderView>
#include <QLabel>

#include "ui/common/grid_font.h"
#include "ui/common/grid_tools.h"

namespace kvapp {

namespace {
// Counted with row 0 as the header, so it is table row 9; setCell turns its "Wrong !" text red.
constexpr int kVerifyRow = 10;  // "Verify Crc32"
}  // namespace

SectionGrid::SectionGrid(QWidget* parent) : QTableWidget(parent), corner_(new QLabel(this)) {
  setFont(kvui::HexFittingFont(font(), kColumnWidth));
  // Rows 1..11 are table rows; row 0 is the horizontal header.
  setRowCount(kv::kSectionInfoRows - 1);
  // Labels start at index 1 because label 0 goes to the corner label, not to a table row.
  QStringList labels;
  for (int row = 1; row < kv::kSectionInfoRows; ++row) labels << QString::fromLatin1(kv::kSectionRowLabels[size_t(row)]);
  setVerticalHeaderLabels(labels);

  setEditTriggers(QAbstractItemView::NoEditTriggers);
  kvui::EnableCellCopy(this);
  // No vertical scroll bar, because the rows stretch to the viewport; only the section columns
  // scroll, and they scroll per pixel.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setCornerButtonEnabled(false);

  QHeaderView* top = horizontalHeader();
  // Fixed mode with equal default and minimum sizes keeps every section column exactly
  // kColumnWidth wide, which widthFor relies on.
  top->setSectionResizeMode(QHeaderView::Fixed);
  top->setDefaultSectionSize(kColumnWidth);
  top->setMinimumSectionSize(kColumnWidth);
  top->setFixedHeight(kTopRowHeight);
  top->setDefaultAlignment(Qt::AlignCenter);
  top->setHighlightSections(false);

  QHeaderView* left = verticalHeader();
  // The rows share the height of the grid; they never scroll vertically.
  left->setSectionResizeMode(QHeaderView::Stretch);
  left->setDefaultSectionSize(kRowHeight);
  left->setMinimumSectionSize(kRowHeight);
  // This fixed width is also the corner label's width and the label part of widthFor.
  left->setFixedWidth(kLabelWidth);
  left->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  left->setHighlightSections(false);

  // The corner shows the label of row 0.
  corner_->setText(QString::fromLatin1(kv::kSectionRowLabels[0]));
  corner_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  corner_->setIndent(3);
  // The corner label is filled with the button colour so the header under it does not show
  // through.
  corner_->setAutoFillBackground(true);
  corner_->setBackgroundRole(QPalette::Button);

  // Starts with the six placeholder columns, as before any image.
  clearImage();
}

void SectionGrid::clearImage() {
  // clearContents removes the items but not the header items, so the headings are set afresh
  // below.
  clearContents();
  // A grid that showed eight sections drops back to six columns here.
  setColumnCount(6);
  QStringList headings;
  for (int i = 1; i <= 6; ++i) headings << QStringLiteral("Sec. %1").arg(i);
  setHorizontalHeaderLabels(headings);
}

// Example: with a 1-pixel frame, widthFor(8) = 2 + 106 + 600 = 708 pixels.
int SectionGrid::widthFor(int sections) const { return 2 * frameWidth() + kLabelWidth + sections * kColumnWidth; }

QSize SectionGrid::sizeHint() const { return {widthFor(8), QTableWidget::sizeHint().height()}; }

void SectionGrid::resizeEvent(QResizeEvent* event) {
  // The base class lays out the viewport and headers first; the corner label is then placed and
  // raised so it stays on top of them.
  QTableWidget::resizeEvent(event);
  placeCornerLabel();
}

void SectionGrid::placeCornerLabel() {
  corner_->setGeometry(frameWidth(), frameWidth(), kLabelWidth, kTopRowHeight);
  corner_->raise();
}

void SectionGrid::showSections(const std::vector<kv::SectionColumn>& columns) {
  // Clears first so that no cell from an earlier image survives in the columns that remain; an
  // empty vector leaves only the labels.
  clearContents();
  setColumnCount(int(columns.size()));
  for (int c = 0; c < columnCount(); ++c) {
    // A column without a header item would be headed by its number.
    if (!horizontalHeaderItem(c)) setHorizontalHeaderItem(c, new QTableWidgetItem);
    // Each SectionColumn must hold at least kSectionInfoRows strings; setCell takes 1-based
    // columns, hence c + 1.
    for (int row = 0; row < kv::kSectionInfoRows; ++row)
      setCell(c + 1, row, QString::fromStdString(columns[size_t(c)][size_t(row)]));
  }
}

void SectionGrid::setCell(int column, int row, const QString& value) {
  // Row 0 goes into the header item, which showSections created for every column before calling.
  if (row == 0) {
    horizontalHeaderItem(column - 1)->setText(value);
    return;
  }
  auto* it = new QTableWidgetItem(value);
  it->setTextAlignment(Qt::AlignCenter);
  // Enabled and selectable but not editable, so cells can be selected for copying.
  it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  // A payload that does not match its CRC-32 stands out.
  if (row == kVerifyRow && value == QLatin1String("Wrong !")) it->setForeground(Qt::red);
  setItem(row - 1, column - 1, it);
}

QString SectionGrid::cellText(int column, int row) const {
  // Out-of-range rows, and columns past the last section, give an empty string. Column 0 gives the
  // fixed label for any valid row, even before an image. Example: before any image, cellText(1, 0)
  // is "Sec. 1".
  if (row < 0 || row >= kv::kSectionInfoRows) return {};
  if (column == 0) return QString::fromLatin1(kv::kSectionRowLabels[size_t(row)]);
  if (column > columnCount()) return {};
  if (row == 0) {
    const QTableWidgetItem* h = horizontalHeaderItem(column - 1);
    return h ? h->text() : QString();
  }
  const QTableWidgetItem* it = item(row - 1, column - 1);
  return it ? it->text() : QString();
}

}  // namespace kvapp
