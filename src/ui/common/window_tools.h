#pragma once

#include <QString>

class QAction;
class QMenuBar;
class QProgressBar;

namespace kvui {

// The item of a window's menu bar whose caption, with the mnemonic marks
// ("&") left out, is `caption`: a top-level item or one of its menu's items.
// Null when there is none.
QAction* FindMenuAction(const QMenuBar* menuBar, const QString& caption);

// Puts a progress bar back to rest after a command: value 0 with a range
// that is not 0..0 (which would keep it running as a busy indicator).
void ResetProgressBar(QProgressBar* bar);

}  // namespace kvui
