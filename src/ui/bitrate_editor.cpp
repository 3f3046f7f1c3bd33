/*
 * Builds the bitrate editor window and runs its Open and Save commands. Open asks for a file, then
 * a background task loads its bytes and searches them for the bitrate table. The completion
 * handler keeps the bytes and the table and fills the grid with one RowCells per table row. Save
 * parses each row's type and Mbps text back into numbers on the UI thread, then a background task
 * writes them into a copy of the loaded bytes and writes the .mod file. loaded_ decides whether
 * the grid can be edited and saved, and hiding the window clears the rows, the bytes and edited_.
 */
#include "ui/bitrate_editor.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "tuning/mod_copy.h"
#include "ui/common/app_context.h"
#include "ui/common/grid_tools.h"
#include "ui/common/message_sink.h"
#include "ui/common/task_runner.h"
#include "ui/common/window_tools.h"

namespace kvui {

namespace {

// Every column gets this width, and the grid's fixed width is derived from it.
constexpr int kColumnWidth = 76;

// Edits "Type" as an unsigned integer and "Mbps" as a number with "." as the
// decimal point; a typed "," becomes ".".
class CellDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Type accepts only digits, at most 10 of them. Mbps accepts digits, signs, "." and exponent
  // letters, so text like "1e3" can be typed; whether it is a number is checked only at Save, by
  // ParseNumber.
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
  // A comma key press is swallowed by returning true and replaced by an inserted ".", so a cell
  // never holds ",".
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

// Carries the loaded bytes and the search result from the background task to the completion
// handler. table is empty when no table was found; the bytes are kept either way.
struct OpenResult {
  std::vector<uint8_t> bytes;
  std::optional<kv::BitrateTable> table;
};

}  // namespace

BitrateEditor::BitrateEditor(AppContext& context, QWidget* parent)
    : EditorWindow(context, QStringLiteral("Bitrate Editor") + QStringLiteral(" (ver. 1.0 test)"), Footer::StatusBar,
                   parent) {
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

  QMenu* file = addMenu(QStringLiteral(" File "));
  addItem(file, QStringLiteral("Open"), &BitrateEditor::open);
  addItem(file, QStringLiteral("Save"), &BitrateEditor::save);
  addExitItem(QStringLiteral(" Exit "));

  auto* box = new QGroupBox(QStringLiteral(" Bitrate Table "), this);
  start_ = new QLineEdit(box);
  start_->setReadOnly(true);
  start_->setAlignment(Qt::AlignCenter);
  start_->setFixedWidth(90);
  auto title = [](int column) { return QString::fromLatin1(kv::kBitrateColumns[column]); };
  auto range = [](float value) { return QString::fromStdString(kv::RangeText(value)); };
  // Quality comes from the row index modulo 3, so row 4 shows kBitrateQualities[1]. Type and Mbps
  // store any text without checking it. Low and High are read-only, formatted by RangeText.
  rows_ = new RecordGrid<RowCells>(
      {{{title(kQuality)}, [](const RowCells&, int row) { return QString::fromLatin1(kv::kBitrateQualities[row % 3]); }},
       {{title(kType)}, [](const RowCells& r, int) { return r.type; },
        [](RowCells& r, const QString& text) {
          r.type = text;
          return true;
        }},
       {{title(kMbps)}, [](const RowCells& r, int) { return r.mbps; },
        [](RowCells& r, const QString& text) {
          r.mbps = text;
          return true;
        }},
       {{title(kLow)}, [range](const RowCells& r, int) { return range(r.low); }},
       {{title(kHigh)}, [range](const RowCells& r, int) { return range(r.high); }}},
      this);
  // Any change the grid model reports marks the table as edited. Only clearTable and a successful
  // Save clear the flag.
  connect(rows_, &QAbstractItemModel::dataChanged, this, [this] { edited_ = true; });
  grid_ = new QTableView(box);
  const std::vector<int> widths(kColumnCount, kColumnWidth);
  SetUpGrid(grid_, rows_, widths);
  // Both frames, 18 pixels for the always-on vertical scroll bar, and 5 × 76 = 380 pixels of
  // columns; a 1-pixel frame gives 400.
  const int gridWidth = 2 * grid_->frameWidth() + 18 + kColumnCount * kColumnWidth;
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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

  runner()->addBlockedWidget(grid_);

  auto* content = new QVBoxLayout;
  content->addWidget(box);
  setContent(content, Size::Fixed);
  // The grid stays read-only until an Open has finished.
  setLoaded(false);
}

// The question names the .mod file that Save would write, derived from the last opened path.
QString BitrateEditor::unsavedQuestion() const {
  return QStringLiteral("The bitrate table was changed and is not saved. Save it to %1 ?")
      .arg(ToQString(kv::ModPathFor(ToPath(path_)).filename()));
}

// Releasing the words drops the bytes, so a later Save has nothing to write into; the rows stay
// shown but read-only.
void BitrateEditor::setLoaded(bool loaded) {
  loaded_ = loaded;
  if (!loaded) bytes_ = {};
  rows_->setReadOnly(!loaded);
}

// edited_ is cleared together with the rows, so an emptied grid never counts as unsaved.
void BitrateEditor::clearTable() {
  rows_->clear();
  edited_ = false;
  start_->clear();
  setShownFile({});
}

void BitrateEditor::open() {
  if (runner()->isBusy()) return;
  const QString file = askFor(FileDialogRequest::Kind::Open, context_.sectionsFolder());
  if (file.isEmpty()) return;
  // The file opened replaces the rows shown: edits not saved are asked about first.
  afterUnsavedChanges([this, file] { load(file); });
}

// path_ is set before the task runs because the completion handler and unsavedQuestion use it. The
// old rows and bytes are dropped at once, so a failed load leaves an empty, read-only grid.
void BitrateEditor::load(const QString& file) {
  path_ = file;
  setLoaded(false);
  clearTable();
  runner()->run<OpenResult>(
      [path = ToPath(file)](kv::Progress& progress) {
        OpenResult r;
        // Loading and the search run in the runner's task, and the search reports progress.
        r.bytes = kv::LoadBitrateFile(path);
        r.table = kv::FindBitrateTable(r.bytes, progress);
        return r;
      },
      [this](OpenResult& r) {
        resetProgress();
        bytes_ = std::move(r.bytes);
        // The bytes are kept and the grid made writable even when no table is found. The grid then
        // stays empty, so Save returns at once on zero rows.
        setLoaded(true);
        if (!r.table) {
          ShowMessage(this, MessageIcon::Warning, QString::fromLatin1(kv::kBitrateNotFound));
          return;
        }
        table_ = std::move(*r.table);
        setShownFile(path_);
        // The start offset is shown as 8 hex digits.
        start_->setText(QString::fromStdString(kv::HexDigits(table_.startOffset(), 8)));
        std::vector<RowCells> rows;
        for (const kv::BitrateRow& row : table_.rows) {
          // Mbps is passed through ShownMbps and MbpsText, so the text shown need not equal the
          // stored float.
          rows.push_back({QString::number(row.type), QString::fromStdString(kv::MbpsText(kv::ShownMbps(row.mbps))),
                          row.low, row.high});
        }
        rows_->setRecords(std::move(rows));
        if (!table_.rows.empty()) setStatus(QString::fromStdString(kv::BitrateFoundText(table_.rows.size())));
      },
      [this](const kv::Error& e) { failCommand(e); });
}

void BitrateEditor::save() {
  // Save needs loaded bytes and at least one row, and never runs beside another task.
  if (runner()->isBusy() || !loaded_ || rows_->rowCount() == 0) return;
  // Every row is read back before anything is written: a cell that is not
  // a number stops the save with no output.
  std::vector<kv::BitrateRow> rows;
  for (size_t row = 0; row < rows_->records().size(); ++row) {
    const RowCells& cells = rows_->records()[row];
    const auto typeValue = kv::ParseTypeCode(cells.type.toStdString());
    const auto mbpsValue = kv::ParseNumber(cells.mbps.toStdString());
    if (!typeValue || !mbpsValue) {
      const bool typeWrong = !typeValue;
      // The error names the row counted from 1 and the first bad column, with Type checked before
      // Mbps. For example, row index 2 with only a bad Mbps reports row 3, kMbps.
      ShowError(this, kv::InvalidCellError(row + 1, typeWrong ? kType : kMbps,
                                           (typeWrong ? cells.type : cells.mbps).toStdString()));
      return;
    }
    // Low and High go back unchanged, as they were loaded.
    rows.push_back({*typeValue, float(*mbpsValue), cells.low, cells.high});
  }
  const auto target = kv::ModPathFor(ToPath(path_));
  runner()->run(
      [bytes = bytes_, start = table_.startWord, rows, target](kv::Progress&) mutable {
        kv::WriteBitrateRows(bytes, start, rows);
        kv::WriteModCopy(target, bytes, true);
      },
      [this, name = ToQString(target.filename())] {
        // The words are released by a Save that succeeded: a further Save
        // needs a new Open. A failed one keeps them, so Save can be tried again.
        setLoaded(false);
        edited_ = false;
        ShowMessage(this, MessageIcon::Information, QString::fromStdString(kv::BitrateSavedText(name.toStdString())));
        setStatus(QString());
      },
      [this](const kv::Error& e) { failCommand(e); });
}

// Hiding drops the rows, the status and the bytes, so the next showing starts with no file and
// nothing unsaved.
void BitrateEditor::hidden() {
  clearTable();
  setStatus(QString());
  setLoaded(false);
}

}  // namespace kvui
