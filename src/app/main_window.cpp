#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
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
#include "core/common/compression.h"
#include "core/common/error.h"
#include "core/common/file_io.h"
#include "core/firmware/compile.h"
#include "core/firmware/extract.h"
#include "core/firmware/image.h"
#include "core/firmware/section_info.h"
#include "ui/common/app_context.h"
#include "ui/common/message_sink.h"
#include "ui/common/status_bar.h"
#include "ui/common/task_runner.h"

namespace kvapp {

using kvui::MessageIcon;
using kvui::ShowError;
using kvui::ShowMessage;
using kvui::ToPath;
using kvui::ToQString;

namespace {

constexpr int kClientWidth = 628;
constexpr int kClientHeight = 388;
constexpr int kFadeStep = 15;  // of 255, every 50 ms

const char* const kPluggableItems[] = {"Rom.bin",     "Strings.bin", "Fonts.bin", "Bitmaps.bin",
                                       "Search Palettes", "Light Meter", "Bitrate",   "Color"};

}  // namespace

MainWindow::MainWindow(kvui::AppContext& context, QWidget* parent) : QMainWindow(parent), context_(context) {
  setWindowTitle(QStringLiteral("KV") + QString::fromStdString(kv::GetVersionText()));
  setWindowIcon(AppIcon());
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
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
  layout->addWidget(group, 1);
  status_ = new kvui::StatusBar(central);
  layout->addWidget(status_);
  central->setFixedSize(kClientWidth, kClientHeight);
  setCentralWidget(central);

  runner_ = new kvui::TaskRunner(status_->progressBar(), this);
  buildMenus();
  runner_->addBlockedWidget(menuBar());
  setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());

  // The other windows of this part of the program, created once and kept.
  options_ = new OptionsDialog(context_, this);
  calculator_ = new CalculatorWindow(context_, this);
  about_ = new AboutBox(this);
  plugged_.insert(QStringLiteral("Options"), {options_, {}, TrayClick::Close});
  plugged_.insert(QStringLiteral("Calc Crc32"), {calculator_, {}, TrayClick::Close});

  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_ = new QSystemTrayIcon(AppIcon(), this);
    tray_->setToolTip(QStringLiteral("Kestrova"));
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) trayClicked();
    });
    tray_->show();
  }

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }

  // Fade in: from fully transparent, 15/255 more every 50 ms.
  setStatusText(QString());
  setWindowOpacity(0.0);
  fadeIn_ = new QTimer(this);
  fadeIn_->setInterval(50);
  connect(fadeIn_, &QTimer::timeout, this, [this] {
    opacity_ = std::min(255, opacity_ + kFadeStep);
    setWindowOpacity(opacity_ / 255.0);
    if (opacity_ >= 255) fadeIn_->stop();
  });
  fadeIn_->start();
}

MainWindow::~MainWindow() {
  // A command still running must not deliver into a half-destroyed window.
  runner_->waitForIdle(60000);
}

QAction* MainWindow::addItem(QMenu* menu, const QString& item, void (MainWindow::*slot)()) {
  QAction* action = menu->addAction(item);
  if (slot) connect(action, &QAction::triggered, this, slot);
  actions_.insert(item, action);
  return action;
}

