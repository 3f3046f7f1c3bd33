/*
 * Helpers that make table views behave alike. SetUpGrid attaches a model, fixes column widths,
 * hides row numbers, installs the centred check delegate and turns on copying. Copying works
 * through an event filter on the view: it catches the copy key sequence and puts SelectionAsText
 * on the clipboard. GrowColumnWithGrid hangs a second filter on the viewport, which widens one
 * column to fill the leftover width whenever the viewport is resized. Both filters are created as
 * children of the grid, so they are destroyed with it.
 */
#include "ui/common/grid_tools.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>

#include "ui/common/check_box_delegate.h"

namespace kvui {

namespace {

class CopyFilter final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // This filter is installed only by EnableCellCopy, on a table view, so the watched object is
    // treated as one.
    auto* grid = static_cast<QTableView*>(watched);
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
      // ShortcutOverride is accepted too, so the copy key is not taken as a window shortcut and
      // arrives here as a key press. Only that key press writes the clipboard.
      if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        // Taken here, before any window shortcut or the view's own copy of one cell.
        if (event->type() == QEvent::KeyPress) QApplication::clipboard()->setText(SelectionAsText(grid));
        event->accept();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

class GrowFilter final : public QObject {
 public:
  // The column's width at the moment the filter is made becomes its least width.
  GrowFilter(QTableView* grid, int column)
      : QObject(grid), grid_(grid), column_(column), least_(grid->columnWidth(column)) {}

  void fit() {
    // For example, with a viewport 500 wide and other visible columns of 120 and 80, the column
    // gets 300, unless its least width is larger.
    int others = 0;
    for (int c = 0; c < grid_->model()->columnCount(); ++c)
      if (c != column_ && !grid_->isColumnHidden(c)) others += grid_->columnWidth(c);
    grid_->setColumnWidth(column_, std::max(least_, grid_->viewport()->width() - others));
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) fit();
    // The resize is passed on, not consumed, so the viewport still handles it.
    return QObject::eventFilter(watched, event);
  }

 private:
  QTableView* grid_;
  int column_;
  int least_;
};

}  // namespace

QString SelectionAsText(const QTableView* grid) {
  // A grid without a selection model yields an empty list, and so an empty text.
  const QModelIndexList selected = grid->selectionModel() ? grid->selectionModel()->selectedIndexes() : QModelIndexList();
  if (selected.isEmpty()) return {};
  // The bounding rectangle of every selected cell, found from the first index outward.
  int top = selected.first().row(), bottom = top, left = selected.first().column(), right = left;
  for (const QModelIndex& i : selected) {
    top = std::min(top, i.row());
    bottom = std::max(bottom, i.row());
    left = std::min(left, i.column());
    right = std::max(right, i.column());
  }
  // Every cell of the rectangle starts empty. For example, selecting (2,1) and (4,3) gives 3 rows
  // of 3 cells, and the seven unselected ones stay empty.
  QVector<QStringList> rows(bottom - top + 1, QStringList(QList<QString>(right - left + 1)));
  for (const QModelIndex& i : selected) rows[i.row() - top][i.column() - left] = i.data(Qt::DisplayRole).toString();
  QStringList lines;
  for (const QStringList& row : rows) lines << row.join(QLatin1Char('\t'));
  return lines.join(QLatin1Char('\n'));
}

void EnableCellCopy(QTableView* grid) {
  grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  grid->setSelectionBehavior(QAbstractItemView::SelectItems);
  // A grid that takes no focus never gets key presses, so it is given strong focus so that Ctrl+C
  // can reach the filter.
  if (grid->focusPolicy() == Qt::NoFocus) grid->setFocusPolicy(Qt::StrongFocus);
  grid->installEventFilter(new CopyFilter(grid));
}

void SetUpGrid(QTableView* grid, QAbstractItemModel* model, std::span<const int> widths) {
  grid->setModel(model);
  // Columns beyond the end of `widths` keep the view's default width.
  for (size_t c = 0; c < widths.size(); ++c) grid->setColumnWidth(int(c), widths[c]);
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setItemDelegate(new CentredCheckDelegate(grid));
  EnableCellCopy(grid);
}

void GrowColumnWithGrid(QTableView* grid, int column) {
  auto* filter = new GrowFilter(grid, column);
  grid->viewport()->installEventFilter(filter);
  // Fitted once straight away, so the column fills the grid before any resize.
  filter->fit();
}

}  // namespace kvui
