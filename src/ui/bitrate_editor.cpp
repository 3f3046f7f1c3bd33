#include "ui/bitrate_editor.h"

#include <QAction>
#include <QCloseEvent>
#include <QShowEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "tuning/mod_copy.h"
#include "ui/common/app_context.h"
#include "ui/common/grid_tools.h"
#include "ui/common/window_tools.h"
#include "ui/common/message_sink.h"
#include "ui/common/status_bar.h"
#include "ui/common/task_runner.h"

namespace kvui {

namespace {

constexpr int kColumnWidth = 76;
// The exact single of a read-only range cell, kept beside its text.
constexpr int kValueRole = Qt::UserRole + 1;

// Edits "Type" as an unsigned integer and "Mbps" as a number with "." as the
// decimal point; a typed "," becomes ".".
class CellDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    auto* edit = new QLineEdit(parent);
    edit->setAlignment(Qt::AlignCenter);
    edit->setFrame(false);
    if (index.column() == BitrateEditor::kType) {
      edit->setMaxLength(10);
      edit->setValidator(new CharacterFilter(QStringLiteral("0-9"), false, edit));
    } else {
      edit->setValidator(new CharacterFilter(QStringLiteral("-+0-9.eE"), false, edit));
    }
    return edit;
  }
  bool eventFilter(QObject* object, QEvent* event) override {
    // The decimal point is "." whatever the keyboard's locale offers.
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      auto* edit = qobject_cast<QLineEdit*>(object);
      if (edit && (key->text() == QLatin1String(",") || key->key() == Qt::Key_Comma)) {
        edit->insert(QStringLiteral("."));
        return true;
      }
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }
};

QTableWidgetItem* Cell(const QString& text, bool editable) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(Qt::AlignCenter);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | (editable ? Qt::ItemIsEditable : Qt::NoItemFlags));
  return item;
}

QTableWidgetItem* RangeCell(float value) {
  QTableWidgetItem* item = Cell(QString::fromStdString(kv::RangeText(value)), false);
  item->setData(kValueRole, QVariant::fromValue(value));
  return item;
}

struct OpenResult {
  std::vector<uint8_t> bytes;
  std::optional<kv::BitrateTable> table;
};

}  // namespace

