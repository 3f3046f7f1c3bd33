/*
 * A window that finds light-meter blocks in a file, edits their three weight tables and writes
 * them back. Search reads the whole file on the worker thread and lists the block addresses.
 * Checking an address reads that block's weights from the in-memory copy into three weight grids
 * and their heat maps. Edits mark the grids as edited; Change parses the grids into the copy and
 * marks the copy changed; Save writes the copy as a .mod file on the worker thread. The two flags
 * decide when the user is asked about unsaved work, and hiding the window clears everything.
 */
#include "ui/light_meter_editor.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "tuning/mod_copy.h"
#include "ui/common/app_context.h"
#include "ui/common/grid_font.h"
#include "ui/common/grid_tools.h"
#include "ui/common/heat_map.h"
#include "ui/common/message_sink.h"
#include "ui/common/task_runner.h"
#include "ui/common/window_tools.h"

namespace kvui {

namespace {

// Each weight cell is 40 pixels square; the grid's fixed size is derived from this.
constexpr int kCellSize = 40;
// Pixel size of one weight in the small heat maps.
constexpr int kHeatCell = 7;
// Indexed by table number t, the same index used for kv::LightMeterTableId(t) and the table names,
// so the order must match.
const char* const kTabTitles[kv::kLightMeterTableCount] = {" Center", " Average", " Spot"};
// The character set handed to the cell editor's CharacterFilter.
const QString kWeightChars = QStringLiteral("0-6");
// "Change" without a checked address.
constexpr const char* kSelectAddress = "Select address !";

// True only for exactly one character from '0' to '6': "4" passes, while "7", "" and "06" do not.
bool IsWeightKey(const QString& text) { return text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('6'); }

// Edits one weight: a single character 0 to 6; Enter stores it and moves on
// to the next cell, row after row.
class WeightDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The editor takes at most one character, and its validator limits which characters can be
  // typed.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(1);
    edit->setAlignment(Qt::AlignCenter);
    edit->setFrame(false);
    edit->setValidator(new CharacterFilter(kWeightChars, false, edit));
    return edit;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* edit = static_cast<QLineEdit*>(editor);
    edit->setText(index.data().toString());
    edit->selectAll();  // a typed digit replaces the weight
  }
  // Enter commits the digit and closes the editor asking for the next item, so the view moves on
  // to the next cell. Returning true keeps the default Enter handling from running as well.
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        auto* editor = static_cast<QWidget*>(object);
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
        return true;
      }
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }
};

// A table of weights: keys other than 0 to 6 never reach a cell, and Enter
// moves to the next cell also when no cell is being edited.
class WeightGrid final : public QTableView {
 public:
  WeightGrid(QAbstractItemModel* model, QWidget* parent) : QTableView(parent) {
    SetUpGrid(this, model, {});
    setItemDelegate(new WeightDelegate(this));
    horizontalHeader()->hide();
    horizontalHeader()->setDefaultSectionSize(kCellSize);
    verticalHeader()->setDefaultSectionSize(kCellSize);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // AnyKeyPressed lets a typed digit start an edit straight away.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed |
                    QAbstractItemView::EditKeyPressed);
    QFont big = font();
    big.setPointSize(16);
    big.setBold(true);
    setFont(big);
    // The grid is sized to show every cell exactly, which is why both scroll bars are off.
    setFixedSize(kv::kLightMeterColumns * kCellSize + 2 * frameWidth(), kv::kLightMeterRows * kCellSize + 2 * frameWidth());
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (state() != EditingState) {
      if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const int columns = model()->columnCount();
        // The next cell in reading order. With 12 columns, cell (1, 11) gives 1×12+11+1 = 24,
        // which is (2, 0). After the last cell, next equals rows × columns and nothing moves.
        const int next = currentIndex().row() * columns + currentIndex().column() + 1;
        if (next < model()->rowCount() * columns) setCurrentIndex(model()->index(next / columns, next % columns));
        return;
      }
      const QString text = event->text();
      const bool printable = !text.isEmpty() && text[0].isPrint();
      // Without this, AnyKeyPressed would open an editor for any printable key. Non-printable keys
      // such as arrows still reach the view.
      if (printable && !IsWeightKey(text)) return;  // dropped
    }
    QTableView::keyPressEvent(event);
  }
};

// Carries the worker thread's output to the UI-thread callback: the whole file and the block
// addresses found in it.
struct SearchResult {
  std::vector<uint8_t> bytes;
  std::vector<uint64_t> found;
};

}  // namespace

