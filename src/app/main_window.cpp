/*
 * Builds the main window and runs each of its commands. Firmware and gzip commands first return
 * when runner_ is busy, then ask for a file through the shared open-file dialog, whose folder and
 * filter persist in dialogFolder_ and dialogFilter_. They then hand runner_ a worker lambda that
 * takes a kv::Progress, a success callback and sometimes an error callback; the callbacks update
 * the grid, the status text, the caption and the recent list. Options, the calculator and editor
 * windows are recorded in plugged_ and opened modally by openPlugged with the main window hidden.
 * plugged_ also decides what tray clicks and closing do, and closed() is emitted only once
 * closeEvent really lets the window go.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include "app/about_box.h"
#include "app/app_icon.h"
#include "app/calculator_window.h"
#include "app/options_dialog.h"
#include "app/section_grid.h"
#include "app/user_guide.h"
#include "app/verify_dialog.h"
#include "core/common/compression.h"
#include "core/common/error.h"
#include "core/common/file_io.h"
#include "core/common/recent_images.h"
#include "core/firmware/compile.h"
#include "core/firmware/extract.h"
#include "core/firmware/image.h"
#include "core/firmware/section_info.h"
#include "compare/verify_contents.h"
#include "ui/common/app_context.h"
#include "ui/common/message_sink.h"
#include "ui/common/status_bar.h"
#include "ui/common/task_runner.h"
#include "ui/common/window_tools.h"

namespace kvapp {

using kvui::MessageIcon;
using kvui::ShowError;
using kvui::ShowMessage;
using kvui::ToPath;
using kvui::ToQString;

namespace {

// Height of the client area alone; the constructor adds the menu bar's own height to it before
// resizing.
constexpr int kClientHeight = 388;  // at start
// 255 / 15 = 17 ticks of 50 ms, so the window is fully opaque about 850 ms after it first shows.
constexpr int kFadeStep = 15;  // of 255, every 50 ms

}  // namespace

MainWindow::MainWindow(kvui::AppContext& context, QWidget* parent) : QMainWindow(parent), context_(context) {
  // Kept apart so rememberImage and forgetImage can rebuild the caption from it.
  titleBase_ = QStringLiteral("KV") + QString::fromStdString(kv::GetVersionText());
  setWindowTitle(titleBase_);
  setAcceptDrops(true);
  setWindowIcon(AppIcon());
  // The stays-on-top hint set here is cleared and restored by openAbout around the About box.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  setFont(font);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(4, 2, 4, 0);
  layout->setSpacing(2);
  auto* group = new QGroupBox(QStringLiteral(" Sections FW info "), central);
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->setContentsMargins(6, 6, 6, 6);
  grid_ = new SectionGrid(group);
  groupLayout->addWidget(grid_);
  // Stretch factor 1 gives all extra height to the grid's group; the status bar keeps its own
  // height.
  layout->addWidget(group, 1);
  status_ = new kvui::StatusBar(central);
  layout->addWidget(status_);
  setCentralWidget(central);

  // Created after the status bar because it drives that bar's progress widget.
  runner_ = new kvui::TaskRunner(status_->progressBar(), this);
  buildMenus();
  runner_->addBlockedWidget(menuBar());
  // Resizable and maximisable; the grid grows with the window and asks for
  // the width of eight sections.
  resize(sizeHint().width(), kClientHeight + menuBar()->sizeHint().height());

  // The other windows of this part of the program, created once and kept.
  options_ = new OptionsDialog(context_, this);
  calculator_ = new CalculatorWindow(context_, this);
  about_ = new AboutBox(this);
  verify_ = new VerifyDialog(this);
  // TrayClick::Close means a tray click closes these dialogs before bringing the main window
  // forward; the About box and Verify window are not in plugged_, so neither trayClicked nor
  // closeEvent touches them.
  plugged_.append({options_, nullptr, TrayClick::Close});
  plugged_.append({calculator_, nullptr, TrayClick::Close});

  // Without a notification area tray_ stays null, and openHelp then leaves the main window
  // visible.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_ = new QSystemTrayIcon(AppIcon(), this);
    tray_->setToolTip(QStringLiteral("Kestrova"));
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      // Only a single or double click acts; the context-menu and middle-click reasons are ignored.
      if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) trayClicked();
    });
    tray_->show();
  }

  // A null primary screen leaves the window wherever the platform puts it.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }

  // Fade in: from fully transparent, 15/255 more every 50 ms.
  setStatusText(QString());
  // Starts invisible with opacity_ at 0; the timer below raises both together.
  setWindowOpacity(0.0);
  fadeIn_ = new QTimer(this);
  fadeIn_->setInterval(50);
  connect(fadeIn_, &QTimer::timeout, this, [this] {
    // The clamp keeps the value within 255 even if the step did not divide it evenly.
    opacity_ = std::min(255, opacity_ + kFadeStep);
    setWindowOpacity(opacity_ / 255.0);
    // closeEvent also stops this timer when a fade-out begins, so the two never fight over the
    // opacity.
    if (opacity_ >= 255) fadeIn_->stop();
  });
  fadeIn_->start();
}

// A command still running is cancelled and waited for by the runner, a
// child of this window; its result is never delivered.
MainWindow::~MainWindow() = default;

// The lookup key drops every '&': "&Fw Info" becomes "Fw Info" and "E&xit" becomes "Exit". A null
// slot leaves the item unconnected so the caller can wire it, as Exit and the editor items are. A
// second item with the same caption replaces the first in actions_.
QAction* MainWindow::addItem(QMenu* menu, const QString& text, void (MainWindow::*slot)()) {
  // `text` carries the item's mnemonic ("&Extract"); the item is known by its
  // caption without it.
  QAction* action = menu->addAction(text);
  if (slot) connect(action, &QAction::triggered, this, slot);
  actions_.insert(QString(text).remove(QLatin1Char('&')), action);
  return action;
}

// Menu keys keep their blanks and lose only the '&', so "  &Firmware " is stored as "  Firmware ",
// the exact string refreshRecentImages looks up.
void MainWindow::buildMenus() {
  QFont menuFont = font();
  menuFont.setPointSize(8);
  menuFont.setBold(true);
  menuBar()->setFont(menuFont);

  auto addMenu = [this, &menuFont](const QString& caption) {
    QMenu* m = menuBar()->addMenu(caption);
    m->setFont(menuFont);
    menus_.insert(QString(caption).remove(QLatin1Char('&')), m);
    return m;
  };

  QMenu* firmware = addMenu(QStringLiteral("  &Firmware "));
  addItem(firmware, QStringLiteral("&Fw Info"), &MainWindow::fwInfo)->setShortcut(QKeySequence::Open);
  addItem(firmware, QStringLiteral("&Extract"), &MainWindow::extract);
  addItem(firmware, QStringLiteral("&Compile"), &MainWindow::compile);
  addItem(firmware, QStringLiteral("&Verify"), &MainWindow::verify);
  // The last images shown, filled in each time the menu opens.
  recentSeparator_ = firmware->addSeparator();
  exitSeparator_ = firmware->addSeparator();
  QAction* exit = addItem(firmware, QStringLiteral("E&xit"), nullptr);
  exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(exit, &QAction::triggered, this, &QWidget::close);
  // Refreshed on each opening so the menu reflects kv.ini as it is then; the call below fills
  // recent_ before the menu is ever opened.
  connect(firmware, &QMenu::aboutToShow, this, &MainWindow::refreshRecentImages);
  refreshRecentImages();

  // The editors' items follow the menu's own: visible, but disabled until
  // their windows are plugged in.
  auto addEditorItems = [this](QMenu* menu, EditorMenu which) {
    // setEditorWindow later finds these items by entry.caption(), so that caption must equal
    // e.item with its '&' removed, or the lookup returns null.
    for (const EditorEntry& e : EditorEntries())
      if (e.menu == which) addItem(menu, QString::fromLatin1(e.item), nullptr)->setEnabled(false);
  };
  QMenu* editor = addMenu(QStringLiteral(" &Editor "));
  addEditorItems(editor, EditorMenu::Editor);

  QMenu* tools = addMenu(QStringLiteral(" &Tools  "));
  addItem(tools, QStringLiteral("&Decompress"), &MainWindow::decompress);
  addItem(tools, QStringLiteral("&Compress"), &MainWindow::compress);
  addItem(tools, QStringLiteral("Calc C&rc32"), &MainWindow::openCalculator);
  addEditorItems(tools, EditorMenu::Tools);

  QMenu* settings = addMenu(QStringLiteral(" &Settings "));
  addItem(settings, QStringLiteral("&Options"), &MainWindow::openOptions);
  addEditorItems(settings, EditorMenu::Settings);

  QMenu* help = addMenu(QStringLiteral(" &Help"));
  addItem(help, QStringLiteral("&About"), &MainWindow::openAbout);
  addItem(help, QStringLiteral("KV &Help"), &MainWindow::openHelp)->setShortcut(QKeySequence::HelpContents);
}

// Earlier items are removed and released through deleteLater, after the current event returns, and
// then rebuilt from kv.ini.
void MainWindow::refreshRecentImages() {
  QMenu* firmware = menu(QStringLiteral("  Firmware "));
  for (QAction* a : std::as_const(recent_)) {
    firmware->removeAction(a);
    a->deleteLater();
  }
  recent_.clear();
  const std::vector<std::string> images = kv::ReadRecentImages(context_.ini());
  for (size_t i = 0; i < images.size(); ++i) {
    const QString path = QString::fromStdString(images[i]);
    const QString shown = QDir::toNativeSeparators(path);
    // The number becomes the mnemonic, e.g. the third image reads "&3 …" and is chosen with 3.
    // Long paths are cut in the middle to 480 pixels, and the full path goes into the tooltip.
    auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(
                                   firmware->fontMetrics().elidedText(shown, Qt::ElideMiddle, 480)),
                               firmware);
    action->setToolTip(shown);
    action->setData(path);
    // The path is captured by value, so the lambda still holds it after this action is replaced on
    // the next refresh.
    connect(action, &QAction::triggered, this, [this, path] { showImageInfo(path); });
    // Inserting each before exitSeparator_ in turn keeps the list's order, so images[0] sits just
    // below recentSeparator_.
    firmware->insertAction(exitSeparator_, action);
    recent_.append(action);
  }
  recentSeparator_->setVisible(!recent_.isEmpty());
}

void MainWindow::rememberImage(const QString& file) {
  // Stored as an absolute path because Extract and Verify later start their dialog on it.
  shownImage_ = QFileInfo(file).absoluteFilePath();
  setWindowTitle(titleBase_ + QStringLiteral(" - ") + QFileInfo(file).fileName());
  kv::IniFile ini = context_.ini();
  try {
    // Adding to the list writes kv.ini and can throw kv::Error.
    kv::AddRecentImage(ini, shownImage_.toStdString());
  } catch (const kv::Error&) {
    // A settings file that cannot be written only loses the list.
  }
}

void MainWindow::forgetImage() {
  shownImage_.clear();
  setWindowTitle(titleBase_);
}

// entry must be one whose item buildMenus created, since a null action is not checked here. A null
// window is still appended, but its item stays disabled.
void MainWindow::setEditorWindow(const EditorEntry& entry, QDialog* window) {
  QAction* action = actions_.value(entry.caption());
  plugged_.append({window, &entry, entry.tray});
  action->setEnabled(window != nullptr);
  // The lambda keeps a copy of the entry just appended, not a reference into plugged_, so later
  // appends cannot invalidate it; the QPointer inside turns null if the dialog is destroyed, and
  // openPlugged then does nothing.
  connect(action, &QAction::triggered, this, [this, plugged = plugged_.back()] { openPlugged(plugged); });
}

QAction* MainWindow::menuAction(const QString& item) const { return actions_.value(item); }

QMenu* MainWindow::menu(const QString& caption) const { return menus_.value(caption); }

QString MainWindow::statusText() const { return status_->statusText(); }

void MainWindow::setStatusText(const QString& text) { status_->setStatusText(text); }

void MainWindow::resetProgress() { status_->progressBar()->setValue(0); }

// Callers treat an empty result as a cancelled dialog.
QString MainWindow::askOpenFile(const QString& start) {
  kvui::FileDialogRequest request;
  request.kind = kvui::FileDialogRequest::Kind::Open;
  request.folder = start;
  request.filter = dialogFilter_;
  return context_.fileDialogs().ask(this, request);
}

void MainWindow::fwInfo() {
  if (runner_->isBusy()) return;
  const QString file = askOpenFile(dialogFolder_);
  if (!file.isEmpty()) showImageInfo(file);
}

void MainWindow::showImageInfo(const QString& file) {
  // Checked again here because drops and recent-image items reach this without going through
  // fwInfo.
  if (runner_->isBusy()) return;
  runner_->run<kv::FirmwareInfo>(
      [path = ToPath(file)](kv::Progress& progress) { return kv::ReadFirmwareInfo(path, progress); },
      [this, file](kv::FirmwareInfo& info) {
        grid_->showSections(info.columns);
        setStatusText(QString::fromStdString(info.statusText()));
        rememberImage(file);
      },
      [this](const kv::Error& e) {
        ShowError(this, e);
        // A recognised image that is too short or damaged: nothing was found,
        // and the grid no longer shows the image before it.
        if (e.kind() == kv::ErrorKind::Damaged) {
          grid_->clearImage();
          forgetImage();
          // The status text of an empty FirmwareInfo stands for "nothing found".
          setStatusText(QString::fromStdString(kv::FirmwareInfo{}.statusText()));
        }
      });
}

void MainWindow::extract() {
  if (runner_->isBusy()) return;
  // The dialog starts at the image shown, ready to be taken.
  const QString file = askOpenFile(shownImage_.isEmpty() ? dialogFolder_ : shownImage_);
  if (file.isEmpty()) return;
  // Settings are read here on the UI thread and copied into the worker, so changing Options during
  // the run does not affect it.
  const kv::PathSettings paths = context_.paths();
  struct Result {
    kv::FirmwareInfo info;  // its type is set once the grid has been read
    kv::ExtractResult extracted;
  };
  // Shared because the worker writes it and whichever callback runs reads it afterwards;
  // ExtractImage fills info through the pointer before a later write may throw.
  auto result = std::make_shared<Result>();
  runner_->run(
      [path = ToPath(file), folder = kv::PathFromUtf8(paths.sections), decompress = paths.decompress,
       ini = context_.ini(), result](kv::Progress& progress) mutable {
        result->extracted = kv::ExtractImage(path, folder, decompress, ini, progress, &result->info);
      },
      [this, result, file] {
        grid_->showSections(result->info.columns);
        rememberImage(file);
        setStatusText(QString::fromStdString(result->extracted.statusText()));
        ShowMessage(this, MessageIcon::Information, QStringLiteral("Firmware unpacked !"));
        // The progress bar goes back to 0 after Extract, whether it succeeds or fails.
        resetProgress();
      },
      [this, result, file](const kv::Error& e) {
        // The grid is read before the files are written; it shows even when writing fails.
        if (result->info.type != kv::TFirmwareType::Unsupported) {
          grid_->showSections(result->info.columns);
          rememberImage(file);
        }
        setStatusText(QString::fromStdString(e.message()));
        ShowError(this, e);
        resetProgress();
      });
}

void MainWindow::compile() { runCompile(false); }

void MainWindow::runCompile(bool includeUnlisted) {
  if (runner_->isBusy()) return;
  const kv::PathSettings paths = context_.paths();
  // The output is always FW.mod in the application folder and is overwritten by each compile;
  // Verify then offers that file first.
  const std::filesystem::path output = context_.folders().appDir / "FW.mod";
  runner_->run<kv::CompileResult>(
      [folder = kv::PathFromUtf8(paths.sections), output, includeUnlisted](kv::Progress& progress) {
        // includeUnlisted is passed as the options, so a retry differs from the first run only in
        // that flag.
        return kv::CompileFirmware(folder, output, progress, {includeUnlisted});
      },
      [this](kv::CompileResult& r) {
        setStatusText(QString::fromStdString(r.statusText()));
        ShowMessage(this, MessageIcon::Information, QStringLiteral("Firmware compiled !"));
        resetProgress();
      },
      [this](const kv::Error& e) {
        setStatusText(QString::fromStdString(e.message()));
        resetProgress();
        // Errors other than Unlisted are simply shown. For Unlisted, its message and detail become
        // a question, and a Yes starts the compile again with the unlisted files included.
        if (e.kind() != kv::ErrorKind::Unlisted) {
          ShowError(this, e);
          return;
        }
        // Section files of another image: compiled in only when the user says so.
        const QString question = QStringLiteral("\nCompile them into the image as well?");
        if (kvui::AskQuestion(this, QString::fromStdString(e.message()), QString::fromStdString(e.detail()) + question))
          runCompile(true);
      });
}

void MainWindow::verify() {
  if (runner_->isBusy()) return;
  // The image to flash is most often the FW.mod just compiled.
  const QString compiled = QDir(context_.appDir()).filePath(QStringLiteral("FW.mod"));
  // Falls back to dialogFolder_, which is empty until Decompress has run, when no FW.mod exists
  // yet.
  const QString file = askOpenFile(QFileInfo::exists(compiled) ? compiled : dialogFolder_);
  if (file.isEmpty()) return;
  QString original;
  if (kvui::AskQuestion(this, QStringLiteral("Compare with the original image ?"),
                        QStringLiteral("Also checks that the layout is the same and that no section is missing, "
                                       "added or larger than in the image it was made from."))) {
    original = askOpenFile(shownImage_.isEmpty() ? dialogFolder_ : shownImage_);
    // Cancelling the second dialog drops the whole verification, not only the comparison.
    if (original.isEmpty()) return;
  }
  runner_->run<kv::VerifyReport>(
      [path = ToPath(file), against = original.isEmpty() ? std::optional<std::filesystem::path>()
                                                          : std::optional<std::filesystem::path>(ToPath(original))](
          kv::Progress& progress) { return kv::VerifyFirmwareImage(path, against, progress); },
      [this, file, original](kv::VerifyReport& report) {
        setStatusText(QString::fromStdString(report.statusText()));
        resetProgress();
        // The report window opens only on success; a failure shows just the error.
        verify_->showReport(report, file, original);
      },
      [this](const kv::Error& e) {
        setStatusText(QString::fromStdString(e.message()));
        resetProgress();
        ShowError(this, e);
      });
}

void MainWindow::decompress() {
  if (runner_->isBusy()) return;
  // From now on the shared dialog offers section files from the sections folder.
  dialogFolder_ = context_.sectionsFolder();
  dialogFilter_ = QStringLiteral("Section files (*.bin)");
  const QString file = askOpenFile(dialogFolder_);
  if (file.isEmpty()) return;
  // No error callback is given here, so failures go through whatever handling the runner does by
  // default, and the progress bar is not reset.
  runner_->run<kv::DecompressResult>(
      [path = ToPath(file), ini = context_.ini()](kv::Progress& progress) mutable {
        return kv::DecompressSectionFile(path, ini, progress);
      },
      [this](kv::DecompressResult& r) {
        setStatusText(QString::fromStdString(r.statusText()));
        ShowMessage(this, MessageIcon::Information, QStringLiteral("Section unpacked !"));
      });
}

void MainWindow::compress() {
  if (runner_->isBusy()) return;
  // Starts in dialogFolder_ and uses dialogFilter_, both left as Decompress set them, or empty
  // before any Decompress.
  const QString file = askOpenFile(dialogFolder_);
  if (file.isEmpty()) return;
  runner_->run<kv::CompressResult>(
      [path = ToPath(file), ini = context_.ini()](kv::Progress& progress) mutable {
        return kv::CompressToSection(path, ini, progress);
      },
      [this](kv::CompressResult& r) {
        setStatusText(QString::fromStdString(r.statusText()));
        ShowMessage(this, MessageIcon::Information, QStringLiteral("File is packed !"));
      });
}

// exec blocks in a nested event loop, so the main window stays hidden until the dialog closes;
// bringToFront raises that dialog meanwhile.
void MainWindow::openModal(QDialog* window) {
  hide();
  window->exec();
  show();
}

void MainWindow::openPlugged(const Plugged& plugged) {
  if (runner_->isBusy() || !plugged.window) return;
  // An editor's refusal callback can veto opening: a non-empty text is shown as a warning and the
  // window stays closed.
  if (plugged.editor && plugged.editor->refusal) {
    const QString refusal = plugged.editor->refusal(context_);
    if (!refusal.isEmpty()) {
      ShowMessage(this, MessageIcon::Warning, refusal);
      return;
    }
  }
  openModal(plugged.window);
}

// Passes a temporary Plugged with no editor, so no refusal check applies.
void MainWindow::openCalculator() { openPlugged({calculator_, nullptr, TrayClick::Close}); }

void MainWindow::openOptions() { openPlugged({options_, nullptr, TrayClick::Close}); }

void MainWindow::openAbout() {
  // The box must be able to come above the main window.
  setWindowFlag(Qt::WindowStaysOnTopHint, false);
  show();
  about_->exec();
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  show();
}

void MainWindow::openHelp() {
  const QString name = QStringLiteral("Help.pdf");
  // A guide in the working or application folder is used as it stands; otherwise the built-in
  // guide is written into the application folder first.
  QString path = kvui::FindInWorkingOrFolder(name, context_.appDir());
  const bool found = !path.isEmpty();
  if (!found) {
    path = QDir(context_.appDir()).filePath(name);
    QString reason;
    if (!WriteUserGuide(path, &reason)) {
      // Reached only when the guide could not be written; reason carries the cause.
      ShowMessage(this, MessageIcon::Warning, QStringLiteral("File \"Help.pdf\" is not found !"), reason);
      return;
    }
  }
  path = QFileInfo(path).absoluteFilePath();
  if (context_.openDocument(path)) {
    // The notification icon brings the window back; without one it stays.
    if (tray_) hide();
    return;
  }
  // The guide is there; only the desktop has no program for PDF files.
  ShowMessage(this, MessageIcon::Warning, QStringLiteral("No viewer could be started for Help.pdf !"),
              (found ? QStringLiteral("The user guide is %1") : QStringLiteral("The user guide was written to %1"))
                  .arg(QDir::toNativeSeparators(path)));
}

void MainWindow::trayClicked() {
  // Any visible window whose policy is Ignore makes the click do nothing at all. Otherwise each
  // visible window with policy Close is closed, and then the main window comes forward.
  for (const Plugged& p : std::as_const(plugged_))
    if (p.window && p.window->isVisible() && p.tray == TrayClick::Ignore) return;
  for (const Plugged& p : std::as_const(plugged_))
    if (p.window && p.window->isVisible() && p.tray == TrayClick::Close) p.window->close();
  bringToFront();
}

void MainWindow::bringToFront() {
  // With a modal window open the main window is hidden on purpose: that
  // window is the one to bring forward.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) {
    modal->raise();
    modal->activateWindow();
    return;
  }
  showNormal();
  raise();
  activateWindow();
}

namespace {

// The one local file a drag carries, or an empty string.
QString DraggedFile(const QMimeData* data) {
  // Exactly one URL is accepted: dropping two files, a folder or a remote link yields an empty
  // string.
  if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
  const QUrl url = data->urls().first();
  return url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile() ? url.toLocalFile() : QString();
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Leaving the event unaccepted while busy shows the drop as not allowed.
  if (!runner_->isBusy() && !DraggedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QString file = DraggedFile(event->mimeData());
  // Checked again because a command may have started between entering and dropping.
  if (file.isEmpty() || runner_->isBusy()) return;
  event->acceptProposedAction();
  showImageInfo(file);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // An open window closes first, by its own close policy; one that stays
  // open keeps the program running.
  for (const Plugged& p : std::as_const(plugged_)) {
    // A plugged window that refuses to close keeps the main window, and so the program, open.
    if (p.window && p.window->isVisible() && !p.window->close()) {
      event->ignore();
      return;
    }
  }
  // Closing in the middle of a command would cut its output short: the
  // user is asked to stop it, and the window closes once it has ended.
  if (kvui::PutOffCloseWhileBusy(this, runner_, [this] { close(); })) {
    event->ignore();
    return;
  }
  // Further close requests during the fade-out are ignored; the animation's end closes the window.
  if (fadingOut_) {
    event->ignore();
    return;
  }
  // A zero duration or a hidden window skips the fade. Otherwise the first request is ignored and
  // opacity runs from its current value to 0 over fadeOutMs_, which is 1500 ms by default.
  if (!fadedOut_ && fadeOutMs_ > 0 && isVisible()) {
    event->ignore();
    fadingOut_ = true;
    fadeIn_->stop();
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(fadeOutMs_);
    fade->setStartValue(windowOpacity());
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, [this] {
      // The fade is over: this close goes through and ends the program.
      fadingOut_ = false;
      fadedOut_ = true;
      close();
    });
    // The animation deletes itself when it stops.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    return;
  }
  // Set here as well, so any later close goes straight through without another fade.
  fadedOut_ = true;
  // Hidden explicitly so the notification icon does not linger until the process ends.
  if (tray_) tray_->hide();
  QMainWindow::closeEvent(event);
  // Emitted only once the close goes through, never for an ignored request.
  emit closed();
}

}  // namespace kvapp
