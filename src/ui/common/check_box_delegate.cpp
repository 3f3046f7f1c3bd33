/*
 * Centres the check box of enabled, user-checkable cells and toggles it through the model's
 * setData. Every other cell's painting and events are left to QStyledItemDelegate. paint draws the
 * item's background panel and then only the indicator, so no text appears beside the box.
 * editorEvent flips the check state on a left release inside the cell or on Space/Select.
 */
#include "ui/common/check_box_delegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kvui {

bool CentredCheckDelegate::IsCheckCell(const QModelIndex& index) {
  return (index.flags() & Qt::ItemIsUserCheckable) && (index.flags() & Qt::ItemIsEnabled);
}

void CentredCheckDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  if (!IsCheckCell(index)) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  QStyleOptionViewItem o(option);
  initStyleOption(&o, index);
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &o, painter, widget);
  QStyleOptionViewItem box(o);
  // The indicator keeps the size the style gives it but is moved to the centre of the whole cell
  // instead of the style's usual left-hand position.
  box.rect = QRect(QPoint(), style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &o, widget).size());
  box.rect.moveCenter(option.rect.center());
  // The focus flag is cleared and the on/off state is set from the check role itself.
  box.state = (box.state & ~QStyle::State_HasFocus) |
              (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
  style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
}

bool CentredCheckDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
  if (!IsCheckCell(index)) return QStyledItemDelegate::editorEvent(event, model, option, index);
  bool toggle = false;
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // A release outside the cell rect, as after dragging away, does not toggle.
    toggle = mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
  } else if (event->type() == QEvent::MouseButtonDblClick) {
    return true;  // the release that follows toggles
  } else if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    toggle = key == Qt::Key_Space || key == Qt::Key_Select;
  }
  if (!toggle) return false;
  const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
  return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

}  // namespace kvui