void MainWindow::buildMenus() {
  QFont menuFont = font();
  menuFont.setPointSize(8);
  menuFont.setBold(true);
  menuBar()->setFont(menuFont);

  auto addMenu = [this, &menuFont](const QString& caption) {
    QMenu* m = menuBar()->addMenu(caption);
    m->setFont(menuFont);
    menus_.insert(caption, m);
    return m;
  };

  QMenu* firmware = addMenu(QStringLiteral("  Firmware "));
  addItem(firmware, QStringLiteral("Fw Info"), &MainWindow::fwInfo);
  addItem(firmware, QStringLiteral("Extract"), &MainWindow::extract);
  addItem(firmware, QStringLiteral("Compile"), &MainWindow::compile);

  QMenu* editor = addMenu(QStringLiteral(" Editor "));
  for (const char* item : {"Rom.bin", "Strings.bin", "Fonts.bin", "Bitmaps.bin"})
    addItem(editor, QString::fromLatin1(item), nullptr);

  QMenu* tools = addMenu(QStringLiteral(" Tools  "));
  addItem(tools, QStringLiteral("Decompress"), &MainWindow::decompress);
  addItem(tools, QStringLiteral("Compress"), &MainWindow::compress);
  addItem(tools, QStringLiteral("Calc Crc32"), &MainWindow::openCalculator);
  for (const char* item : {"Search Palettes", "Light Meter", "Bitrate"}) addItem(tools, QString::fromLatin1(item), nullptr);

  QMenu* settings = addMenu(QStringLiteral(" Settings "));
  addItem(settings, QStringLiteral("Options"), &MainWindow::openOptions);
  addItem(settings, QStringLiteral("Color"), nullptr);

  QMenu* help = addMenu(QStringLiteral(" Help"));
  addItem(help, QStringLiteral("About"), &MainWindow::openAbout);
  addItem(help, QStringLiteral("KV Help"), &MainWindow::openHelp);

  // Items whose windows are plugged in later stay visible but disabled.
  for (const char* item : kPluggableItems) {
    QAction* action = actions_.value(QString::fromLatin1(item));
    action->setEnabled(false);
    connect(action, &QAction::triggered, this, [this, name = QString::fromLatin1(item)] { openPlugged(name); });
  }
}

bool MainWindow::setEditorWindow(const QString& item, QDialog* window, Precondition precondition, TrayClick tray) {
  if (std::find_if(std::begin(kPluggableItems), std::end(kPluggableItems),
                   [&](const char* name) { return item == QLatin1String(name); }) == std::end(kPluggableItems))
    return false;
  plugged_.insert(item, {window, std::move(precondition), tray});
  actions_.value(item)->setEnabled(window != nullptr);
  return true;
}

QAction* MainWindow::menuAction(const QString& item) const { return actions_.value(item); }

QMenu* MainWindow::menu(const QString& caption) const { return menus_.value(caption); }

QString MainWindow::statusText() const { return status_->statusText(); }

void MainWindow::setStatusText(const QString& text) { status_->setStatusText(text); }

void MainWindow::resetProgress() { status_->progressBar()->setValue(0); }

QString MainWindow::askOpenFile() {
  kvui::FileDialogRequest request;
  request.kind = kvui::FileDialogRequest::Kind::Open;
  request.folder = dialogFolder_;
  request.filter = dialogFilter_;
  return context_.fileDialogs().ask(this, request);
}

void MainWindow::fwInfo() {
  if (runner_->isBusy()) return;
  const QString file = askOpenFile();
  if (file.isEmpty()) return;
  auto cells = std::make_shared<CollectedSections>();
  runner_->run<int>(
      [path = ToPath(file), cells](kv::Progress&) {
        kv::OpenedImage image = kv::OpenImage(path);
        return kv::FillSectionInfo(*image.file, image.header, *cells, image.type);
      },
      [this, cells](int& count) {
        cells->applyTo(*grid_);
        setStatusText(QStringLiteral("Found %1 sections").arg(count));
      },
      [this](const kv::Error& e) {
        ShowError(this, e);
        // A recognised image that is too short or damaged: nothing was found.
        if (e.message() == kv::kFirmwareError) setStatusText(QStringLiteral("Found 0 sections"));
      });
}

void MainWindow::extract() {
  if (runner_->isBusy()) return;
  const QString file = askOpenFile();
  if (file.isEmpty()) return;
  const kv::PathSettings paths = context_.paths();
  struct Result {
    CollectedSections cells;
    int count = 0;
  };
  auto result = std::make_shared<Result>();
  runner_->run(
      [path = ToPath(file), folder = kv::PathFromUtf8(paths.sections), decompress = paths.decompress,
       ini = context_.ini(), result](kv::Progress& progress) mutable {
        result->count = kv::ExtractImage(path, folder, decompress, ini, progress, &result->cells).sections;
      },
      [this, result] {
        result->cells.applyTo(*grid_);
        setStatusText(QStringLiteral("Extracted %1 sections").arg(result->count));
        ShowMessage(this, MessageIcon::Information, QStringLiteral("Firmware unpacked !"));
        resetProgress();
      },
      [this, result](const kv::Error& e) {
        // The grid was filled before the files were written; it stays.
        if (result->cells.filled()) result->cells.applyTo(*grid_);
        ShowError(this, e);
        resetProgress();
      });
}

