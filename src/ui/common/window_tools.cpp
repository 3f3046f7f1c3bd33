#include "ui/common/window_tools.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <algorithm>

namespace kvui {

QAction* FindMenuAction(const QMenuBar* menuBar, const QString& caption) {
  auto text = [](const QAction* a) { return QString(a->text()).remove(QLatin1Char('&')); };
  for (QAction* top : menuBar->actions()) {
    if (text(top) == caption) return top;
    if (top->menu()) {
      for (QAction* item : top->menu()->actions())
        if (text(item) == caption) return item;
    }
  }
  return nullptr;
}

void ResetProgressBar(QProgressBar* bar) {
  bar->setRange(0, std::max(bar->maximum(), 1));
  bar->setValue(0);
}

}  // namespace kvui
