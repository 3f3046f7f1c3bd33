#include "ui/light_meter_editor.h"

#include <QAction>
#include <QCloseEvent>
#include <QShowEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "tuning/mod_copy.h"
#include "ui/common/app_context.h"
#include "ui/common/check_box_delegate.h"
#include "ui/common/grid_font.h"
#include "ui/common/grid_tools.h"
#include "ui/common/heat_map.h"
#include "ui/common/window_tools.h"
#include "ui/common/message_sink.h"
#include "ui/common/task_runner.h"

namespace kvui {

namespace {

constexpr int kCellSize = 40;
constexpr int kHeatCell = 7;
const char* const kTabTitles[kv::kLightMeterTableCount] = {" Center", " Average", " Spot"};
const QString kWeightChars = QStringLiteral("0-6");
// "Change" without a checked address.
constexpr const char* kSelectAddress = "Select address !";

bool IsWeightKey(const QString& text) { return text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('6'); }

// Edits one weight: a single character 0 to 6; Enter stores it and moves on
// to the next cell, row after row.
class WeightDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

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
class WeightGrid final : public QTableWidget {
 public:
  explicit WeightGrid(QWidget* parent) : QTableWidget(kv::kLightMeterRows, kv::kLightMeterColumns, parent) {
    setItemDelegate(new WeightDelegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setDefaultSectionSize(kCellSize);
    verticalHeader()->setDefaultSectionSize(kCellSize);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EnableCellCopy(this);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed |
                    QAbstractItemView::EditKeyPressed);
    QFont big = font();
    big.setPointSize(16);
    big.setBold(true);
    setFont(big);
    setFixedSize(kv::kLightMeterColumns * kCellSize + 2 * frameWidth(), kv::kLightMeterRows * kCellSize + 2 * frameWidth());
    for (int r = 0; r < rowCount(); ++r)
      for (int c = 0; c < columnCount(); ++c) {
        auto* item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        setItem(r, c, item);
      }
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (state() != EditingState) {
      if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const int next = currentRow() * columnCount() + currentColumn() + 1;
        if (next < rowCount() * columnCount()) setCurrentCell(next / columnCount(), next % columnCount());
        return;
      }
      const QString text = event->text();
      const bool printable = !text.isEmpty() && text[0].isPrint();
      if (printable && !IsWeightKey(text)) return;  // dropped
    }
    QTableWidget::keyPressEvent(event);
  }
};

QTableWidgetItem* FixedCell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(Qt::AlignCenter);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

struct SearchResult {
  std::vector<uint8_t> bytes;
  std::vector<uint64_t> found;
};

}  // namespace

