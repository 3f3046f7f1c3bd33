#include "ui/color_window.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

#include "core/common/error.h"
#include "resources/colour/carried_palettes.h"
#include "resources/colour/colour_convert.h"
#include "resources/colour/colour_table.h"
#include "resources/colour/palette_file.h"
#include "ui/common/check_box_delegate.h"
#include "ui/common/app_context.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/grid_tools.h"
#include "ui/common/message_sink.h"

namespace kvui {

namespace {

constexpr int kWidths[ColorWindow::kColumnCount] = {35, 65, 65, 45, 45, 45, 50};
const char* const kHeaders[ColorWindow::kColumnCount] = {"Num", "R G B", "Color", "Trans", "Foreg", "Backg", "Alpha"};
const char* const kSampleNames[3] = {"Transparent", "Foreground", "Background"};
const QString kPaletteFilter = QStringLiteral("*.pal (*.pal)");

bool IsIndexColumn(int column) { return column >= ColorWindow::kTrans && column <= ColorWindow::kBackg; }

// Runs a command's file work; a refusal or failure becomes a warning box.
template <typename Work>
bool Guarded(QWidget* parent, Work&& work) {
  try {
    work();
    return true;
  } catch (const kv::Error& e) {
    ShowError(parent, e);
  } catch (const std::exception& e) {
    ShowMessage(parent, MessageIcon::Warning, QString::fromLocal8Bit(e.what()));
  }
  return false;
}

// Paints the colour cells in their colour also when selected, draws the
// index check boxes centred and edits "Alpha" with a spin box 0..255.
class GridDelegate final : public CentredCheckDelegate {
 public:
  using CentredCheckDelegate::CentredCheckDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (index.column() == ColorWindow::kColour) {
      painter->fillRect(option.rect, index.data(Qt::BackgroundRole).value<QBrush>());
      return;
    }
    CentredCheckDelegate::paint(painter, option, index);
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (index.column() != ColorWindow::kAlpha) return CentredCheckDelegate::createEditor(parent, option, index);
    auto* spin = new QSpinBox(parent);
    spin->setRange(0, 255);
    spin->setSingleStep(1);
    spin->setAlignment(Qt::AlignCenter);
    spin->setFrame(false);
    return spin;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
      spin->setValue(index.data().toString().toInt());
      return;
    }
    CentredCheckDelegate::setEditorData(editor, index);
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
      spin->interpretText();
      model->setData(index, QString::number(spin->value()));
      return;
    }
    CentredCheckDelegate::setModelData(editor, model, index);
  }
};

QTableWidgetItem* NewItem(const QString& text, Qt::ItemFlags flags) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(flags);
  item->setTextAlignment(Qt::AlignCenter);
  return item;
}

}  // namespace

ColorWindow::ColorWindow(AppContext& context, kv::ColourTable& table, QWidget* parent)
    : QDialog(parent), context_(context), table_(table) {
  setWindowTitle(QStringLiteral("Color"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);

  grid_ = new QTableWidget(kv::kColourCount, kColumnCount);
  grid_->setItemDelegate(new GridDelegate(grid_));
  grid_->verticalHeader()->hide();
  grid_->verticalHeader()->setDefaultSectionSize(20);
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid_->horizontalHeader()->setHighlightSections(false);
  QStringList headers;
  int gridWidth = 2 * grid_->frameWidth() + grid_->verticalScrollBar()->sizeHint().width();
  for (int c = 0; c < kColumnCount; ++c) {
    headers << QString::fromLatin1(kHeaders[c]);
    grid_->setColumnWidth(c, kWidths[c]);
    gridWidth += kWidths[c];
  }
  grid_->setHorizontalHeaderLabels(headers);
  EnableCellCopy(grid_);
  grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setTextElideMode(Qt::ElideNone);
  grid_->setWordWrap(false);
  // The columns keep their widths; the grid shows more rows as the window grows.
  grid_->setFixedWidth(gridWidth);
  grid_->setMinimumHeight(420);
  // A selected cell keeps its look (the colour cells paint their own colour).
  QPalette gp = grid_->palette();
  gp.setColor(QPalette::Highlight, Qt::white);
  gp.setColor(QPalette::HighlightedText, gp.color(QPalette::Text));
  grid_->setPalette(gp);

  auto* group = new QGroupBox(QStringLiteral(" Color Table 8 bit "));
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(grid_);

  auto* side = new QVBoxLayout;
  for (int s = 0; s < 3; ++s) {
    side->addWidget(new QLabel(QString::fromLatin1(kSampleNames[s])));
    samples_[s] = new QWidget;
    samples_[s]->setObjectName(QString::fromLatin1(kSampleNames[s]));
    samples_[s]->setFixedSize(75, 40);
    samples_[s]->setAutoFillBackground(true);
    side->addWidget(samples_[s]);
  }
  side->addStretch(1);
  side->addWidget(new QLabel(QStringLiteral("Palette")));
  const std::pair<const char*, void (ColorWindow::*)()> buttons[] = {{"Import", &ColorWindow::importPalette},
                                                                     {"Export", &ColorWindow::exportPalette},
                                                                     {"Upload", &ColorWindow::uploadPalettes},
                                                                     {"Reset", &ColorWindow::resetTable},
                                                                     {"Ok", &ColorWindow::ok}};
  for (const auto& [text, slot] : buttons) {
    auto* b = new QPushButton(QString::fromLatin1(text));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, slot);
    side->addWidget(b);
  }

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(side);
  layout->addStretch(1);
  adjustSize();  // opens with 420 pixels of grid, and may be made smaller after that
  grid_->setMinimumHeight(150);

  // The table starts as the default at every start of the program; the
  // indices come from kv.ini.
  table_.reset();
  Guarded(this, [&] { table_.readSettings(context_.ini()); });
  fillGrid();
  connect(grid_, &QTableWidget::itemChanged, this, &ColorWindow::onItemChanged);
}

