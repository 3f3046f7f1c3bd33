#include "app/calculator_window.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/common/crc_range.h"
#include "core/common/error.h"
#include "core/common/hex.h"
#include "ui/common/app_context.h"
#include "ui/common/message_sink.h"
#include "ui/common/task_runner.h"

namespace kvapp {

namespace {

const QString kZero = QStringLiteral("00000000");
const QString kCrcPrefix = QStringLiteral("Crc = 0x");

bool IsHexChar(QChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

}  // namespace

HexKeyFilter::HexKeyFilter(bool digitsOnly, QObject* parent) : QObject(parent), digitsOnly_(digitsOnly) {}

void HexKeyFilter::install(QLineEdit* edit, bool digitsOnly) {
  edit->installEventFilter(new HexKeyFilter(digitsOnly, edit));
  edit->setContextMenuPolicy(Qt::NoContextMenu);
  edit->setAcceptDrops(false);
  edit->setDragEnabled(false);
}

bool HexKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() == Qt::Key_Backspace) return true;
  // Delete, Tab and Shift+Tab type no character, but some desktops (X11)
  // send one with them; they keep their editing and focus work.
  if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) return false;
  if (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Undo) ||
      key->matches(QKeySequence::Redo))
    return true;
  const QString text = key->text();
  if (text.isEmpty()) return false;  // navigation, modifiers
  for (QChar c : text) {
    const bool allowed = digitsOnly_ ? (c >= u'0' && c <= u'9') : IsHexChar(c);
    if (!allowed) return true;
  }
  return false;
}

CalculatorWindow::CalculatorWindow(kvui::AppContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
  setWindowTitle(QStringLiteral("Calculator Crc32") + QStringLiteral(" (ver. 1.0)"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setModal(true);

  menu_ = new QMenuBar(this);
  QMenu* select = menu_->addMenu(QStringLiteral(" Select "));
  connect(select->addAction(QStringLiteral("File")), &QAction::triggered, this, &CalculatorWindow::selectFile);
  connect(select->addAction(QStringLiteral("Section")), &QAction::triggered, this, &CalculatorWindow::selectSection);

  start_ = new QLineEdit(kZero, this);
  end_ = new QLineEdit(kZero, this);
  for (QLineEdit* e : {start_, end_}) {
    e->setMaxLength(8);
    e->setAlignment(Qt::AlignCenter);
  }
  HexKeyFilter::install(start_, false);
  HexKeyFilter::install(end_, true);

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

void CalculatorWindow::select(const QString& start) {
  start_->setText(start);
  kvui::FileDialogRequest request;
  request.kind = kvui::FileDialogRequest::Kind::Open;
  const QString chosen = context_.fileDialogs().ask(this, request);
  if (chosen.isEmpty()) return;
  file_ = chosen;
  end_->setText(QString::fromStdString(kv::HexDigits(uint64_t(QFileInfo(chosen).size()), 8)));
}

void CalculatorWindow::selectFile() { select(kZero); }

void CalculatorWindow::selectSection() { select(QStringLiteral("00000100")); }

void CalculatorWindow::computeResult() {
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
        if (hidings != hidings_) return;
        result_->setText(QString::fromStdString(kv::CrcText(crc)));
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
  ++hidings_;
  runner_->cancel();
  file_.clear();
  start_->setText(kZero);
  end_->setText(kZero);
  result_->setText(QStringLiteral("0x"));
  QDialog::hideEvent(event);
}

}  // namespace kvapp
