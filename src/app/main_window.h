#pragma once

#include <QDialog>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include "app/editor_windows.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace kvui {
class AppContext;
class StatusBar;
class TaskRunner;
}  // namespace kvui

namespace kvapp {

class SectionGrid;
class OptionsDialog;
class CalculatorWindow;
class AboutBox;
class VerifyDialog;

// The main window: menus, the section info grid, the status bar with its
// progress bar, the notification-area icon, and every command. Firmware and
// gzip commands run on the task runner's worker; their results come back
// into the grid, the status text and the message sink. Other windows open
// modally with the main window hidden until they close.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Creates the Options dialog (which reads or creates kv.ini), the
  // calculator and the About box, in that order.
  explicit MainWindow(kvui::AppContext& context, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Plugs a window into the menu item of an editor (one of
  // EditorEntries()): enables the item, which from then on checks the
  // entry's precondition and opens `window` modally with the main window
  // hidden. The window is not owned.
  void setEditorWindow(const EditorEntry& entry, QDialog* window);

  // The menu item named `item` (its text without the menu caption).
  QAction* menuAction(const QString& item) const;
  // The menu with the caption `caption`, blanks included ("  Firmware ").
  QMenu* menu(const QString& caption) const;

  SectionGrid* grid() const { return grid_; }
  kvui::StatusBar* statusPanel() const { return status_; }
  kvui::TaskRunner* runner() const { return runner_; }
  OptionsDialog* options() const { return options_; }
  CalculatorWindow* calculator() const { return calculator_; }
  AboutBox* aboutBox() const { return about_; }
  VerifyDialog* verifyDialog() const { return verify_; }
  QSystemTrayIcon* trayIcon() const { return tray_; }

  // The text of the status bar's second panel.
  QString statusText() const;
  void setStatusText(const QString& text);

  // The state of the open-file dialog shared by Fw Info, Extract,
  // Decompress and Compress; Decompress sets both and they stay.
  QString dialogFolder() const { return dialogFolder_; }
  QString dialogFilter() const { return dialogFilter_; }

  // The image the grid shows (full path; empty when none).
  QString shownImage() const { return shownImage_; }
  // The items of the last images shown in the Firmware menu, newest first.
  const QList<QAction*>& recentImageActions() const { return recent_; }

  // Milliseconds of the fade-out on close (0 closes at once).
  void setFadeOutDuration(int ms) { fadeOutMs_ = ms; }

 public slots:
  void fwInfo();
  // Fw Info on a file chosen without the dialog (a dropped file, a recent image).
  void showImageInfo(const QString& file);
  // Reads the recent images from kv.ini into the Firmware menu.
  void refreshRecentImages();
  void extract();
  void compile();
  // Asks for an image (and, when the user wants the comparison, the
  // original it was made from), verifies it on the worker and shows the
  // report in the Verify window.
  void verify();
  void decompress();
  void compress();
  void openCalculator();
  void openOptions();
  void openAbout();
  void openHelp();
  // A click on the notification-area icon.
  void trayClicked();
  // Shows the window in its normal state and brings it to the front; while
  // a modal window is open, brings that one forward instead.
  void bringToFront();

 signals:
  // The window has closed (after its fade-out): the program ends.
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // A single image file dropped onto the window runs Fw Info on it.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // A window that opens modally from a menu item; `editor` is null for
  // Options and the calculator.
  struct Plugged {
    QPointer<QDialog> window;
    const EditorEntry* editor = nullptr;
    TrayClick tray = TrayClick::Ignore;
  };

  void buildMenus();
  QAction* addItem(QMenu* menu, const QString& item, void (MainWindow::*slot)());
  // The shared open-file dialog, starting at `start` (a folder or a file to pre-select).
  QString askOpenFile(const QString& start);
  // The grid shows `file` now: its name goes into the caption and the recent list.
  void rememberImage(const QString& file);
  void forgetImage();
  void openModal(QDialog* window);
  void openPlugged(const Plugged& plugged);
  void resetProgress();
  // Compile; a refusal for section files that Hdr.bin does not list asks
  // whether to compile them in, and runs again with them when the answer is Yes.
  void runCompile(bool includeUnlisted);

  kvui::AppContext& context_;
  SectionGrid* grid_ = nullptr;
  kvui::StatusBar* status_ = nullptr;
  kvui::TaskRunner* runner_ = nullptr;
  OptionsDialog* options_ = nullptr;
  CalculatorWindow* calculator_ = nullptr;
  AboutBox* about_ = nullptr;
  VerifyDialog* verify_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  QTimer* fadeIn_ = nullptr;
  int opacity_ = 0;  // of 255
  int fadeOutMs_ = 1500;
  bool fadingOut_ = false;
  bool fadedOut_ = false;

  QHash<QString, QAction*> actions_;
  QHash<QString, QMenu*> menus_;
  QList<Plugged> plugged_;
  QString dialogFolder_;
  QString dialogFilter_;
  QString titleBase_;
  QString shownImage_;
  QAction* recentSeparator_ = nullptr;
  QAction* exitSeparator_ = nullptr;
  QList<QAction*> recent_;
};

}  // namespace kvapp
