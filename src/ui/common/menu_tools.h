#pragma once

#include <QString>

class QAction;
class QMenuBar;

namespace kvui {

// The item of a window's menu bar with this caption, a top-level item or one
// of a menu's items; captions compare without their mnemonic marks ("&").
// nullptr when there is none.
QAction* FindMenuAction(const QMenuBar* bar, const QString& text);

}  // namespace kvui
