#pragma once

#include <QStyledItemDelegate>

namespace kvui {

// Draws the check box of a user-checkable cell in the middle of the cell and
// toggles it on a left click anywhere in the cell or on Space; a double click
// does not toggle twice. Other cells are left to the base class.
class CentredCheckDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 protected:
  static bool IsCheckCell(const QModelIndex& index);
};

}  // namespace kvui
