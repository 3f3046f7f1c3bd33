/*
 * Builds the shared frame of the editor windows and carries out their close policy. The
 * constructor picks the footer: a status bar lends its own progress bar, ProgressAndCancel gets a
 * separate bar and a Cancel button from the TaskRunner, and None leaves progress_ null. The menu
 * bar is made on first use and handed to the runner. setContent must follow the menus, since it
 * places the menu bar and footer around the content. Every close passes through done(), which
 * first deals with a running command and then with unsaved changes.
 */
#include "ui/common/editor_window.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "core/common/error.h"
#include "ui/common/app_context.h"
#include "ui/common/message_sink.h"
#include "ui/common/status_bar.h"
#include "ui/common/task_runner.h"
#include "ui/common/window_tools.h"

namespace kvui {

EditorWindow::EditorWindow(AppContext& context, const QString& caption, Footer footer, QWidget* parent)
    : QDialog(parent), context_(context), caption_(caption) {
  setWindowTitle(caption_);
  if (footer == Footer::StatusBar) {
    status_ = new StatusBar(this);
    progress_ = status_->progressBar();
  } else if (footer == Footer::ProgressAndCancel) {
    progress_ = new QProgressBar(this);
    progress_->setTextVisible(false);
    progress_->setRange(0, 100);
    progress_->setValue(0);
  }
  runner_ = new TaskRunner(progress_, this);
  // The Cancel button exists only in this footer; setContent places it to the right of the
  // progress bar.
  if (footer == Footer::ProgressAndCancel) cancel_ = runner_->createCancelButton(this);
}

EditorWindow::~EditorWindow() = default;

void EditorWindow::setShownFile(const QString& path) {
  setShownFiles(path.isEmpty() ? QStringList() : QStringList{path});
}

void EditorWindow::setShownFiles(const QStringList& paths) {
  QStringList names;
  // Only file names appear: for caption "X" and paths "dir/Rom.bin", "dir/Rom1.bin" the title
  // becomes "X - Rom.bin, Rom1.bin".
  for (const QString& p : paths) names << QFileInfo(p).fileName();
  setWindowTitle(names.isEmpty() ? caption_ : caption_ + QStringLiteral(" - ") + names.join(QStringLiteral(", ")));
}

QAction* EditorWindow::menuAction(const QString& text) const {
  return menuBar_ ? FindMenuAction(menuBar_, text) : nullptr;
}

QString EditorWindow::statusText() const { return status_ ? status_->statusText() : QString(); }

QMenuBar* EditorWindow::menus() {
  if (!menuBar_) {
    menuBar_ = new QMenuBar(this);
    // The bar goes to the runner once, when first made, so menus added to it later are covered as
    // well.
    runner_->addBlockedWidget(menuBar_);
  }
  return menuBar_;
}

QMenu* EditorWindow::addMenu(const QString& title) { return menus()->addMenu(title); }

QAction* EditorWindow::addMenuAction(QMenu* menu, const QString& text) { return menu->addAction(text); }

QAction* EditorWindow::addExitItem(const QString& text) {
  QAction* exit = menus()->addAction(text);
  connect(exit, &QAction::triggered, this, &QWidget::close);
  return exit;
}

void EditorWindow::setContent(QLayout* content, Size size) {
  auto* layout = new QVBoxLayout(this);
  // Only a menu bar made before this call is placed; one made afterwards by menus() stays outside
  // the layout.
  if (menuBar_) layout->setMenuBar(menuBar_);
  layout->addLayout(content, 1);
  if (status_) {
    // The status bar runs from edge to edge beneath the content.
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(status_);
  } else if (progress_) {
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(progress_, 1);
    bottom->addWidget(cancel_);
    layout->addLayout(bottom);
  }
  // SetFixedSize ties the window's size to the layout's size hint, so the user cannot resize it.
  if (size == Size::Fixed) layout->setSizeConstraint(QLayout::SetFixedSize);
}

void EditorWindow::setStatus(const QString& text) {
  if (status_) status_->setStatusText(text);
}

void EditorWindow::resetProgress() {
  if (progress_) ResetProgressBar(progress_);
}

void EditorWindow::finishCommand(const std::optional<QString>& status, const QString& message) {
  if (status) setStatus(*status);
  ShowMessage(this, MessageIcon::Information, message);
  resetProgress();
}

void EditorWindow::failCommand(const kv::Error& error, const std::optional<QString>& status) {
  // A cancellation shows the cancelled text in place of the caller's status and no error message.
  resetProgress();
  if (error.kind() == kv::ErrorKind::Cancelled) {
    setStatus(QString::fromLatin1(kv::kCancelledText));
    return;
  }
  if (status) setStatus(*status);
  ShowError(this, error);
}

QString EditorWindow::askFor(FileDialogRequest::Kind kind, const QString& folder, const QString& filter,
                             const QString& title) {
  FileDialogRequest request;
  request.kind = kind;
  request.folder = folder;
  request.filter = filter;
  request.title = title;
  return context_.fileDialogs().ask(this, request);
}

QString EditorWindow::unsavedQuestion() const { return QStringLiteral("Changes are not saved. Save them ?"); }

void EditorWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;  // restored from the task bar: what it shows stands
  CentreOnScreen(this);
  shown();
}

void EditorWindow::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // Minimising hides spontaneously, so hidden() is not called for it.
  if (!event->spontaneous()) hidden();
}

void EditorWindow::done(int result) {
  // A window that is not on screen has nothing to ask about.
  if (!isVisible()) {
    QDialog::done(result);
    return;
  }
  // While a command runs, PutOffCloseWhileBusy takes over the close and is given this same done()
  // to call again later, so the unsaved-changes question comes only once the command no longer
  // blocks.
  if (PutOffCloseWhileBusy(this, runner_, [this, result] { done(result); })) return;
  // QDialog::done is called directly to skip this override, which would otherwise run the whole
  // policy again.
  afterUnsavedChanges([this, result] { QDialog::done(result); });
}

void EditorWindow::afterUnsavedChanges(std::function<void()> next) {
  if (!hasUnsavedChanges()) {
    next();
    return;
  }
  switch (AskToSave(this, unsavedQuestion())) {
    case SaveChoice::Cancel:
      return;
    case SaveChoice::Discard:
      next();
      return;
    case SaveChoice::Save:
      // A save that fails or is refused says why, and the window stays as it is.
      saveChanges();
      // A save on the worker has not ended yet, so the check waits for the runner's finished
      // signal, connected for one firing only. The close then goes on only if the save left no
      // unsaved changes.
      if (runner_->isBusy()) {
        connect(runner_, &TaskRunner::finished, this, [this, next = std::move(next)] {
          if (!hasUnsavedChanges()) next();
        }, Qt::SingleShotConnection);
      } else if (!hasUnsavedChanges()) {
        next();
      }
      return;
  }
}

}  // namespace kvui
