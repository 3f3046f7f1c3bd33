#pragma once

#include <QRegularExpression>
#include <QString>
#include <QValidator>
#include <functional>

class QAction;
class QLineEdit;
class QMenuBar;
class QProgressBar;
class QWidget;

namespace kvui {

// Lets through only the characters of `allowed` (a regular-expression
// character class such as "0-9A-Fa-f"), and shows letters in upper case
// when `upper` is set: every other key is dropped.
class CharacterFilter : public QValidator {
 public:
  CharacterFilter(const QString& allowed, bool upper, QObject* parent);
  State validate(QString& input, int& pos) const override;

 private:
  QRegularExpression pattern_;
  bool upper_;
};

// A line edit for hexadecimal digits: 0-9, A-F, a-f shown in upper case,
// at most `maxDigits` of them, starting with `text`.
QLineEdit* NewHexEdit(const QString& text, int maxDigits, QWidget* parent);

// The menu item (or top-level item) of `menus` whose text is `text`, the
// mnemonic marks ("&") of both left out.
QAction* FindMenuAction(const QMenuBar* menus, const QString& text);

// Puts a progress bar back to 0 without turning it into a busy indicator.
void ResetProgressBar(QProgressBar* bar);

// Moves a window to the middle of the screen it is on.
void CentreOnScreen(QWidget* window);

class TaskRunner;
// The question a close request asks while a command runs.
inline constexpr const char* kStopCommandQuestion = "A command is still running. Stop it ?";

// Holds a close request of `window` while `runner` works: asks whether to
// stop the command; Yes cancels it and calls `closeAgain` once it has ended
// (the window then closes as if asked anew), No keeps the window as it is.
// A request while a cancel is under way waits for it without asking.
// Returns false when nothing runs: the close may go on.
bool PutOffCloseWhileBusy(QWidget* window, TaskRunner* runner, std::function<void()> closeAgain);

}  // namespace kvui
