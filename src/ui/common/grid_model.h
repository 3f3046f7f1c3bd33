#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace kvui {

// A column of a grid: its title and the alignment of its cells.
struct GridColumn {
  QString title;
  Qt::Alignment alignment = Qt::AlignHCenter;
};

// The model behind every grid of the editor windows. It answers the views
// the same way for all of them (titles, alignment, text, check boxes,
// editable cells); a window supplies the cells from the core's results it
// holds and reads what the user chose back from its model, never from the
// view.
class GridModel : public QAbstractTableModel {
 public:
  GridModel(std::vector<GridColumn> columns, QObject* parent);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // A check box takes Qt::CheckStateRole, an editable cell Qt::EditRole (a
  // text); anything the cell refuses returns false and changes nothing.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 protected:
  virtual int rows() const = 0;
  virtual QString cellText(int row, int column) const = 0;
  // Colours, fonts, tool tips and pictures of a cell; none by default.
  virtual QVariant cellData(int row, int column, int role) const;
  // Columns that hold a check box in every row, and what a click on one
  // does (false: refused). The whole column is shown afresh after a click,
  // so one may change other rows as well.
  virtual bool isCheckColumn(int column) const;
  virtual bool isChecked(int row, int column) const;
  virtual bool setChecked(int row, int column, bool checked);
  // Cells the user may edit, and what an edit does (false: refused).
  virtual bool isEditable(int row, int column) const;
  virtual bool setText(int row, int column, const QString& text);

  // Tells the views that cells of `column` (every column: -1) changed in all rows.
  void cellsChanged(int column = -1);

 private:
  std::vector<GridColumn> columns_;
};

// A grid with one row per record of a list the core gave: each column's
// text is a function of the record and its row. One column may hold a check
// box per row (the rows a command works on), and columns with an edit
// function may be edited, which changes the record.
template <typename Record>
class RecordGrid final : public GridModel {
 public:
  struct Column {
    GridColumn shown;
    // The cell's text; empty for the check column.
    std::function<QString(const Record&, int row)> text;
    // Set for a column the user edits: takes the typed text into the record
    // (false refuses it).
    std::function<bool(Record&, const QString&)> edit = {};
  };
  // How the boxes of the check column behave: each on its own, or one row
  // checked at a time (a click on any box, set or not, checks its row).
  enum class Checks { Each, OneRow };

  RecordGrid(std::vector<Column> columns, QObject* parent, Checks checks = Checks::Each)
      : GridModel(Shown(columns), parent), columns_(std::move(columns)), mode_(checks) {}

  // Replaces the rows; `checked` gives the boxes by row (missing ones are clear).
  void setRecords(std::vector<Record> records, std::vector<bool> checked = {}) {
    beginResetModel();
    records_ = std::move(records);
    checks_ = std::move(checked);
    checks_.resize(records_.size(), false);
    endResetModel();
  }
  void clear() { setRecords({}); }
  // Replaces one row's record; the view keeps its current cell and selection.
  void setRecord(int row, Record record) {
    records_[size_t(row)] = std::move(record);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  }
  const std::vector<Record>& records() const { return records_; }
  const Record& record(int row) const { return records_[size_t(row)]; }

  // The boxes of the check column by row, and the first checked row (-1: none).
  const std::vector<bool>& checks() const { return checks_; }
  int checkedRow() const {
    for (size_t r = 0; r < checks_.size(); ++r)
      if (checks_[r]) return int(r);
    return -1;
  }
  // Sets or clears the boxes of the rows `which` accepts (of every row without it).
  void setAllChecked(bool on, const std::function<bool(int row)>& which = {}) {
    for (size_t r = 0; r < checks_.size(); ++r)
      if (!which || which(int(r))) checks_[r] = on;
    cellsChanged(checkColumn());
  }
  // Refuses a click that `allow(row, checked)` does not accept.
  void setCheckRule(std::function<bool(int row, bool checked)> allow) { allow_ = std::move(allow); }
  // A read-only grid refuses every edit.
  void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
  // Colours, fonts, tool tips and pictures: `extra(record, row, column, role)`.
  void setCellData(std::function<QVariant(const Record&, int row, int column, int role)> extra) {
    extra_ = std::move(extra);
  }

 protected:
  int rows() const override { return int(records_.size()); }
  QString cellText(int row, int column) const override {
    const auto& text = columns_[size_t(column)].text;
    return text ? text(records_[size_t(row)], row) : QString();
  }
  QVariant cellData(int row, int column, int role) const override {
    return extra_ ? extra_(records_[size_t(row)], row, column, role) : QVariant();
  }
  bool isCheckColumn(int column) const override { return !columns_[size_t(column)].text; }
  bool isChecked(int row, int) const override { return checks_[size_t(row)]; }
  bool setChecked(int row, int, bool checked) override {
    if (mode_ == Checks::OneRow) checked = true;
    if (allow_ && !allow_(row, checked)) return false;
    if (mode_ == Checks::OneRow) checks_.assign(checks_.size(), false);
    checks_[size_t(row)] = checked;
    return true;
  }
  bool isEditable(int, int column) const override { return !readOnly_ && columns_[size_t(column)].edit; }
  bool setText(int row, int column, const QString& text) override {
    return columns_[size_t(column)].edit(records_[size_t(row)], text);
  }

 private:
  static std::vector<GridColumn> Shown(const std::vector<Column>& columns) {
    std::vector<GridColumn> shown;
    for (const Column& c : columns) shown.push_back(c.shown);
    return shown;
  }
  int checkColumn() const {
    for (size_t c = 0; c < columns_.size(); ++c)
      if (!columns_[c].text) return int(c);
    return -1;
  }

  std::vector<Column> columns_;
  Checks mode_;
  std::vector<Record> records_;
  std::vector<bool> checks_;
  bool readOnly_ = false;
  std::function<bool(int, bool)> allow_;
  std::function<QVariant(const Record&, int, int, int)> extra_;
};

}  // namespace kvui
