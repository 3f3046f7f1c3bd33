/*
 * Small helpers for editor windows: a regular-expression validator and a hex line edit built on
 * it, a menu lookup by caption, window centring, a progress-bar reset, and a close guard. The
 * guard holds back a window's close until its TaskRunner call has been cancelled and delivered,
 * then repeats the close through a callback.
 */
#include "ui/common/window_tools.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <algorithm>

#include "ui/common/message_sink.h"
#include "ui/common/task_runner.h"

namespace kvui {

CharacterFilter::CharacterFilter(const QString& allowed, bool upper, QObject* parent)
    : QValidator(parent), pattern_(QStringLiteral("^[%1]*$").arg(allowed)), upper_(upper) {}

QValidator::State CharacterFilter::validate(QString& input, int&) const {
  // One character outside the class rejects the whole edit, so the keystroke or paste is refused.
  if (!pattern_.match(input).hasMatch()) return Invalid;
  // Letters are upper-cased in place, and the result is accepted as it stands.
  if (upper_) input = input.toUpper();
  return Acceptable;
}

QLineEdit* NewHexEdit(const QString& text, int maxDigits, QWidget* parent) {
  auto* edit = new QLineEdit(text, parent);
  edit->setMaxLength(maxDigits);
  edit->setValidator(new CharacterFilter(QStringLiteral("0-9A-Fa-f"), true, edit));
  return edit;
}

QAction* FindMenuAction(const QMenuBar* menus, const QString& text) {
  // Every '&' is removed, so "Un&Pack" and "UnPack" compare equal. Only the top-level items and
  // their direct menu items are searched.
  auto caption = [](QString s) { return s.remove(QLatin1Char('&')); };
  const QString wanted = caption(text);
  for (QAction* top : menus->actions()) {
    if (caption(top->text()) == wanted) return top;
    if (top->menu()) {
      for (QAction* item : top->menu()->actions())
        if (caption(item->text()) == wanted) return item;
    }
  }
  return nullptr;
}

void CentreOnScreen(QWidget* window) {
  // Without a screen the window stays where it is.
  if (const QScreen* s = window->screen()) window->move(s->availableGeometry().center() - window->rect().center());
}

void ResetProgressBar(QProgressBar* bar) {
  // A 0..0 range would turn the bar into a busy indicator, so the maximum is kept at 1 or more.
  bar->setRange(0, std::max(bar->maximum(), 1));
  bar->setValue(0);
}

bool PutOffCloseWhileBusy(QWidget* window, TaskRunner* runner, std::function<void()> closeAgain) {
  if (!runner->isBusy()) return false;
  // A command already being stopped (its Cancel button, an earlier request) is not asked about again.
  if (!runner->isCancelling() && !AskQuestion(window, QString::fromLatin1(kStopCommandQuestion),
                                              QStringLiteral("The window closes once the command has stopped."))) {
    // The user answered No: the close is held back, and the command keeps running.
    return true;
  }
  runner->cancel();
  // closeAgain runs once, on the next finished(), which comes after the cancelled call's delivery.
  // The window is the connection's context, so the call is dropped if the window is gone by then.
  QObject::connect(runner, &TaskRunner::finished, window, std::move(closeAgain), Qt::SingleShotConnection);
  return true;
}

}  // namespace kvui