LightMeterEditor::LightMeterEditor(AppContext& context, QWidget* parent)
    : EditorWindow(context, QStringLiteral("Light Meter Editor") + QStringLiteral(" (ver. 1.0 test)"),
                   Footer::ProgressAndCancel, parent) {
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);

  QMenu* table = addMenu(QStringLiteral(" Table"));
  addItem(table, QStringLiteral("Search"), &LightMeterEditor::search);
  addItem(table, QStringLiteral("Change"), &LightMeterEditor::change);
  addItem(table, QStringLiteral("Save"), &LightMeterEditor::save);
  addExitItem(QStringLiteral(" Exit"));

  tabs_ = new QTabWidget(this);
  auto* maps = new QHBoxLayout;
  std::vector<RecordGrid<WeightRow>::Column> columns;
  for (int c = 0; c < kv::kLightMeterColumns; ++c) {
    columns.push_back({{QString()},
                       [c](const WeightRow& r, int) { return r[size_t(c)] < 0 ? QString() : QString::number(r[size_t(c)]); },
                       [c](WeightRow& r, const QString& text) {
                         // Returning false refuses the text. Empty text stores -1, which marks an
                         // empty cell.
                         if (!text.isEmpty() && !IsWeightKey(text)) return false;
                         r[size_t(c)] = text.isEmpty() ? -1 : text.toInt();
                         return true;
                       }});
  }
  for (int t = 0; t < kv::kLightMeterTableCount; ++t) {
    weights_[t] = new RecordGrid<WeightRow>(columns, this);
    grids_[t] = new WeightGrid(weights_[t], tabs_);
    tabs_->addTab(grids_[t], QString::fromLatin1(kTabTitles[t]));
    // Only the user's edits reach here: loading a table resets the grid.
    connect(weights_[t], &QAbstractItemModel::dataChanged, this, [this, t] {
      tablesEdited_ = true;
      // The heat map follows each edit at once.
      refreshHeatMap(t);
    });

    heatMaps_[t] = new HeatMap(kv::kLightMeterColumns, kv::kLightMeterRows, kv::kMaxLightMeterWeight, kHeatCell, this);
    heatMaps_[t]->setToolTip(QString::fromLatin1(kv::kLightMeterTableNames[t]));
    connect(heatMaps_[t], &HeatMap::clicked, this, [this, t] { tabs_->setCurrentIndex(t); });
    auto* column = new QVBoxLayout;
    column->addWidget(new QLabel(QString::fromLatin1(kv::kLightMeterTableNames[t])));
    column->addWidget(heatMaps_[t]);
    maps->addLayout(column);
  }
  maps->addStretch(1);

  auto* addressBox = new QGroupBox(QStringLiteral(" Address "), this);
  // One row per found block. The Num column counts from 1, and the S column has no text, only its
  // box.
  addresses_ = new RecordGrid<uint64_t>(
      {{{QStringLiteral("Num")}, [](const uint64_t&, int row) { return QString::number(row + 1); }},
       {{QStringLiteral("Address")}, [](const uint64_t& a, int) { return QString::fromStdString(kv::HexDigits(a, 8)); }},
       {{QStringLiteral("S")}, {}}},
      this, RecordGrid<uint64_t>::Checks::OneRow);
  // Showing an address's tables replaces the tables shown: edits not yet
  // changed into the copy are asked about first (Save changes them in).
  addresses_->setCheckRule([this](int, bool) {
    // The return value decides whether the new check goes ahead; with nothing edited it always
    // does.
    if (!tablesEdited_) return true;
    switch (AskToSave(this, QStringLiteral("The tables were edited and are not changed into the copy. Change them in "
                                           "before another address is shown ?"))) {
      case SaveChoice::Save:
        change();
        // Change clears tablesEdited_ only on success. If it fails, its error has been shown and
        // the check is refused, so the edits stay on screen.
        return !tablesEdited_;
      case SaveChoice::Discard:
        return true;
      case SaveChoice::Cancel:
        return false;
    }
    // Reached only for a value outside the three choices, which refuses the check.
    return false;
  });
  // A click on any box of the column, set or not, makes its row the checked one.
  connect(addresses_, &QAbstractItemModel::dataChanged, this, [this] {
    const int row = addresses_->checkedRow();
    // Weights come from bytes_, so blocks already changed show their new weights. A row of -1
    // means no box is set, and the grids are left as they are.
    if (row >= 0) showWeights(kv::ReadLightMeterWeights(bytes_, addresses_->record(row)));
  });
  // Num, Address and S. The grid's fixed width is their sum (121) plus both frames and 18 pixels
  // for the vertical scroll bar, which is always shown so the width never changes.
  const int widths[kAddressColumnCount] = {40, 59, 22};
  addressGrid_ = new QTableView(addressBox);
  // Eight hexadecimal digits show whole in the 59-pixel column.
  FitHexColumns(addressGrid_, 59, QStringLiteral("DDDDDDDD"));
  // Lets the 22-pixel S column keep its width rather than a larger default minimum.
  addressGrid_->horizontalHeader()->setMinimumSectionSize(16);
  SetUpGrid(addressGrid_, addresses_, widths);
  int gridWidth = 2 * addressGrid_->frameWidth() + 18;
  for (int w : widths) gridWidth += w;
  addressGrid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  addressGrid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  addressGrid_->setFixedWidth(gridWidth);
  start_ = NewHexEdit(QStringLiteral("00000000"), 8, addressBox);
  auto* addressLayout = new QVBoxLayout(addressBox);
  addressLayout->addWidget(addressGrid_, 1);
  addressLayout->addWidget(new QLabel(QStringLiteral("Start Address"), addressBox));
  addressLayout->addWidget(start_);

  runner()->addBlockedWidget(tabs_);
  runner()->addBlockedWidget(addressBox);

  auto* left = new QVBoxLayout;
  left->addWidget(tabs_);
  left->addLayout(maps);
  auto* middle = new QHBoxLayout;
  middle->addLayout(left);
  middle->addWidget(addressBox);
  setContent(middle, Size::Fixed);
  // Starts with empty grids, an empty list and start address 00000000, the same state the window
  // returns to when hidden.
  clearAll();
}