void ColorWindow::fillGrid() {
  updating_ = true;
  const Qt::ItemFlags fixed = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  for (int row = 0; row < kv::kColourCount; ++row) {
    grid_->setItem(row, kNum, NewItem(QString::number(row), fixed));
    grid_->setItem(row, kRgb, NewItem({}, fixed));
    grid_->setItem(row, kColour, NewItem({}, fixed));
    for (int c = kTrans; c <= kBackg; ++c) {
      auto* box = NewItem({}, fixed | Qt::ItemIsUserCheckable);
      box->setCheckState(Qt::Unchecked);
      grid_->setItem(row, c, box);
    }
    grid_->setItem(row, kAlpha, NewItem(QStringLiteral("0"), fixed | Qt::ItemIsEditable));
  }
  updating_ = false;
  refreshColours();
}

QColor ColorWindow::ScreenColour(uint32_t entry) {
  const uint32_t bgr = kv::RotateByte(entry);
  return QColor(int(bgr & 0xFF), int(bgr >> 8 & 0xFF), int(bgr >> 16 & 0xFF));
}

void ColorWindow::refreshColours() {
  updating_ = true;
  for (int row = 0; row < kv::kColourCount; ++row) {
    const uint32_t entry = table_.entry(row);
    grid_->item(row, kRgb)->setText(QLatin1Char('#') + QString::fromStdString(kv::PaletteLine(entry)));
    grid_->item(row, kColour)->setBackground(ScreenColour(entry));
  }
  updating_ = false;
  refreshIndices();
}

void ColorWindow::refreshIndices() {
  const kv::ColourIndices& i = table_.indices();
  const int rows[3] = {i.transparent, i.foreground, i.background};
  updating_ = true;
  for (int s = 0; s < 3; ++s) {
    for (int row = 0; row < kv::kColourCount; ++row) {
      grid_->item(row, kTrans + s)->setCheckState(row == rows[s] ? Qt::Checked : Qt::Unchecked);
    }
    QPalette p = samples_[s]->palette();
    p.setColor(samples_[s]->backgroundRole(), ScreenColour(table_.entry(rows[s])));
    samples_[s]->setPalette(p);
  }
  updating_ = false;
}

// A click on any box of an index column, set or not, makes its row that
// index and saves the indices.
void ColorWindow::onItemChanged(QTableWidgetItem* item) {
  if (updating_ || !IsIndexColumn(item->column())) return;
  kv::ColourIndices next = table_.indices();
  int* targets[3] = {&next.transparent, &next.foreground, &next.background};
  *targets[item->column() - kTrans] = item->row();
  table_.setIndices(next);
  refreshIndices();
  saveSettings();
}

void ColorWindow::saveSettings() {
  Guarded(this, [&] {
    kv::IniFile ini = context_.ini();
    table_.saveSettings(ini);
  });
}

QColor ColorWindow::sampleColour(Sample which) const {
  return samples_[which]->palette().color(samples_[which]->backgroundRole());
}

QPushButton* ColorWindow::button(const QString& text) const {
  for (auto* b : findChildren<QPushButton*>()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

void ColorWindow::importPalette() {
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Open;
  request.folder = context_.appDir();
  request.filter = kPaletteFilter;
  const QString file = context_.fileDialogs().ask(this, request);
  if (file.isEmpty()) return;
  Guarded(this, [&] { table_.setAll(kv::ImportPalette(ToPath(file))); });
  refreshColours();
}

void ColorWindow::exportPalette() {
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Save;
  // The dialog opens in the application folder with the name "std".
  request.folder = QDir(context_.appDir()).filePath(QStringLiteral("std"));
  request.filter = kPaletteFilter;
  QString file = context_.fileDialogs().ask(this, request);
  if (file.isEmpty()) return;
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".pal");
  Guarded(this, [&] { kv::ExportPalette(ToPath(file), table_.entries()); });
}

void ColorWindow::uploadPalettes() {
  if (Guarded(this, [&] { kv::UploadPalettes(context_.folders().appDir); })) {
    ShowMessage(this, MessageIcon::Information, QStringLiteral("Files unpacked !"));
  }
}

void ColorWindow::resetTable() {
  table_.reset();
  refreshColours();
  saveSettings();
}

void ColorWindow::ok() {
  saveSettings();
  refreshIndices();
  accept();
}

void ColorWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  refreshColours();
}

void ColorWindow::done(int result) {
  saveSettings();
  QDialog::done(result);
}

}  // namespace kvui
