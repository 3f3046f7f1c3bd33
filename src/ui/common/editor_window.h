#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

#include "ui/common/file_dialogs.h"

class QAction;
class QLayout;
class QMenu;
class QMenuBar;
class QProgressBar;

namespace kv {
class Error;
}

namespace kvui {

class AppContext;
class StatusBar;
class TaskRunner;

// The frame every editor window of the program shares, so that each editor
// holds only its grids and commands: the menu bar, the footer (a status bar,
// or a progress bar with a Cancel button) and the TaskRunner that runs the
// commands on the worker, the way a command ends (status text, message,
// progress back to 0), centring, the caption with the file shown, and one
// close policy for every way of closing (the Exit item, Escape, the close
// box, Ok, the main window closing):
// - while a command runs, the user is asked whether to stop it; Yes stops it
//   and the window closes once it has ended, No keeps the window;
// - with unsaved changes (hasUnsavedChanges()), Save / Discard / Cancel:
//   Save runs the window's own save and closes only when it succeeded,
//   Discard closes and drops them, Cancel keeps the window as it is.
// The questions go through the message sink.
class EditorWindow : public QDialog {
  Q_OBJECT

 public:
  // What the bottom of the window holds.
  enum class Footer {
    StatusBar,          // the status bar: progress in its first panel, the status text in the second
    ProgressAndCancel,  // a progress bar and a Cancel button shown while a command runs
    None,               // nothing: the window runs no command on the worker
  };

  // `caption` is the window's own caption ("Strings.bin Editor (ver. 1.1)").
  EditorWindow(AppContext& context, const QString& caption, Footer footer, QWidget* parent = nullptr);
  ~EditorWindow() override;

  // The caption names the file the window shows: "<caption> - <file name>";
  // an empty path leaves the caption alone.
  void setShownFile(const QString& path);
  // Several files ("Rom.bin, Rom1.bin").
  void setShownFiles(const QStringList& paths);

  // Whether closing now would lose changes the user made (none by default).
  // Selections, such as check marks, are not changes.
  virtual bool hasUnsavedChanges() const { return false; }

  // The menu item (or top-level item) with this text, mnemonic marks left out.
  QAction* menuAction(const QString& text) const;
  TaskRunner* runner() const { return runner_; }
  // The status bar, or nullptr in a window without one.
  StatusBar* statusPanel() const { return status_; }
  QProgressBar* progressBar() const { return progress_; }
  QString statusText() const;

 public slots:
  // Every way of closing ends here; the close policy above decides.
  void done(int result) final;

 protected:
  // Building: a menu of the menu bar, an item of it, a top-level item that
  // closes the window; then the window's content, beneath the menu bar and
  // above the footer. A content of fixed size makes the window fixed too.
  QMenu* addMenu(const QString& title);
  template <typename Window>
  QAction* addItem(QMenu* menu, const QString& text, void (Window::*command)()) {
    QAction* action = addMenuAction(menu, text);
    connect(action, &QAction::triggered, static_cast<Window*>(this), command);
    return action;
  }
  QAction* addExitItem(const QString& text);
  QMenuBar* menuBar() const { return menuBar_; }
  enum class Size { Free, Fixed };
  void setContent(QLayout* content, Size size = Size::Free);

  // The end of a command: the status text (when given), an information
  // message, the progress bar back to 0.
  void finishCommand(const std::optional<QString>& status, const QString& message);
  // A command that failed: the progress bar back to 0, the status text (when
  // given) and the error as a warning. A cancelled command was asked for:
  // the status says so and no message is shown.
  void failCommand(const kv::Error& error, const std::optional<QString>& status = {});
  void setStatus(const QString& text);
  void resetProgress();
  // Asks the program's file dialogs for a file or a folder, starting in
  // `folder`; an empty text when the user cancels.
  QString askFor(FileDialogRequest::Kind kind, const QString& folder, const QString& filter = {},
                 const QString& title = {});

  // Runs `next` once the user's work is safe: at once when the window
  // holds no unsaved changes, else after the Save / Discard / Cancel
  // question: Save runs the window's own save and goes on only when it
  // succeeded (on the worker: once it has ended), Discard goes on, Cancel
  // stops. Commands that replace what the window shows (closing, a new Open)
  // go through here.
  void afterUnsavedChanges(std::function<void()> next);

  // Hooks. shown(): the window came up (not restored from the task bar),
  // centred on its screen. hidden(): it went away (closed, not minimised).
  virtual void shown() {}
  virtual void hidden() {}
  // The question asked on close with unsaved changes, and the window's own
  // save, which may run on the worker; it succeeded when
  // hasUnsavedChanges() is false once it has ended.
  virtual QString unsavedQuestion() const;
  virtual void saveChanges() {}

  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

  AppContext& context_;

 private:
  QAction* addMenuAction(QMenu* menu, const QString& text);
  QMenuBar* menus();

  QString caption_;
  QMenuBar* menuBar_ = nullptr;
  StatusBar* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QWidget* cancel_ = nullptr;
  TaskRunner* runner_ = nullptr;
};

}  // namespace kvui
