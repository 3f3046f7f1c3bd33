#pragma once

#include <QString>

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

// Makes `column` take the width the grid gains when its window grows: it
// keeps its present width as the least, and widens to fill the grid's
// visible width beyond the other columns.
void GrowColumnWithGrid(QTableView* grid, int column);

}  // namespace kvui