int LightMeterEditor::checkedRow() const { return addresses_->checkedRow(); }

// Nothing counts as unsaved until a file is loaded.
bool LightMeterEditor::hasUnsavedChanges() const { return !path_.isEmpty() && (tablesEdited_ || copyChanged_); }

QString LightMeterEditor::unsavedQuestion() const {
  return QStringLiteral("The light-meter tables were changed and are not saved. Save them to %1 ?")
      .arg(ToQString(kv::ModPathFor(ToPath(path_)).filename()));
}

void LightMeterEditor::saveChanges() {
  // If Change fails, tablesEdited_ stays set and Save is skipped, so a copy without the edits is
  // never saved in their place. Without edits, the copy is saved directly.
  if (tablesEdited_) change();
  if (!tablesEdited_) save();
}

void LightMeterEditor::search() {
  if (runner()->isBusy()) return;
  const QString file = askFor(FileDialogRequest::Kind::Open, context_.sectionsFolder());
  if (file.isEmpty()) return;

  // The start address is checked against the file's size before anything
  // is read, so a refused start leaves the loaded file and the list alone.
  const uint64_t size = uint64_t(QFileInfo(file).size());
  // The start is given in hexadecimal.
  const uint64_t start = kv::HexTextToInt(start_->text().toStdString());
  // Files no larger than one block skip the bound. Otherwise the start may be at most size − block
  // size − 1; with a 100-byte block, a 1000-byte file accepts starts up to 899.
  if (start_->text().isEmpty() || (size > kv::kLightMeterBlockSize && start > size - kv::kLightMeterBlockSize - 1)) {
    start_->clear();
    ShowMessage(this, MessageIcon::Warning, QString::fromLatin1(kv::kSelectStartAddress));
    return;
  }
  // The file searched replaces the one loaded: changes not saved are asked about first.
  afterUnsavedChanges([this, file, start] { load(file, start); });
}

// The file is read and searched on the worker thread. Path, bytes and flags are replaced only in
// the success callback, so a failed read keeps the earlier file and its changes.
void LightMeterEditor::load(const QString& file, uint64_t start) {
  runner()->run<SearchResult>(
      [path = ToPath(file), start](kv::Progress& progress) {
        SearchResult r;
        r.bytes = kv::ReadWholeFile(path);
        r.found = kv::FindLightMeterBlocks(r.bytes, start, progress);
        return r;
      },
      [this, file](SearchResult& r) {
        // A new search discards the earlier file and its unsaved changes.
        path_ = file;
        bytes_ = std::move(r.bytes);
        tablesEdited_ = copyChanged_ = false;
        setShownFile(file);
        const bool found = !r.found.empty();
        addresses_->setRecords(std::move(r.found), {found});
        resetProgress();
        if (!found) {
          ShowMessage(this, MessageIcon::Warning, QString::fromLatin1(kv::kLightMeterNotFound));
          return;
        }
        // A fresh search shows the first block's tables, whatever box is set.
        showWeights(kv::ReadLightMeterWeights(bytes_, addresses_->record(0)));
        ShowMessage(this, MessageIcon::Information,
                    QString::fromStdString(kv::LightMeterFoundText(addresses_->records().size())));
      },
      [this](const kv::Error& e) { failCommand(e); });
}