LightMeterEditor::LightMeterEditor(AppContext& context, QWidget* parent) : QDialog(parent), context_(context) {
  setWindowTitle(QStringLiteral("Light Meter Editor") + QStringLiteral(" (ver. 1.0 test)"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);

  menuBar_ = new QMenuBar(this);
  QMenu* table = menuBar_->addMenu(QStringLiteral(" Table"));
  connect(table->addAction(QStringLiteral("Search")), &QAction::triggered, this, &LightMeterEditor::search);
  connect(table->addAction(QStringLiteral("Change")), &QAction::triggered, this, &LightMeterEditor::change);
  connect(table->addAction(QStringLiteral("Save")), &QAction::triggered, this, &LightMeterEditor::save);
  connect(menuBar_->addAction(QStringLiteral(" Exit")), &QAction::triggered, this, &LightMeterEditor::close);

  tabs_ = new QTabWidget(this);
  auto* maps = new QHBoxLayout;
  for (int t = 0; t < kv::kLightMeterTableCount; ++t) {
    grids_[t] = new WeightGrid(tabs_);
    tabs_->addTab(grids_[t], QString::fromLatin1(kTabTitles[t]));
    connect(grids_[t], &QTableWidget::itemChanged, this, [this, t] {
      if (!updating_) refreshHeatMap(t);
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
  addresses_ = new QTableWidget(0, kAddressColumnCount, addressBox);
  // Eight hexadecimal digits show whole in the 59-pixel column.
  addresses_->setFont(HexFittingFont(addresses_->font(), 59, QStringLiteral("DDDDDDDD")));
  const int widths[kAddressColumnCount] = {40, 59, 22};
  const char* headers[kAddressColumnCount] = {"Num", "Address", "S"};
  int gridWidth = 2 * addresses_->frameWidth() + 18;
  addresses_->horizontalHeader()->setMinimumSectionSize(16);
  for (int c = 0; c < kAddressColumnCount; ++c) {
    addresses_->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromLatin1(headers[c])));
    addresses_->setColumnWidth(c, widths[c]);
    gridWidth += widths[c];
  }
  addresses_->verticalHeader()->hide();
  addresses_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  addresses_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  addresses_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  addresses_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  EnableCellCopy(addresses_);
  addresses_->setItemDelegateForColumn(kSel, new CentredCheckDelegate(addresses_));
  addresses_->setFixedWidth(gridWidth);
  connect(addresses_, &QTableWidget::itemChanged, this, &LightMeterEditor::onAddressChanged);
  start_ = NewHexEdit(QStringLiteral("00000000"), 8, addressBox);
  auto* addressLayout = new QVBoxLayout(addressBox);
  addressLayout->addWidget(addresses_, 1);
  addressLayout->addWidget(new QLabel(QStringLiteral("Start Address"), addressBox));
  addressLayout->addWidget(start_);

  progress_ = new QProgressBar(this);
  progress_->setTextVisible(false);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  runner_ = new TaskRunner(progress_, this);
  runner_->addBlockedWidget(menuBar_);
  runner_->addBlockedWidget(tabs_);
  runner_->addBlockedWidget(addressBox);

  auto* left = new QVBoxLayout;
  left->addWidget(tabs_);
  left->addLayout(maps);
  auto* middle = new QHBoxLayout;
  middle->addLayout(left);
  middle->addWidget(addressBox);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(progress_, 1);
  bottom->addWidget(runner_->createCancelButton(this));
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(menuBar_);
  layout->addLayout(middle, 1);
  layout->addLayout(bottom);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

QAction* LightMeterEditor::menuAction(const QString& text) const { return FindMenuAction(menuBar_, text); }

int LightMeterEditor::checkedRow() const {
  for (int row = 0; row < addresses_->rowCount(); ++row)
    if (addresses_->item(row, kSel)->checkState() == Qt::Checked) return row;
  return -1;
}

void LightMeterEditor::search() {
  if (runner_->isBusy()) return;
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Open;
  request.folder = context_.sectionsFolder();
  const QString file = context_.fileDialogs().ask(this, request);
  if (file.isEmpty()) return;

  // The start address is checked against the file's size before anything
  // is read, so a refused start leaves the loaded file and the list alone.
  const uint64_t size = uint64_t(QFileInfo(file).size());
  const uint64_t start = kv::HexTextToInt(start_->text().toStdString());
  if (start_->text().isEmpty() || (size > kv::kLightMeterBlockSize && start > size - kv::kLightMeterBlockSize - 1)) {
    start_->clear();
    ShowMessage(this, MessageIcon::Warning, QString::fromLatin1(kv::kSelectStartAddress));
    return;
  }
  runner_->run<SearchResult>(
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
        found_ = std::move(r.found);
        updating_ = true;
        addresses_->setRowCount(int(found_.size()));
        for (int row = 0; row < int(found_.size()); ++row) {
          addresses_->setItem(row, kNum, FixedCell(QString::number(row + 1)));
          addresses_->setItem(row, kAddress, FixedCell(QString::fromStdString(kv::HexDigits(found_[size_t(row)], 8))));
          QTableWidgetItem* box = FixedCell(QString());
          box->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
          box->setCheckState(row == 0 ? Qt::Checked : Qt::Unchecked);
          addresses_->setItem(row, kSel, box);
        }
        updating_ = false;
        ResetProgressBar(progress_);
        if (found_.empty()) {
          ShowMessage(this, MessageIcon::Warning, QString::fromLatin1(kv::kLightMeterNotFound));
          return;
        }
        showWeights(kv::ReadLightMeterWeights(bytes_, found_.front()));
        ShowMessage(this, MessageIcon::Information, QString::fromStdString(kv::LightMeterFoundText(found_.size())));
      },
      [this](const kv::Error& e) {
        // A cancelled search leaves the window as it was, without a word.
        if (e.kind() != kv::ErrorKind::Cancelled) ShowError(this, e);
        ResetProgressBar(progress_);
      });
}

void LightMeterEditor::showWeights(const kv::LightMeterWeights& weights) {
  updating_ = true;
  for (int t = 0; t < kv::kLightMeterTableCount; ++t) {
    for (int i = 0; i < int(kv::kLightMeterTableSize); ++i) {
      grids_[t]->item(i / kv::kLightMeterColumns, i % kv::kLightMeterColumns)
          ->setText(QString::number(weights[size_t(t)][size_t(i)]));
    }
  }
  updating_ = false;
  for (int t = 0; t < kv::kLightMeterTableCount; ++t) refreshHeatMap(t);
}

void LightMeterEditor::refreshHeatMap(int table) {
  QVector<int> values;
  for (int r = 0; r < kv::kLightMeterRows; ++r)
    for (int c = 0; c < kv::kLightMeterColumns; ++c) {
      const QString text = grids_[table]->item(r, c)->text();
      values.append(IsWeightKey(text) ? text.toInt() : -1);
    }
  heatMaps_[table]->setValues(values);
}

// A click on any box of the column, set or not, makes its row the checked one.
void LightMeterEditor::onAddressChanged(QTableWidgetItem* item) {
  if (updating_ || item->column() != kSel) return;
  selectAddress(item->row());
}

void LightMeterEditor::selectAddress(int row) {
  if (row < 0 || row >= addresses_->rowCount() || size_t(row) >= found_.size()) return;
  updating_ = true;
  for (int r = 0; r < addresses_->rowCount(); ++r)
    addresses_->item(r, kSel)->setCheckState(r == row ? Qt::Checked : Qt::Unchecked);
  updating_ = false;
  showWeights(kv::ReadLightMeterWeights(bytes_, found_[size_t(row)]));
}

void LightMeterEditor::change() {
  if (runner_->isBusy()) return;
  const int row = checkedRow();
  if (row < 0 || size_t(row) >= found_.size()) {
    ShowMessage(this, MessageIcon::Warning, QString::fromLatin1(kSelectAddress),
                QStringLiteral("Search for light-meter tables and check the address to change."));
    return;
  }
  try {
    kv::LightMeterWeights weights{};
    for (int t = 0; t < kv::kLightMeterTableCount; ++t) {
      std::string digits;
      for (int i = 0; i < int(kv::kLightMeterTableSize); ++i) {
        const QString text = grids_[t]->item(i / kv::kLightMeterColumns, i % kv::kLightMeterColumns)->text();
        digits += text.isEmpty() ? ' ' : text.size() == 1 ? text[0].toLatin1() : '?';
      }
      weights[size_t(t)] = kv::ParseLightMeterTable(digits, kv::LightMeterTableId(t));
    }
    kv::WriteLightMeterWeights(bytes_, found_[size_t(row)], weights);
  } catch (const kv::Error& e) {
    ShowError(this, e);
    return;
  }
  ShowMessage(this, MessageIcon::Information, QString::fromLatin1(kv::kLightMeterChanged));
}

void LightMeterEditor::save() {
  if (runner_->isBusy()) return;
  if (path_.isEmpty()) {
    ShowMessage(this, MessageIcon::Warning, QString::fromLatin1(kv::kLightMeterNoFile));
    return;
  }
  const auto loaded = ToPath(path_);
  const auto target = kv::ModPathFor(loaded);
  const bool fixCrc = kv::IsMainCodeSectionName(kv::PathToUtf8(loaded.filename()));
  runner_->run(
      [bytes = bytes_, target, fixCrc](kv::Progress&) { kv::WriteModCopy(target, bytes, fixCrc); },
      [this, name = ToQString(target.filename())] {
        ShowMessage(this, MessageIcon::Information, QString::fromStdString(kv::LightMeterSavedText(name.toStdString())));
      },
      [this](const kv::Error& e) { ShowError(this, e); });
}

void LightMeterEditor::clearAll() {
  updating_ = true;
  for (QTableWidget* grid : grids_)
    for (int r = 0; r < grid->rowCount(); ++r)
      for (int c = 0; c < grid->columnCount(); ++c) grid->item(r, c)->setText(QString());
  addresses_->setRowCount(0);
  updating_ = false;
  for (int t = 0; t < kv::kLightMeterTableCount; ++t) refreshHeatMap(t);
  start_->setText(QStringLiteral("00000000"));
  path_.clear();
  bytes_ = {};
  found_.clear();
  ResetProgressBar(progress_);
}

void LightMeterEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) CentreOnScreen(this);
}

void LightMeterEditor::closeEvent(QCloseEvent* event) {
  // A running search is stopped first; the window closes when it has.
  if (!PutOffCloseWhileBusy(this, runner_, event)) QDialog::closeEvent(event);
}

void LightMeterEditor::done(int result) {
  if (runner_->isBusy()) {
    runner_->cancel();
    return;
  }
  clearAll();
  QDialog::done(result);
}

}  // namespace kvui
