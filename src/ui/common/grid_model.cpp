/*
 * Implements the table-model side shared by the program's grids. Qt's data, setData, flags and
 * headerData calls are answered from the column titles and alignments, plus protected hooks that a
 * subclass overrides. Reads go through data(): display and edit text come from cellText, check
 * state from isChecked, alignment from the column, and every other role from cellData. Writes go
 * through setData(), which calls setChecked or setText and then signals the change so the views
 * repaint. The default hooks describe a grid with no check columns and no editable cells.
 */
#include "ui/common/grid_model.h"

namespace kvui {

GridModel::GridModel(std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

int GridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows(); }

int GridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QVariant GridModel::data(const QModelIndex& index, int role) const {
  // Indexes outside the current rows or columns answer an empty value and never reach the
  // subclass's hooks.
  if (!index.isValid() || index.row() >= rows() || index.column() >= columnCount()) return {};
  const int row = index.row(), column = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      // A check column shows only its box, so its display and edit text is always empty.
      return isCheckColumn(column) ? QVariant() : QVariant(cellText(row, column));
    case Qt::CheckStateRole:
      if (!isCheckColumn(column)) break;
      return int(isChecked(row, column) ? Qt::Checked : Qt::Unchecked);
    case Qt::TextAlignmentRole:
      // The column's horizontal alignment is joined with vertical centring; for example,
      // AlignRight becomes AlignRight | AlignVCenter.
      return QVariant::fromValue(columns_[size_t(column)].alignment | Qt::AlignVCenter);
    default:
      break;
  }
  // Other roles reach cellData, and so does CheckStateRole on a column that is not a check column,
  // through the break above.
  return cellData(row, column, role);
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.row() >= rows()) return false;
  const int row = index.row(), column = index.column();
  if (role == Qt::CheckStateRole && isCheckColumn(column)) {
    if (!setChecked(row, column, value.toInt() == Qt::Checked)) return false;
    // The whole column is reported as changed, not just one cell, because setChecked may have
    // changed other rows as well (the one-row mode clears them).
    cellsChanged(column);
    return true;
  }
  if (role == Qt::EditRole && isEditable(row, column)) {
    const QString text = value.toString();
    if (text == cellText(row, column)) return true;  // an edit that changes nothing is no change
    if (!setText(row, column, text)) return false;
    emit dataChanged(index, index);
    return true;
  }
  return false;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Check cells are enabled and user-checkable only: they are neither selectable nor editable.
  if (isCheckColumn(index.column())) return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
  const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  return isEditable(index.row(), index.column()) ? flags | Qt::ItemIsEditable : flags;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
    return QAbstractTableModel::headerData(section, orientation, role);
  if (role == Qt::DisplayRole) return columns_[size_t(section)].title;
  // Titles are centred whatever alignment the column's cells use.
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
  return {};
}

QVariant GridModel::cellData(int, int, int) const { return {}; }

bool GridModel::isCheckColumn(int) const { return false; }

bool GridModel::isChecked(int, int) const { return false; }

bool GridModel::setChecked(int, int, bool) { return false; }

bool GridModel::isEditable(int, int) const { return false; }

bool GridModel::setText(int, int, const QString&) { return false; }

void GridModel::cellsChanged(int column) {
  // With no rows or no columns there is no valid index to name, so nothing is emitted.
  if (rows() == 0 || columns_.empty()) return;
  // A negative column spans every column. For example, with 4 columns and 10 rows, dataChanged
  // covers (0,0) to (9,3).
  const int first = column < 0 ? 0 : column;
  const int last = column < 0 ? columnCount() - 1 : column;
  emit dataChanged(index(0, first), index(rows() - 1, last));
}

}  // namespace kvui
