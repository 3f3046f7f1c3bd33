/*
 * Looks an action up by caption, with ampersands removed, across the top-level items and one level
 * of their menus; the first match in that order is returned.
 */
#include "ui/common/menu_tools.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace kvui {

QAction* FindMenuAction(const QMenuBar* bar, const QString& text) {
  auto caption = [](const QAction* a) { return QString(a->text()).remove(QLatin1Char('&')); };
  for (QAction* top : bar->actions()) {
    if (caption(top) == text) return top;
    if (top->menu()) {
      for (QAction* item : top->menu()->actions())
        if (caption(item) == text) return item;
    }
  }
  return nullptr;
}

}  // namespace kvui