void MainWindow::compile() {
  if (runner_->isBusy()) return;
  const kv::PathSettings paths = context_.paths();
  const std::filesystem::path output = context_.folders().appDir / "FW.mod";
  runner_->run(
      [folder = kv::PathFromUtf8(paths.sections), output](kv::Progress& progress) {
        kv::CompileFirmware(folder, output, progress);
      },
      [this, name = ToQString(output.filename())] {
        setStatusText(QStringLiteral("Firmware file created : ") + name);
        ShowMessage(this, MessageIcon::Information, QStringLiteral("Firmware compiled !"));
        resetProgress();
      },
      [this](const kv::Error& e) {
        ShowError(this, e);
        resetProgress();
      });
}

void MainWindow::decompress() {
  if (runner_->isBusy()) return;
  // From now on the shared dialog offers section files from the sections folder.
  dialogFolder_ = context_.sectionsFolder();
  dialogFilter_ = QStringLiteral("Section files (*.bin)");
  const QString file = askOpenFile();
  if (file.isEmpty()) return;
  runner_->run<std::string>(
      [path = ToPath(file), ini = context_.ini()](kv::Progress&) mutable {
        return kv::DecompressSectionFile(path, ini);
      },
      [this](std::string& name) {
        setStatusText(QStringLiteral("File \"%1\" unpacked").arg(QString::fromStdString(name)));
        ShowMessage(this, MessageIcon::Information, QStringLiteral("Section unpacked !"));
      });
}

void MainWindow::compress() {
  if (runner_->isBusy()) return;
  const QString file = askOpenFile();
  if (file.isEmpty()) return;
  runner_->run(
      [path = ToPath(file), ini = context_.ini()](kv::Progress&) mutable { kv::CompressToSection(path, ini); },
      [this, name = QFileInfo(file).fileName()] {
        setStatusText(QStringLiteral("File \"%1\" compressed").arg(name));
        ShowMessage(this, MessageIcon::Information, QStringLiteral("File is packed !"));
      });
}

void MainWindow::openModal(QDialog* window) {
  hide();
  window->exec();
  show();
}

void MainWindow::openPlugged(const QString& item) {
  if (runner_->isBusy()) return;
  const Plugged entry = plugged_.value(item);
  if (!entry.window) return;
  if (entry.precondition) {
    const QString refusal = entry.precondition();
    if (!refusal.isEmpty()) {
      ShowMessage(this, MessageIcon::Warning, refusal);
      return;
    }
  }
  openModal(entry.window);
}

void MainWindow::openCalculator() { openPlugged(QStringLiteral("Calc Crc32")); }

void MainWindow::openOptions() { openPlugged(QStringLiteral("Options")); }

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
  QString path = kvui::FindInWorkingOrFolder(name, context_.appDir());
  QString reason;
  if (path.isEmpty()) {
    path = QDir(context_.appDir()).filePath(name);
    if (!WriteUserGuide(path, &reason)) path.clear();
  }
  if (!path.isEmpty() && context_.openDocument(QFileInfo(path).absoluteFilePath())) {
    // The notification icon brings the window back; without one it stays.
    if (tray_) hide();
    return;
  }
  ShowMessage(this, MessageIcon::Warning, QStringLiteral("File \"Help.pdf\" is not found !"), reason);
}

void MainWindow::trayClicked() {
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

void MainWindow::closeEvent(QCloseEvent* event) {
  if (runner_->isBusy()) {
    // Closing in the middle of a command would cut its output short: the
    // window closes once the command has ended.
    event->ignore();
    connect(runner_, &kvui::TaskRunner::finished, this, &QWidget::close, Qt::SingleShotConnection);
    return;
  }
  if (fadingOut_) {
    event->ignore();
    return;
  }
  if (!fadedOut_ && fadeOutMs_ > 0 && isVisible()) {
    event->ignore();
    fadingOut_ = true;
    fadeIn_->stop();
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(fadeOutMs_);
    fade->setStartValue(windowOpacity());
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, [this] {
      fadedOut_ = true;
      close();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    return;
  }
  fadedOut_ = true;
  if (tray_) tray_->hide();
  QMainWindow::closeEvent(event);
  emit closed();
}

}  // namespace kvapp