void LightMeterEditor::showWeights(const kv::LightMeterWeights& weights) {
  for (int t = 0; t < kv::kLightMeterTableCount; ++t) {
    std::vector<WeightRow> rows(kv::kLightMeterRows);
    // Table weights are stored row after row. With 12 columns, i = 25 goes to row 2, column 1.
    for (size_t i = 0; i < kv::kLightMeterTableSize; ++i)
      rows[i / kv::kLightMeterColumns][i % kv::kLightMeterColumns] = weights[size_t(t)][i];
    weights_[t]->setRecords(std::move(rows));
    refreshHeatMap(t);
  }
  // The grids now match the copy. The reset is done here because loading records raises no
  // dataChanged.
  tablesEdited_ = false;
}

void LightMeterEditor::refreshHeatMap(int table) {
  QVector<int> values;
  // Values go row after row, with -1 for empty cells, in the order the heat map receives them.
  for (const WeightRow& row : weights_[table]->records())
    for (int weight : row) values.append(weight);
  heatMaps_[table]->setValues(values);
}

void LightMeterEditor::selectAddress(int row) {
  // Rows outside the list are ignored.
  if (row < 0 || row >= addresses_->rowCount()) return;
  addresses_->setData(addresses_->index(row, kSel), Qt::Checked, Qt::CheckStateRole);
}

void LightMeterEditor::change() {
  if (runner()->isBusy()) return;
  const int row = checkedRow();
  if (row < 0) {
    ShowMessage(this, MessageIcon::Warning, QString::fromLatin1(kSelectAddress),
                QStringLiteral("Search for light-meter tables and check the address to change."));
    return;
  }
  // Any kv::Error from parsing or writing is shown, and both flags keep their values, so a failed
  // Change still counts as unsaved.
  try {
    kv::LightMeterWeights weights{};
    for (int t = 0; t < kv::kLightMeterTableCount; ++t) {
      std::string digits;
      for (const WeightRow& r : weights_[t]->records())
        for (int weight : r) digits += weight < 0 ? ' ' : char('0' + weight);
      weights[size_t(t)] = kv::ParseLightMeterTable(digits, kv::LightMeterTableId(t));
    }
    // Only the in-memory copy is changed here; the file on disk is written by Save.
    kv::WriteLightMeterWeights(bytes_, addresses_->record(row), weights);
  } catch (const kv::Error& e) {
    ShowError(this, e);
    return;
  }
  tablesEdited_ = false;
  copyChanged_ = true;
  ShowMessage(this, MessageIcon::Information, QString::fromLatin1(kv::kLightMeterChanged));
}

void LightMeterEditor::save() {
  if (runner()->isBusy()) return;
  if (path_.isEmpty()) {
    ShowMessage(this, MessageIcon::Warning, QString::fromLatin1(kv::kLightMeterNoFile));
    return;
  }
  const auto loaded = ToPath(path_);
  const auto target = kv::ModPathFor(loaded);
  // The CRC is fixed only when the loaded file's name is a main code section name.
  const bool fixCrc = kv::IsMainCodeSectionName(kv::PathToUtf8(loaded.filename()));
  runner()->run(
      [bytes = bytes_, target, fixCrc](kv::Progress&) { kv::WriteModCopy(target, bytes, fixCrc); },
      [this, name = ToQString(target.filename())] {
        // Only the copy's flag is cleared; grid edits not yet changed into the copy stay unsaved.
        copyChanged_ = false;
        ShowMessage(this, MessageIcon::Information, QString::fromStdString(kv::LightMeterSavedText(name.toStdString())));
      },
      [this](const kv::Error& e) { failCommand(e); });
}

void LightMeterEditor::clearAll() {
  for (RecordGrid<WeightRow>* weights : weights_) {
    WeightRow empty;
    empty.fill(-1);
    // Every cell becomes -1, so the grids show empty.
    weights->setRecords(std::vector<WeightRow>(kv::kLightMeterRows, empty));
  }
  addresses_->clear();
  for (int t = 0; t < kv::kLightMeterTableCount; ++t) refreshHeatMap(t);
  start_->setText(QStringLiteral("00000000"));
  path_.clear();
  bytes_ = {};
  // With no file and both flags false, closing after a hide asks nothing.
  tablesEdited_ = copyChanged_ = false;
  setShownFile({});
  resetProgress();
}

}  // namespace kvui
