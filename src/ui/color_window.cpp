/*
 * Builds the colour table window: a grid of every colour table entry with index check boxes and an
 * Alpha column, three samples for the transparent, foreground and background indices, and palette
 * buttons. The window edits shown_, a copy of the table it was given. ColourGrid reads and writes
 * shown_, and its dataChanged signal repaints the samples. Ok saves shown_ to the ini settings and
 * copies it into the given table only if that succeeded. Showing the window again copies the given
 * table back into shown_, which discards edits that were not applied. Guarded wraps each file or
 * settings step so that a kv::Error or std::exception becomes a message box.
 */
#include "ui/color_window.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <exception>

#include "core/common/error.h"
#include "resources/colour/carried_palettes.h"
#include "resources/colour/colour_convert.h"
#include "resources/colour/colour_table.h"
#include "resources/colour/palette_file.h"
#include "ui/common/app_context.h"
#include "ui/common/check_box_delegate.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/grid_model.h"
#include "ui/common/grid_tools.h"
#include "ui/common/message_sink.h"

namespace kvui {

namespace {

// Widths in Column order; their sum of 350 pixels, plus the frames and the scroll bar, sets the
// grid's fixed width.
constexpr int kWidths[ColorWindow::kColumnCount] = {35, 65, 65, 45, 45, 45, 50};
const char* const kHeaders[ColorWindow::kColumnCount] = {"Num", "R G B", "Color", "Trans", "Foreg", "Backg", "Alpha"};
const char* const kSampleNames[3] = {"Transparent", "Foreground", "Background"};
const QString kPaletteFilter = QStringLiteral("*.pal (*.pal)");

// This relies on the three index columns being consecutive in Column.
bool IsIndexColumn(int column) { return column >= ColorWindow::kTrans && column <= ColorWindow::kBackg; }

// The index an index column sets.
template <typename Indices>
auto* Index(Indices& indices, int column) {
  // Any column other than kTrans or kForeg yields background, so callers must pass index columns
  // only. The template works on both const and non-const indices.
  return column == ColorWindow::kTrans   ? &indices.transparent
         : column == ColorWindow::kForeg ? &indices.foreground
                                         : &indices.background;
}

// Runs a command's file work; a refusal or failure becomes a warning box.
template <typename Work>
bool Guarded(QWidget* parent, Work&& work) {
  // A kv::Error goes to ShowError, and any other std::exception is shown as a warning with what()
  // decoded as local 8-bit text. Other exception types propagate. The result is true only when
  // work finished.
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

  // The colour cell is filled with its brush instead of the base painting, so neither the
  // selection highlight nor the text covers the colour.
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
    // The range matches the one ColourGrid::setText accepts.
    spin->setRange(0, 255);
    spin->setSingleStep(1);
    spin->setAlignment(Qt::AlignCenter);
    spin->setFrame(false);
    return spin;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
      // The stored text is read with toInt, so text that is not a number starts the spin box at 0.
      spin->setValue(index.data().toString().toInt());
      return;
    }
    CentredCheckDelegate::setEditorData(editor, index);
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
      // interpretText commits text typed but not yet taken by the spin box before value() is read.
      spin->interpretText();
      model->setData(index, QString::number(spin->value()));
      return;
    }
    CentredCheckDelegate::setModelData(editor, model, index);
  }
};

}  // namespace

// The grid over the table the window shows: index, "#RRGGBB", the colour,
// a check box per index column set in the row that index names (a click on
// any box of a column, set or not, makes its row that index) and "Alpha", a
// number 0..255 that is kept in the grid only.
class ColourGrid final : public GridModel {
 public:
  // alpha_ starts as "0" for every row and lives only in this model, so Reset, Import and
  // reopening the window leave it as it is.
  ColourGrid(kv::ColourTable& table, QObject* parent)
      : GridModel(Columns(), parent), table_(table), alpha_(kv::kColourCount, QStringLiteral("0")) {}

  // Called after shown_ was changed outside the model, so the views repaint every cell.
  void refresh() { cellsChanged(); }

 protected:
  int rows() const override { return kv::kColourCount; }
  QString cellText(int row, int column) const override {
    switch (column) {
      case ColorWindow::kNum:
        return QString::number(row);
      case ColorWindow::kRgb:
        // For example, an entry is shown as "#" followed by its PaletteLine text.
        return QLatin1Char('#') + QString::fromStdString(kv::PaletteLine(table_.entry(row)));
      case ColorWindow::kAlpha:
        return alpha_[size_t(row)];
      default:
        return {};
    }
  }
  QVariant cellData(int row, int column, int role) const override {
    // The brush uses ScreenColour, the same conversion as the samples.
    if (column == ColorWindow::kColour && role == Qt::BackgroundRole)
      return QBrush(ColorWindow::ScreenColour(table_.entry(row)));
    return {};
  }
  bool isCheckColumn(int column) const override { return IsIndexColumn(column); }
  // A box is checked only in the row its index names, so each index column shows at most one
  // checked row.
  bool isChecked(int row, int column) const override { return *Index(table_.indices(), column) == row; }
  // The requested state is ignored: any click, even on the checked box, moves the index to this
  // row. The indices are changed on a copy and set back as a whole.
  bool setChecked(int row, int column, bool) override {
    kv::ColourIndices next = table_.indices();
    *Index(next, column) = row;
    table_.setIndices(next);
    return true;
  }
  bool isEditable(int, int column) const override { return column == ColorWindow::kAlpha; }
  // Text that is not an integer, or lies outside 0..255, is refused; "300" returns false and the
  // cell keeps its old value.
  bool setText(int row, int, const QString& text) override {
    bool number = false;
    const int value = text.toInt(&number);
    if (!number || value < 0 || value > 255) return false;
    alpha_[size_t(row)] = QString::number(value);
    return true;
  }

