/*
 * Holds the CRC-32 calculator dialog and the filter that keeps its two address fields hexadecimal.
 * HexFieldFilter pairs a validator for typed text with an event filter that sends both Ctrl+V and
 * the context menu's Paste through its own cleaning. The dialog's select fills the start field,
 * asks for a file and puts the file's size into the end field; computeResult checks the fields and
 * hands CrcOfFileRange to the TaskRunner, whose callbacks show the CRC or the error. hideEvent
 * cancels and resets everything, and the hidings_ counter lets callbacks that arrive after a hide
 * drop themselves.
 */
#include "app/calculator_window.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "core/common/crc_range.h"
#include "core/common/error.h"
#include "core/common/hex.h"
#include "ui/common/app_context.h"
#include "ui/common/message_sink.h"
#include "ui/common/task_runner.h"

namespace kvapp {

namespace {

// Eight digits, the fields' maximum length.
const QString kZero = QStringLiteral("00000000");
const QString kCrcPrefix = QStringLiteral("Crc = 0x");

}  // namespace

HexFieldFilter::HexFieldFilter(QLineEdit* edit) : QObject(edit), edit_(edit) {}

void HexFieldFilter::install(QLineEdit* edit) {
  // Refuses any typed character that is not a hex digit; drag and drop are turned off entirely.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]*")), edit));
  edit->installEventFilter(new HexFieldFilter(edit));
  edit->setAcceptDrops(false);
  edit->setDragEnabled(false);
}

void HexFieldFilter::paste() {
  QString text = QGuiApplication::clipboard()->text().trimmed();
  if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) text.remove(0, 2);
  // Every character must be an ASCII hex digit, and an empty clipboard is refused.
  const bool hex = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
    return c.unicode() < 0x80 && kv::HexDigitValue(char(c.unicode())) >= 0;
  });
  if (!hex) return;
  // The text after the paste replaces the selection must fit: field "1234" with "34" selected
  // takes "ABCDEF", since 4 - 2 + 6 = 8.
  if (edit_->text().size() - edit_->selectedText().size() + text.size() > edit_->maxLength()) return;
  edit_->insert(text);
}

bool HexFieldFilter::eventFilter(QObject* watched, QEvent* event) {
  // Returning true consumes the key, so the line edit's own paste never runs.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
    paste();
    return true;
  }
  if (event->type() == QEvent::ContextMenu) {
    // The usual menu, with Paste going through the same cleaning.
    std::unique_ptr<QMenu> menu(edit_->createStandardContextMenu());
    if (QAction* pasteAction = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
      // Removes every connection of the action, including the built-in paste, before wiring ours.
      pasteAction->disconnect();
      connect(pasteAction, &QAction::triggered, this, &HexFieldFilter::paste);
    }
    menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  return QObject::eventFilter(watched, event);
}

CalculatorWindow::CalculatorWindow(kvui::AppContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
  setWindowTitle(QStringLiteral("Calculator Crc32") + QStringLiteral(" (ver. 1.0)"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setModal(true);

  menu_ = new QMenuBar(this);
  QMenu* select = menu_->addMenu(QStringLiteral(" &Select "));
  connect(select->addAction(QStringLiteral("&File")), &QAction::triggered, this, &CalculatorWindow::selectFile);
  connect(select->addAction(QStringLiteral("S&ection")), &QAction::triggered, this, &CalculatorWindow::selectSection);

  start_ = new QLineEdit(kZero, this);
  end_ = new QLineEdit(kZero, this);
  for (QLineEdit* e : {start_, end_}) {
    e->setMaxLength(8);
    e->setAlignment(Qt::AlignCenter);
  }
  HexFieldFilter::install(start_);
  HexFieldFilter::install(end_);

  button_ = new QPushButton(QStringLiteral("Result"), this);
  connect(button_, &QPushButton::clicked, this, &CalculatorWindow::computeResult);
  result_ = new QLabel(kCrcPrefix, this);
  QFont bold = result_->font();
  bold.setBold(true);
  result_->setFont(bold);
  QPalette pal = result_->palette();
  pal.setColor(QPalette::WindowText, Qt::blue);
  result_->setPalette(pal);

  runner_ = new kvui::TaskRunner(nullptr, this);
  for (QWidget* w : std::initializer_list<QWidget*>{menu_, start_, end_, button_}) runner_->addBlockedWidget(w);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Start adress"), this), 0, 0);
  grid->addWidget(start_, 1, 0);
  grid->addWidget(new QLabel(QStringLiteral("End adress"), this), 0, 1);
  grid->addWidget(end_, 1, 1);
  grid->addWidget(button_, 2, 0);
  grid->addWidget(result_, 2, 1);
  grid->setVerticalSpacing(10);
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(menu_);
  layout->addLayout(grid);
  setFixedSize(282, 161);
}

// The start field changes even if the dialog is cancelled; the file and end field then stay as
// they were.
void CalculatorWindow::select(const QString& start) {
  start_->setText(start);
  kvui::FileDialogRequest request;
  request.kind = kvui::FileDialogRequest::Kind::Open;
  const QString chosen = context_.fileDialogs().ask(this, request);
  if (chosen.isEmpty()) return;
  file_ = chosen;
  // The end defaults to the file's size, so the range runs from start to the end of the file.
  end_->setText(QString::fromStdString(kv::HexDigits(uint64_t(QFileInfo(chosen).size()), 8)));
}

void CalculatorWindow::selectFile() { select(kZero); }

void CalculatorWindow::selectSection() { select(QStringLiteral("00000100")); }

void CalculatorWindow::computeResult() {
  // A second click while a computation runs does nothing.
  if (runner_->isBusy()) return;
  if (file_.isEmpty()) {
    kvui::ShowMessage(this, kvui::MessageIcon::Warning, QStringLiteral("No file selected !"));
    result_->setText(kCrcPrefix);
    return;
  }
  if (start_->text().isEmpty() || end_->text().isEmpty()) {
    kvui::ShowMessage(this, kvui::MessageIcon::Warning, QStringLiteral("Numeric field can not be empty !"));
    result_->setText(kCrcPrefix);
    return;
  }
  const uint32_t start = kv::HexTextToInt(start_->text().toStdString());
  const uint32_t end = kv::HexTextToInt(end_->text().toStdString());
  result_->setText(kCrcPrefix);
  runner_->run<uint32_t>(
      [path = kvui::ToPath(file_), start, end](kv::Progress& progress) {
        return kv::CrcOfFileRange(path, start, end, progress);
      },
      [this, hidings = hidings_](uint32_t& crc) {
        // A hide since the start bumped hidings_, so this result belongs to an earlier showing and
        // is dropped.
        if (hidings != hidings_) return;
        result_->setText(QString::fromStdString(kv::CrcText(crc)));
        // After a result the next calculation needs a new file choice.
        file_.clear();
      },
      [this, hidings = hidings_](const kv::Error& e) {
        if (hidings != hidings_ || e.kind() == kv::ErrorKind::Cancelled) return;
        // A range longer than the file keeps the file; an empty or negative one
        // drops it. A file that cannot be read keeps it too.
        kvui::ShowError(this, e);
        if (e.kind() == kv::ErrorKind::EmptyRange) file_.clear();
      });
}

void CalculatorWindow::hideEvent(QHideEvent* event) {
  // Bumped before cancelling, so any callback already on its way sees the change and drops itself.
  ++hidings_;
  runner_->cancel();
  file_.clear();
  start_->setText(kZero);
  end_->setText(kZero);
  result_->setText(QStringLiteral("0x"));
  QDialog::hideEvent(event);
}

}  // namespace kvapp
