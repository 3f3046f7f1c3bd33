#include "ui/fonts_editor.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "core/picture/picture_file.h"
#include "resources/colour/colour_table.h"
#include "resources/fonts/font_compile.h"
#include "resources/fonts/font_scan.h"
#include "resources/fonts/font_settings.h"
#include "resources/fonts/font_unpack.h"
#include "ui/common/app_context.h"
#include "ui/common/check_box_delegate.h"
#include "ui/common/grid_font.h"
#include "ui/common/grid_tools.h"
#include "ui/common/message_sink.h"
#include "ui/common/status_bar.h"
#include "ui/common/task_runner.h"
#include "ui/common/window_tools.h"
#include "ui/glyph_views.h"

namespace kvui {

namespace {

const char* const kHeaderRows[] = {"Start Adr Dirs", "Length Hdr FP", "Font Pages", "Length Hdr Dirs", "Font Dirs"};
const char* const kDirHeaders[] = {"Num", "Height", "Start FP", "End FP", "Start CP", "End CP", "Name Dir"};
constexpr int kDirWidths[] = {31, 45, 55, 55, 55, 55, 125};
const char* const kPageHeaders[] = {"Num", "Y mat", "X mat", "Start CP", "End CP", "Offset", "Length"};
constexpr int kPageWidths[] = {31, 45, 45, 60, 60, 90, 89};
const char* const kCodeHeaders[] = {"Num", "Name", "Char", "Height", "Width", "Num FP", "Sel"};
constexpr int kCodeWidths[] = {43, 103, 60, 60, 60, 64, 30};

// Skipped pictures named beneath the Read Dirs message, at most this many.
constexpr size_t kSkippedShown = 20;

QString Text(const std::string& s) { return QString::fromStdString(s); }

QTableWidgetItem* Cell(const QString& text, Qt::Alignment alignment = Qt::AlignHCenter) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(alignment | Qt::AlignVCenter);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

QTableWidget* MakeGrid(QWidget* parent, int columns, const char* const* headers, const int* widths) {
  auto* grid = new QTableWidget(0, columns, parent);
  for (int c = 0; c < columns; ++c) {
    auto* header = new QTableWidgetItem(QString::fromLatin1(headers[c]));
    header->setTextAlignment(Qt::AlignCenter);
    grid->setHorizontalHeaderItem(c, header);
    if (widths) grid->setColumnWidth(c, widths[c]);
  }
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  EnableCellCopy(grid);
  return grid;
}

void SetRow(QTableWidget* grid, int row, const QStringList& cells, int leftColumn = -1) {
  for (int c = 0; c < cells.size(); ++c) grid->setItem(row, c, Cell(cells[c], c == leftColumn ? Qt::AlignLeft : Qt::AlignHCenter));
}

bool IsHexCode(const QString& text) {
  if (text.isEmpty() || text.size() > 4) return false;
  return std::all_of(text.begin(), text.end(), [](QChar c) { return kv::HexDigitValue(char(c.toLatin1())) >= 0; });
}

}  // namespace

FontsEditor::FontsEditor(AppContext& context, kv::ColourTable& colours, QWidget* parent)
    : QDialog(parent), context_(context), colours_(colours) {
  setWindowTitle(QStringLiteral("Fonts.bin Editor") + QStringLiteral(" (ver. 1.2)"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  resize(721, 437);  // resizable; the grids get the room the window gains

  menuBar_ = new QMenuBar(this);
  QMenu* file = menuBar_->addMenu(QStringLiteral(" &File"));
  connect(file->addAction(QStringLiteral("Un&Pack")), &QAction::triggered, this, &FontsEditor::unpack);
  connect(file->addAction(QStringLiteral("&Read Dirs")), &QAction::triggered, this, &FontsEditor::readDirs);
  connect(file->addAction(QStringLiteral("&Compile")), &QAction::triggered, this, &FontsEditor::compile);
  codePagesMenu_ = menuBar_->addMenu(QStringLiteral(" C&odePages "));
  connect(codePagesMenu_->addAction(QStringLiteral("Select &All")), &QAction::triggered, this, &FontsEditor::selectAll);
  connect(codePagesMenu_->addAction(QStringLiteral("Un&Select")), &QAction::triggered, this, &FontsEditor::unselectAll);
  // Opening the menu brings its tab forward.
  connect(codePagesMenu_, &QMenu::aboutToShow, this, [this] {
    if (tabs_->isTabEnabled(kCodePagesTab)) tabs_->setCurrentIndex(kCodePagesTab);
  });
  connect(menuBar_->addAction(QStringLiteral(" E&xit ")), &QAction::triggered, this, &FontsEditor::close);

  // Left: the header and the glyph box.
  headerGrid_ = MakeGrid(this, 2, std::array<const char*, 2>{"Name", "Value"}.data(), nullptr);
  headerGrid_->setRowCount(5);
  headerGrid_->setColumnWidth(0, 110);
  headerGrid_->setColumnWidth(1, 70);
  for (int r = 0; r < 5; ++r) {
    headerGrid_->setItem(r, 0, Cell(QString::fromLatin1(kHeaderRows[r]), Qt::AlignLeft));
    headerGrid_->setItem(r, 1, Cell(QString()));
  }
  headerGrid_->setFixedWidth(184);
  headerGrid_->setFixedHeight(headerGrid_->horizontalHeader()->sizeHint().height() +
                              5 * headerGrid_->verticalHeader()->defaultSectionSize() + 4);
  headerGrid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  headerGrid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  glyphBox_ = new GlyphBox(this);
  auto* left = new QVBoxLayout;
  left->addWidget(headerGrid_);
  left->addWidget(glyphBox_, 0, Qt::AlignHCenter);
  left->addStretch(1);

  // Right: the two tabs.
  tabs_ = new QTabWidget(this);
  tabs_->setStyleSheet(QStringLiteral("QTabBar::tab:selected { color: blue; font-weight: bold; }"));
  auto* pagesTab = new QWidget(tabs_);
  dirGrid_ = MakeGrid(pagesTab, kDirColumns, kDirHeaders, kDirWidths);
  GrowColumnWithGrid(dirGrid_, kDirName);
  pageGrid_ = MakeGrid(pagesTab, kPageColumns, kPageHeaders, kPageWidths);
  pageGrid_->setFont(HexFittingFont(pageGrid_->font(), kPageWidths[kPageOffset]));
  pageGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  pageGrid_->setToolTip(QStringLiteral("Choose a page to see it whole below"));
  connect(pageGrid_, &QTableWidget::currentCellChanged, this, [this](int row) { showPage(row); });
  pageStrip_ = new PageStrip;
  stripArea_ = new QScrollArea(pagesTab);
  stripArea_->setWidget(pageStrip_);
  stripArea_->setWidgetResizable(false);
  stripArea_->setFixedHeight(72);
  auto* pagesLayout = new QVBoxLayout(pagesTab);
  pagesLayout->setContentsMargins(2, 2, 2, 2);
  pagesLayout->addWidget(dirGrid_, 2);
  pagesLayout->addWidget(pageGrid_, 3);
  pagesLayout->addWidget(stripArea_);
  tabs_->addTab(pagesTab, QStringLiteral(" FontPages "));

  auto* codesTab = new QWidget(tabs_);
  fontFilter_ = new QComboBox(codesTab);
  fontFilter_->addItem(QStringLiteral("All fonts"), QString());
  charFilter_ = new QLineEdit(codesTab);
  charFilter_->setPlaceholderText(QStringLiteral("Char or code"));
  charFilter_->setToolTip(QStringLiteral("One character, or up to four hex digits that begin the code"));
  charFilter_->setClearButtonEnabled(true);
  charFilter_->setMaximumWidth(140);
  connect(fontFilter_, &QComboBox::currentIndexChanged, this, [this] { applyFilter(); });
  connect(charFilter_, &QLineEdit::textChanged, this, [this] { applyFilter(); });
  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(new QLabel(QStringLiteral("Font"), codesTab));
  filterRow->addWidget(fontFilter_, 1);
  filterRow->addWidget(new QLabel(QStringLiteral("Char"), codesTab));
  filterRow->addWidget(charFilter_);
  codeGrid_ = MakeGrid(codesTab, kCodeColumns, kCodeHeaders, kCodeWidths);
  codeGrid_->setObjectName(QStringLiteral("CodeGrid"));
  codeGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  codeGrid_->setStyleSheet(QStringLiteral(
      "QTableWidget#CodeGrid { selection-background-color: #C8F0C8; selection-color: black; }"));
  codeGrid_->setItemDelegateForColumn(kCodeSel, new CentredCheckDelegate(codeGrid_));
  GrowColumnWithGrid(codeGrid_, kCodeName);
  connect(codeGrid_, &QTableWidget::cellDoubleClicked, this, &FontsEditor::onCodeDoubleClicked);
  auto* codesLayout = new QVBoxLayout(codesTab);
  codesLayout->setContentsMargins(2, 2, 2, 2);
  codesLayout->addLayout(filterRow);
  codesLayout->addWidget(codeGrid_, 1);
  tabs_->addTab(codesTab, QStringLiteral(" CodePages "));

  status_ = new StatusBar(this);
  runner_ = new TaskRunner(status_->progressBar(), this);
  runner_->addBlockedWidget(menuBar_);
  runner_->addBlockedWidget(codeGrid_);

  auto* body = new QHBoxLayout;
  body->addLayout(left);
  body->addWidget(tabs_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(menuBar_);
  layout->setContentsMargins(4, 0, 4, 0);
  layout->addLayout(body, 1);
  layout->addWidget(status_);
  clearAll();
}

QString FontsEditor::OpenRefusal(const AppContext& context) {
  return kv::FindFontFile(ToPath(context.romFolder())).empty() ? QString::fromLatin1(kv::kFontsNotFound) : QString();
}

QString FontsEditor::statusText() const { return status_->statusText(); }

void FontsEditor::setStatus(const QString& text) { status_->setStatusText(text); }

QAction* FontsEditor::menuAction(const QString& text) const { return FindMenuAction(menuBar_, text); }

void FontsEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;  // restored from the task bar: the lists stand
  CentreOnScreen(this);
  load();
}

void FontsEditor::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (!event->spontaneous()) clearAll();
}

void FontsEditor::closeEvent(QCloseEvent* event) {
  // Closing half-way would leave the command's work undone; Escape cancels it.
  if (runner_->isBusy()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void FontsEditor::reject() {
  if (runner_->isBusy()) {
    runner_->cancel();
    return;
  }
  QDialog::reject();
}

void FontsEditor::clearAll() {
  font_.reset();
  folders_.clear();
  glyphBox_->showBuiltIn();
  tabs_->setCurrentIndex(kFontPagesTab);
  tabs_->setTabEnabled(kCodePagesTab, true);
  for (int r = 0; r < headerGrid_->rowCount(); ++r) headerGrid_->item(r, 1)->setText(QString());
  dirGrid_->setRowCount(0);
  pageGrid_->setRowCount(0);
  pageStrip_->clear();
  fontFilter_->blockSignals(true);
  while (fontFilter_->count() > 1) fontFilter_->removeItem(1);
  fontFilter_->setCurrentIndex(0);
  fontFilter_->blockSignals(false);
  charFilter_->blockSignals(true);
  charFilter_->clear();
  charFilter_->blockSignals(false);
  clearGlyphs();
  setStatus(QString());
  resetProgress();
}

void FontsEditor::load() {
  clearAll();
  try {
    font_ = kv::LoadFontFile(ToPath(context_.romFolder()));
    fillTables(font_->tables);
    kv::IniFile ini = context_.ini();
    kv::SaveFontIni(ini, font_->tables);
    setStatus(Text(font_->tables.statusText()));
  } catch (const kv::Error& e) {
    // Shown once the window is on screen.
    QTimer::singleShot(0, this, [this, e] { ShowError(this, e); });
  }
}

void FontsEditor::fillTables(const kv::FontTables& t) {
  const QString values[] = {Text(kv::Hex4(t.header.StartAdrDir)), Text(kv::Hex4(t.header.LengthHdrFP)),
                            QString::number(t.counts.FontPages), Text(kv::Hex4(t.counts.LenNameDir)),
                            QString::number(t.counts.FontDirs)};
  for (int r = 0; r < 5; ++r) headerGrid_->item(r, 1)->setText(values[r]);

  dirGrid_->setRowCount(int(t.dirs.size()));
  for (int r = 0; r < dirGrid_->rowCount(); ++r) {
    const kv::TFontDir& d = t.dirs[size_t(r)];
    SetRow(dirGrid_, r,
           {QString::number(r + 1), QString::number(d.HeigthFont), QString::number(d.StFontPage),
            QString::number(d.EnFontPage), Text(kv::Hex4(d.StCodePage)), Text(kv::Hex4(d.EnCodePage)),
            Text(kv::FontNameText(d.name()))},
           kDirName);
  }
  pageGrid_->blockSignals(true);
  pageGrid_->setRowCount(int(t.pages.size()));
  for (int r = 0; r < pageGrid_->rowCount(); ++r) {
    const kv::TFontPage& p = t.pages[size_t(r)];
    SetRow(pageGrid_, r,
           {QString::number(r), QString::number(p.Y_Table), QString::number(p.X_Table), Text(kv::Hex4(p.StCodePage)),
            Text(kv::Hex4(p.EnCodePage)), Text(kv::Hex8(p.OffsetTab)), Text(kv::Hex8(p.LengthTab))});
  }
  pageGrid_->blockSignals(false);
  pageStrip_->clear();

  folders_ = kv::FontFolderNames(t.dirs);
  fontFilter_->blockSignals(true);
  while (fontFilter_->count() > 1) fontFilter_->removeItem(1);
  for (const std::string& name : folders_) fontFilter_->addItem(Text(name), Text(name));
  fontFilter_->setCurrentIndex(0);
  fontFilter_->blockSignals(false);
}

void FontsEditor::clearGlyphs() {
  glyphs_.clear();
  codeGrid_->setRowCount(0);
}

void FontsEditor::fillGlyphs(const kv::GlyphList& glyphs) {
  glyphs_ = glyphs;
  codeGrid_->setUpdatesEnabled(false);
  codeGrid_->setRowCount(int(glyphs.size()));
  for (int r = 0; r < codeGrid_->rowCount(); ++r) {
    const kv::GlyphEntry& g = glyphs[size_t(r)];
    SetRow(codeGrid_, r,
           {QString::number(r + 1), Text(g.name), Text(kv::GlyphCharText(g.code)), QString::number(g.height),
            QString::number(g.width), QString::number(g.page)});
    codeGrid_->item(r, kCodeName)->setToolTip(Text(g.font));
    QTableWidgetItem* sel = Cell(QString());
    sel->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    sel->setCheckState(g.selected ? Qt::Checked : Qt::Unchecked);
    codeGrid_->setItem(r, kCodeSel, sel);
  }
  codeGrid_->setUpdatesEnabled(true);
  applyFilter();
}

kv::GlyphList FontsEditor::glyphList() const {
  kv::GlyphList list = glyphs_;
  for (int r = 0; r < codeGrid_->rowCount() && size_t(r) < list.size(); ++r) {
    list[size_t(r)].selected = codeGrid_->item(r, kCodeSel)->checkState() == Qt::Checked;
  }
  return list;
}

void FontsEditor::setFilter(const QString& font, const QString& character) {
  const int index = fontFilter_->findData(font);
  fontFilter_->setCurrentIndex(std::max(0, index));
  charFilter_->setText(character);
  applyFilter();
}

void FontsEditor::applyFilter() {
  const QString font = fontFilter_->currentData().toString();
  const QString text = charFilter_->text();
  const bool byCode = text.size() > 1 && IsHexCode(text);
  for (int r = 0; r < codeGrid_->rowCount() && size_t(r) < glyphs_.size(); ++r) {
    const kv::GlyphEntry& g = glyphs_[size_t(r)];
    bool shown = font.isEmpty() || Text(g.font) == font;
    if (shown && !text.isEmpty()) {
      shown = byCode ? Text(g.name).startsWith(text, Qt::CaseInsensitive) : Text(kv::GlyphCharText(g.code)) == text;
    }
    codeGrid_->setRowHidden(r, !shown);
  }
}

bool FontsEditor::codePagesUsable() const { return tabs_->isTabEnabled(kCodePagesTab) && codeGrid_->rowCount() > 0; }

void FontsEditor::setAllChecked(bool checked) {
  if (!codePagesUsable()) return;
  for (int r = 0; r < codeGrid_->rowCount(); ++r) {
    if (!codeGrid_->isRowHidden(r)) codeGrid_->item(r, kCodeSel)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  }
}

void FontsEditor::selectAll() { setAllChecked(true); }

void FontsEditor::unselectAll() { setAllChecked(false); }

void FontsEditor::onCodeDoubleClicked(int row, int column) {
  if (column != kCodeSel) showGlyph(row);
}

void FontsEditor::showGlyph(int row) {
  if (row < 0 || size_t(row) >= glyphs_.size() || folders_.empty()) return;
  const kv::GlyphEntry& g = glyphs_[size_t(row)];
  if (g.dir >= folders_.size()) return;
  const auto file = ToPath(context_.fontsFolder()) / kv::PathFromUtf8(folders_[g.dir]) / kv::PathFromUtf8(g.name);
  std::error_code ec;
  if (!kv::fs::is_regular_file(file, ec)) return;  // a picture that is gone shows nothing
  try {
    glyphBox_->showGlyph(GlyphImage(kv::ReadPicture(file), colours_));
  } catch (const kv::Error& e) {
    ShowError(this, e);
  }
}

void FontsEditor::showPage(int page) {
  if (!font_ || page < 0 || size_t(page) >= font_->tables.pages.size()) {
    pageStrip_->clear();
    return;
  }
  const kv::TDataPage decoded = kv::DecodeFontPage(font_->bytes, font_->tables.pages[size_t(page)], size_t(page));
  QVector<int> starts;
  for (uint16_t x : decoded.PositionSym) starts.append(x);
  pageStrip_->setZoom(std::max(1, (stripArea_->height() - 24) / std::max<int>(1, decoded.MatrixByte.rows)));
  pageStrip_->setPage(PageImage(decoded, colours_), starts);
}

void FontsEditor::resetProgress() { ResetProgressBar(status_->progressBar()); }

void FontsEditor::failCommand(const kv::Error& error, const QString& status) {
  resetProgress();
  // A cancel was asked for: the status says so, no message box.
  if (error.kind() == kv::ErrorKind::Cancelled) {
    setStatus(QString::fromLatin1(kv::kCancelledText));
    return;
  }
  if (!status.isEmpty()) setStatus(status);
  ShowError(this, error);
}

void FontsEditor::unpack() {
  if (runner_->isBusy()) return;
  struct Unpacked {
    kv::LoadedFont font;
    kv::FontUnpackResult result;
  };
  runner_->run<Unpacked>(
      [rom = ToPath(context_.romFolder()), fonts = ToPath(context_.fontsFolder()), colours = colours_,
       ini = context_.ini()](kv::Progress& progress) mutable {
        Unpacked u{kv::LoadFontFile(rom), {}};
        u.result = kv::UnpackFonts(u.font, fonts, colours, ini, progress);
        return u;
      },
      [this](Unpacked& u) {
        font_ = std::move(u.font);
        fillTables(font_->tables);
        fillGlyphs(u.result.glyphs);
        setStatus(Text(u.result.statusText()));
        ShowMessage(this, MessageIcon::Information, QString::fromLatin1(kv::kFontsUnpacked));
        resetProgress();
      },
      [this](const kv::Error& e) { failCommand(e); });
}

void FontsEditor::readDirs() {
  if (runner_->isBusy() || !font_) return;
  clearGlyphs();
  tabs_->setCurrentIndex(kFontPagesTab);
  tabs_->setTabEnabled(kCodePagesTab, false);
  setStatus(QStringLiteral("Please wait ..."));
  runner_->run<kv::GlyphScanResult>(
      [tables = font_->tables, fonts = ToPath(context_.fontsFolder())](kv::Progress& progress) {
        return kv::ScanGlyphPictures(tables, fonts, progress);
      },
      [this](kv::GlyphScanResult& r) {
        tabs_->setTabEnabled(kCodePagesTab, true);
        resetProgress();
        setStatus(Text(r.statusText()));
        if (r.glyphs.empty()) {
          ShowMessage(this, MessageIcon::Warning, Text(r.messageText()));
          return;
        }
        fillGlyphs(r.glyphs);
        QStringList skipped;
        for (size_t i = 0; i < r.skipped.size() && i < kSkippedShown; ++i) {
          const kv::SkippedPicture& s = r.skipped[i];
          skipped << Text(s.font + "/" + s.name + ": " + s.why);
        }
        if (r.skipped.size() > kSkippedShown) skipped << QStringLiteral("... %1 more").arg(r.skipped.size() - kSkippedShown);
        if (!skipped.isEmpty()) skipped.prepend(QStringLiteral("Skipped pictures:"));
        ShowMessage(this, MessageIcon::Information, Text(r.messageText()), skipped.join(QLatin1Char('\n')));
        tabs_->setCurrentIndex(kCodePagesTab);
      },
      [this](const kv::Error& e) {
        tabs_->setTabEnabled(kCodePagesTab, true);
        failCommand(e);
      });
}

void FontsEditor::compile() {
  if (runner_->isBusy() || !font_) return;
  const kv::GlyphList glyphs = glyphList();
  if (glyphs.empty()) return;  // nothing listed: nothing happens
  kv::FontCompileOptions options;
  options.checkDir = context_.paths().checkDir;
  QPointer<FontsEditor> self(this);
  options.status = [self](const std::string& text) {
    if (!self) return;
    QMetaObject::invokeMethod(
        self, [self, text] {
          if (self) self->setStatus(Text(text));
        },
        Qt::QueuedConnection);
  };
  runner_->run<kv::FontCompileResult>(
      [tables = font_->tables, glyphs, ini = context_.ini(), rom = ToPath(context_.romFolder()),
       fonts = ToPath(context_.fontsFolder()), colours = colours_, options](kv::Progress& progress) {
        return kv::CompileFonts(tables, glyphs, ini, rom, fonts, colours, options, progress);
      },
      [this](kv::FontCompileResult& r) {
        setStatus(Text(r.statusText()));
        ShowMessage(this, MessageIcon::Information, QString::fromLatin1(kv::kCompiled));
        resetProgress();
      },
      [this](const kv::Error& e) { failCommand(e, QString::fromLatin1(kv::kCheckFailedStatus)); });
}

}  // namespace kvui