 private:
  // One column per kHeaders title, each centred.
  static std::vector<GridColumn> Columns() {
    std::vector<GridColumn> columns;
    for (const char* title : kHeaders) columns.push_back({QString::fromLatin1(title), Qt::AlignHCenter});
    return columns;
  }
  // This reference is the window's shown_, not the table the window was given.
  kv::ColourTable& table_;
  std::vector<QString> alpha_;
};

ColorWindow::ColorWindow(AppContext& context, kv::ColourTable& table, QWidget* parent)
    : EditorWindow(context, QStringLiteral("Color"), Footer::None, parent), table_(table) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);

  // The table starts as the default at every start of the program; the
  // indices come from kv.ini.
  table_.reset();
  // If reading the settings fails, the default table stays and the error is shown; construction
  // goes on.
  Guarded(this, [&] { table_.readSettings(context_.ini()); });
  // shown_ must be filled before the model is built on it.
  shown_ = table_;

  model_ = new ColourGrid(shown_, this);
  grid_ = new QTableView;
  SetUpGrid(grid_, model_, kWidths);
  grid_->setItemDelegate(new GridDelegate(grid_));
  grid_->verticalHeader()->setDefaultSectionSize(20);
  grid_->horizontalHeader()->setHighlightSections(false);
  // The width is the frames, the vertical scroll bar and the column widths, so no horizontal
  // scrolling is ever needed.
  int gridWidth = 2 * grid_->frameWidth() + grid_->verticalScrollBar()->sizeHint().width();
  for (int w : kWidths) gridWidth += w;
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
  // A click on a box moves its index: the samples follow.
  connect(model_, &QAbstractItemModel::dataChanged, this, &ColorWindow::refreshSamples);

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

  auto* content = new QHBoxLayout;
  content->addWidget(group);
  content->addLayout(side);
  content->addStretch(1);
  setContent(content);
  // The grid's minimum height is 420 while the window takes its size, then is lowered so the user
  // can shrink the window.
  adjustSize();  // opens with 420 pixels of grid, and may be made smaller after that
  grid_->setMinimumHeight(150);
  refreshSamples();
}

// The entry goes through RotateByte. The low byte of the result becomes red, the next green and
// the third blue; the top byte is dropped.
QColor ColorWindow::ScreenColour(uint32_t entry) {
  const uint32_t bgr = kv::RotateByte(entry);
  return QColor(int(bgr & 0xFF), int(bgr >> 8 & 0xFF), int(bgr >> 16 & 0xFF));
}

void ColorWindow::refreshColours() {
  model_->refresh();
  refreshSamples();
}

// The samples read shown_, so they show edits that are not yet applied.
void ColorWindow::refreshSamples() {
  const kv::ColourIndices& i = shown_.indices();
  const int rows[3] = {i.transparent, i.foreground, i.background};
  for (int s = 0; s < 3; ++s) {
    QPalette p = samples_[s]->palette();
    p.setColor(samples_[s]->backgroundRole(), ScreenColour(shown_.entry(rows[s])));
    samples_[s]->setPalette(p);
  }
}

// Only entries and indices are compared, so Alpha edits alone never count as unsaved.
bool ColorWindow::hasUnsavedChanges() const {
  return shown_.entries() != table_.entries() || shown_.indices() != table_.indices();
}

QString ColorWindow::unsavedQuestion() const {
  return QStringLiteral("The colour table was changed and is not applied. Apply it (Ok) ?");
}

// table_ takes shown_ only when the settings were saved, so a failed save keeps the change counted
// as unsaved.
bool ColorWindow::apply() {
  const bool saved = Guarded(this, [&] {
    kv::IniFile ini = context_.ini();
    shown_.saveSettings(ini);
  });
  if (saved) table_ = shown_;
  return saved;
}

QColor ColorWindow::sampleColour(Sample which) const {
  return samples_[which]->palette().color(samples_[which]->backgroundRole());
}

// Returns the first child button with exactly this text, or nullptr.
QPushButton* ColorWindow::button(const QString& text) const {
  for (auto* b : findChildren<QPushButton*>()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

void ColorWindow::importPalette() {
  const QString file = askFor(FileDialogRequest::Kind::Open, context_.appDir(), kPaletteFilter);
  if (file.isEmpty()) return;
  // The file name is shown only when the import succeeded, but the grid and samples are refreshed
  // either way.
  if (Guarded(this, [&] { shown_.setAll(kv::ImportPalette(ToPath(file))); })) setShownFile(file);
  refreshColours();
}

void ColorWindow::exportPalette() {
  // The dialog opens in the application folder with the name "std".
  QString file = askFor(FileDialogRequest::Kind::Save, QDir(context_.appDir()).filePath(QStringLiteral("std")),
                        kPaletteFilter);
  if (file.isEmpty()) return;
  // A name typed without an extension gets ".pal", so "std" becomes "std.pal".
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".pal");
  Guarded(this, [&] { kv::ExportPalette(ToPath(file), shown_.entries()); });
}

void ColorWindow::uploadPalettes() {
  // The message appears only when the upload finished without an exception.
  if (Guarded(this, [&] { kv::UploadPalettes(context_.folders().appDir); })) {
    ShowMessage(this, MessageIcon::Information, QStringLiteral("Files unpacked !"));
  }
}

void ColorWindow::resetTable() {
  // Only shown_ is reset; the given table keeps its values until Ok.
  shown_.reset();
  setShownFile({});
  refreshColours();
}

void ColorWindow::ok() {
  if (apply()) accept();
}

void ColorWindow::shown() {
  // Edits that were not applied before the window was hidden are discarded here.
  shown_ = table_;
  setShownFile({});
  refreshColours();
}

}  // namespace kvui