BitrateEditor::BitrateEditor(AppContext& context, QWidget* parent) : QDialog(parent), context_(context) {
  setWindowTitle(QStringLiteral("Bitrate Editor") + QStringLiteral(" (ver. 1.0 test)"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

  menuBar_ = new QMenuBar(this);
  QMenu* file = menuBar_->addMenu(QStringLiteral(" File "));
  connect(file->addAction(QStringLiteral("Open")), &QAction::triggered, this, &BitrateEditor::open);
  connect(file->addAction(QStringLiteral("Save")), &QAction::triggered, this, &BitrateEditor::save);
  connect(menuBar_->addAction(QStringLiteral(" Exit ")), &QAction::triggered, this, &BitrateEditor::close);

  auto* box = new QGroupBox(QStringLiteral(" Bitrate Table "), this);
  start_ = new QLineEdit(box);
  start_->setReadOnly(true);
  start_->setAlignment(Qt::AlignCenter);
  start_->setFixedWidth(90);
  grid_ = new QTableWidget(0, kColumnCount, box);
  int gridWidth = 2 * grid_->frameWidth() + 18;
  for (int c = 0; c < kColumnCount; ++c) {
    auto* header = new QTableWidgetItem(QString::fromLatin1(kv::kBitrateColumns[c]));
    grid_->setHorizontalHeaderItem(c, header);
    grid_->setColumnWidth(c, kColumnWidth);
    gridWidth += kColumnWidth;
  }
  grid_->verticalHeader()->hide();
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  EnableCellCopy(grid_);
  grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  grid_->setItemDelegate(new CellDelegate(grid_));
  grid_->setFixedSize(gridWidth, 300);
  auto* startRow = new QHBoxLayout;
  startRow->addWidget(new QLabel(QStringLiteral("Start Address"), box));
  startRow->addWidget(start_);
  startRow->addStretch(1);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->addLayout(startRow);
  boxLayout->addWidget(grid_);

  status_ = new StatusBar(this);
  runner_ = new TaskRunner(status_->progressBar(), this);
  runner_->addBlockedWidget(menuBar_);
  runner_->addBlockedWidget(grid_);

  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(menuBar_);
  layout->setContentsMargins(4, 0, 4, 0);
  layout->addWidget(box, 1);
  layout->addWidget(status_);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString BitrateEditor::statusText() const { return status_->statusText(); }

QAction* BitrateEditor::menuAction(const QString& text) const { return FindMenuAction(menuBar_, text); }

void BitrateEditor::clearTable() {
  grid_->setRowCount(0);
  start_->clear();
}

void BitrateEditor::open() {
  if (runner_->isBusy()) return;
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Open;
  request.folder = context_.sectionsFolder();
  const QString file = context_.fileDialogs().ask(this, request);
  if (file.isEmpty()) return;
  path_ = file;
  loaded_ = false;
  bytes_ = {};
  clearTable();
  runner_->run<OpenResult>(
      [path = ToPath(file)](kv::Progress& progress) {
        OpenResult r;
        r.bytes = kv::LoadBitrateFile(path);
        r.table = kv::FindBitrateTable(r.bytes, progress);
        return r;
      },
      [this](OpenResult& r) {
        ResetProgressBar(status_->progressBar());
        bytes_ = std::move(r.bytes);
        loaded_ = true;
        if (!r.table) {
          ShowMessage(this, MessageIcon::Warning, QString::fromLatin1(kv::kBitrateNotFound));
          return;
        }
        table_ = std::move(*r.table);
        start_->setText(QString::fromStdString(kv::HexDigits(table_.startOffset(), 8)));
        grid_->setRowCount(int(table_.rows.size()));
        for (int row = 0; row < grid_->rowCount(); ++row) {
          const kv::BitrateRow& r = table_.rows[size_t(row)];
          grid_->setItem(row, kQuality, Cell(QString::fromLatin1(kv::kBitrateQualities[row % 3]), false));
          grid_->setItem(row, kType, Cell(QString::number(r.type), true));
          grid_->setItem(row, kMbps, Cell(QString::fromStdString(kv::MbpsText(kv::ShownMbps(r.mbps))), true));
          grid_->setItem(row, kLow, RangeCell(r.low));
          grid_->setItem(row, kHigh, RangeCell(r.high));
        }
        if (grid_->rowCount() > 0) status_->setStatusText(QString::fromStdString(kv::BitrateFoundText(table_.rows.size())));
      },
      [this](const kv::Error& e) {
        ResetProgressBar(status_->progressBar());
        if (e.kind() != kv::ErrorKind::Cancelled) ShowError(this, e);
      });
}

void BitrateEditor::save() {
  if (runner_->isBusy() || !loaded_ || grid_->rowCount() == 0) return;
  // Every row is read back before anything is written: a cell that is not
  // a number stops the save with no output.
  std::vector<kv::BitrateRow> rows;
  for (int row = 0; row < grid_->rowCount(); ++row) {
    const QString type = grid_->item(row, kType)->text();
    const QString mbps = grid_->item(row, kMbps)->text();
    const auto typeValue = kv::ParseTypeCode(type.toStdString());
    const auto mbpsValue = kv::ParseNumber(mbps.toStdString());
    if (!typeValue || !mbpsValue) {
      const bool typeWrong = !typeValue;
      ShowError(this, kv::InvalidCellError(size_t(row) + 1, typeWrong ? kType : kMbps,
                                           (typeWrong ? type : mbps).toStdString()));
      return;
    }
    rows.push_back({*typeValue, float(*mbpsValue), grid_->item(row, kLow)->data(kValueRole).toFloat(),
                    grid_->item(row, kHigh)->data(kValueRole).toFloat()});
  }
  const auto target = kv::ModPathFor(ToPath(path_));
  runner_->run(
      [bytes = std::move(bytes_), start = table_.startWord, rows, target](kv::Progress&) mutable {
        kv::WriteBitrateRows(bytes, start, rows);
        kv::WriteModCopy(target, bytes, true);
      },
      [this, name = ToQString(target.filename())] {
        ShowMessage(this, MessageIcon::Information, QString::fromStdString(kv::BitrateSavedText(name.toStdString())));
        status_->setStatusText(QString());
      },
      [this](const kv::Error& e) { ShowError(this, e); });
  // The words are released by Save, also when writing fails: a further
  // Save needs a new Open.
  loaded_ = false;
  bytes_ = {};
}

void BitrateEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) CentreOnScreen(this);
}

void BitrateEditor::closeEvent(QCloseEvent* event) {
  // A running search is stopped first; the window closes when it has.
  if (!PutOffCloseWhileBusy(this, runner_, event)) QDialog::closeEvent(event);
}

void BitrateEditor::done(int result) {
  if (runner_->isBusy()) {
    runner_->cancel();
    return;
  }
  clearTable();
  status_->setStatusText(QString());
  loaded_ = false;
  bytes_ = {};
  QDialog::done(result);
}

}  // namespace kvui
