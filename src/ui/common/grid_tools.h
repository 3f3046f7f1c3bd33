#pragma once

#include <QString>
#include <span>

class QAbstractItemModel;
class QTableView;

namespace kvui {

// The selected cells of a grid as text: the rectangle from the first to the
// last selected row and column, cells separated by tabs and rows by line
// feeds (what spreadsheets paste); cells inside it that are not selected
// stay empty. An empty text when nothing is selected.
QString SelectionAsText(const QTableView* grid);

// Lets the user select cells (with the mouse, Shift and Ctrl) and copy them
// with Ctrl+C (or the platform's copy key) as SelectionAsText.
void EnableCellCopy(QTableView* grid);

// Sets a grid up the way every grid of the program is: it shows `model`,
// its first columns `widths` pixels wide, with no row numbers; the columns
// keep their widths; cells are not edited (a window that edits sets its
// edit triggers after) and copy with Ctrl+C (EnableCellCopy); check boxes
// are drawn in the middle of their cells and toggle on a click anywhere in
// them. The grid takes no ownership of `model`.
void SetUpGrid(QTableView* grid, QAbstractItemModel* model, std::span<const int> widths);

// Makes `column` take the width the grid gains when its window grows: it
// keeps its present width as the least, and widens to fill the grid's
// visible width beyond the other columns.
void GrowColumnWithGrid(QTableView* grid, int column);

}  // namespace kvui
