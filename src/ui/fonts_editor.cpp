/*
 * Shows and edits a font file's tables and glyph pictures. The header, directory and page grids
 * come from the loaded tables; selecting a page decodes it into the strip, and a glyph row shows
 * its picture file. The Unpack, Read Dirs and Compile commands each run through the task runner.
 * Their worker lambdas capture copies of the tables, paths, colours and ini, and their done
 * callbacks replace font_ or the glyph list on the window thread. The CodePages filter hides rows,
 * and Select All or UnSelect changes only the visible rows.
 */
#include "ui/fonts_editor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <span>

#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "core/picture/picture_file.h"
#include "resources/colour/colour_table.h"
#include "resources/fonts/font_compile.h"
#include "resources/fonts/font_scan.h"
#include "resources/fonts/font_settings.h"
#include "resources/fonts/font_unpack.h"
#include "ui/common/app_context.h"
#include "ui/common/grid_font.h"
#include "ui/common/grid_tools.h"
#include "ui/common/message_sink.h"
#include "ui/common/task_runner.h"
#include "ui/glyph_views.h"

namespace kvui {

namespace {

// Header captions in the order fillTables writes its values. The five rows match the five-row
// height given to headerGrid_.
const char* const kHeaderRows[] = {"Start Adr Dirs", "Length Hdr FP", "Font Pages", "Length Hdr Dirs", "Font Dirs"};
constexpr int kHeaderWidths[] = {110, 70};
// One width per column, in the column order of each RecordGrid below.
constexpr int kDirWidths[] = {31, 45, 55, 55, 55, 55, 125};
constexpr int kPageWidths[] = {31, 45, 45, 60, 60, 90, 89};
constexpr int kCodeWidths[] = {43, 103, 60, 60, 60, 64, 30};

// Skipped pictures named beneath the Read Dirs message, at most this many.
constexpr size_t kSkippedShown = 20;

QString Text(const std::string& s) { return QString::fromStdString(s); }

QTableView* MakeGrid(QWidget* parent, QAbstractItemModel* model, std::span<const int> widths) {
  auto* grid = new QTableView(parent);
  SetUpGrid(grid, model, widths);
  // Each row is the font height plus 6 pixels.
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
  return grid;
}

// True for 1 to 4 characters that are all hex digits by HexDigitValue. For example, "1f" is true,
// while "" and "G" are false.
bool IsHexCode(const QString& text) {
  if (text.isEmpty() || text.size() > 4) return false;
  return std::all_of(text.begin(), text.end(), [](QChar c) { return kv::HexDigitValue(char(c.toLatin1())) >= 0; });
}

}  // namespace

FontsEditor::FontsEditor(AppContext& context, kv::ColourTable& colours, QWidget* parent)
    : EditorWindow(context, QStringLiteral("Fonts.bin Editor") + QStringLiteral(" (ver. 1.2)"), Footer::StatusBar,
                   parent),
      colours_(colours) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  resize(721, 437);  // resizable; the grids get the room the window gains

  QMenu* file = addMenu(QStringLiteral(" &File"));
  addItem(file, QStringLiteral("Un&Pack"), &FontsEditor::unpack);
  addItem(file, QStringLiteral("&Read Dirs"), &FontsEditor::readDirs);
  addItem(file, QStringLiteral("&Compile"), &FontsEditor::compile);
  codePagesMenu_ = addMenu(QStringLiteral(" C&odePages "));
  addItem(codePagesMenu_, QStringLiteral("Select &All"), &FontsEditor::selectAll);
  addItem(codePagesMenu_, QStringLiteral("Un&Select"), &FontsEditor::unselectAll);
  // Opening the menu brings its tab forward.
  connect(codePagesMenu_, &QMenu::aboutToShow, this, [this] {
    // During Read Dirs the tab is disabled, so opening the menu then leaves the current tab alone.
    if (tabs_->isTabEnabled(kCodePagesTab)) tabs_->setCurrentIndex(kCodePagesTab);
  });
  addExitItem(QStringLiteral(" E&xit "));

  // Left: the header and the glyph box.
  header_ = new RecordGrid<HeaderRow>({{{QStringLiteral("Name"), Qt::AlignLeft}, [](const HeaderRow& r, int) { return r.name; }},
                                       {{QStringLiteral("Value")}, [](const HeaderRow& r, int) { return r.value; }}},
                                      this);
  // Five empty rows, captioned by clearAll and filled by fillTables.
  header_->setRecords(std::vector<HeaderRow>(std::size(kHeaderRows)));
  headerGrid_ = MakeGrid(this, header_, kHeaderWidths);
  headerGrid_->setFixedWidth(184);
  // The height is the column header plus five rows plus 4 pixels. Scroll bars are off, so the grid
  // shows exactly the five header rows.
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
  using Dir = kv::TFontDir;
  dirs_ = new RecordGrid<Dir>(
      {{{QStringLiteral("Num")}, [](const Dir&, int row) { return QString::number(row + 1); }},
       {{QStringLiteral("Height")}, [](const Dir& d, int) { return QString::number(d.HeigthFont); }},
       {{QStringLiteral("Start FP")}, [](const Dir& d, int) { return QString::number(d.StFontPage); }},
       {{QStringLiteral("End FP")}, [](const Dir& d, int) { return QString::number(d.EnFontPage); }},
       {{QStringLiteral("Start CP")}, [](const Dir& d, int) { return Text(kv::Hex4(d.StCodePage)); }},
       {{QStringLiteral("End CP")}, [](const Dir& d, int) { return Text(kv::Hex4(d.EnCodePage)); }},
       {{QStringLiteral("Name Dir"), Qt::AlignLeft}, [](const Dir& d, int) { return Text(kv::FontNameText(d.name())); }}},
      this);
  dirGrid_ = MakeGrid(pagesTab, dirs_, kDirWidths);
  // The Name Dir column takes the width the grid gains when the window grows.
  GrowColumnWithGrid(dirGrid_, kDirName);
  using Page = kv::TFontPage;
  pages_ = new RecordGrid<Page>(
      {{{QStringLiteral("Num")}, [](const Page&, int row) { return QString::number(row); }},
       {{QStringLiteral("Y mat")}, [](const Page& p, int) { return QString::number(p.Y_Table); }},
       {{QStringLiteral("X mat")}, [](const Page& p, int) { return QString::number(p.X_Table); }},
       {{QStringLiteral("Start CP")}, [](const Page& p, int) { return Text(kv::Hex4(p.StCodePage)); }},
       {{QStringLiteral("End CP")}, [](const Page& p, int) { return Text(kv::Hex4(p.EnCodePage)); }},
       {{QStringLiteral("Offset")}, [](const Page& p, int) { return Text(kv::Hex8(p.OffsetTab)); }},
       {{QStringLiteral("Length")}, [](const Page& p, int) { return Text(kv::Hex8(p.LengthTab)); }}},
      this);
  pageGrid_ = MakeGrid(pagesTab, pages_, kPageWidths);
  FitHexColumns(pageGrid_, kPageWidths[kPageOffset]);
  pageGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  pageGrid_->setToolTip(QStringLiteral("Choose a page to see it whole below"));
  connect(pageGrid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { showPage(current.row()); });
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
  // Item 0 carries empty data, which applyFilter reads as "all fonts". clearAll and fillTables
  // remove every item after it.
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
  using Glyph = kv::GlyphEntry;
  glyphs_ = new RecordGrid<Glyph>(
      {{{QStringLiteral("Num")}, [](const Glyph&, int row) { return QString::number(row + 1); }},
       {{QStringLiteral("Name")}, [](const Glyph& g, int) { return Text(g.name); }},
       {{QStringLiteral("Char")}, [](const Glyph& g, int) { return Text(kv::GlyphCharText(g.code)); }},
       {{QStringLiteral("Height")}, [](const Glyph& g, int) { return QString::number(g.height); }},
       {{QStringLiteral("Width")}, [](const Glyph& g, int) { return QString::number(g.width); }},
       {{QStringLiteral("Num FP")}, [](const Glyph& g, int) { return QString::number(g.page); }},
       {{QStringLiteral("Sel")}, {}}},
      this);
  // The picture's name tells its font in a tool tip.
  glyphs_->setCellData([](const Glyph& g, int, int column, int role) -> QVariant {
    // Only the Name column gets a tool tip, which shows the glyph's font.
    return column == kCodeName && role == Qt::ToolTipRole ? QVariant(Text(g.font)) : QVariant();
  });
  codeGrid_ = MakeGrid(codesTab, glyphs_, kCodeWidths);
  codeGrid_->setObjectName(QStringLiteral("CodeGrid"));
  codeGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  codeGrid_->setStyleSheet(QStringLiteral(
      "QTableView#CodeGrid { selection-background-color: #C8F0C8; selection-color: black; }"));
  GrowColumnWithGrid(codeGrid_, kCodeName);
  // A double click on the box column only toggles the box.
  connect(codeGrid_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    // A double click on any other column shows that glyph's picture.
    if (index.column() != kCodeSel) showGlyph(index.row());
  });
  auto* codesLayout = new QVBoxLayout(codesTab);
  codesLayout->setContentsMargins(2, 2, 2, 2);
  codesLayout->addLayout(filterRow);
  codesLayout->addWidget(codeGrid_, 1);
  tabs_->addTab(codesTab, QStringLiteral(" CodePages "));

  // The code grid is disabled while any command runs, so its checks cannot change mid-command.
  runner()->addBlockedWidget(codeGrid_);

  auto* body = new QHBoxLayout;
  body->addLayout(left);
  body->addWidget(tabs_, 1);
  setContent(body);
  // This sets up the empty starting state: no font, header captions only, FontPages tab in front.
  clearAll();
}

QString FontsEditor::OpenRefusal(const AppContext& context) {
  // An empty string means the window may open. Otherwise the result is the refusal message, given
  // when no font file is found under the ROM folder.
  return kv::FindFontFile(ToPath(context.romFolder())).empty() ? QString::fromLatin1(kv::kFontsNotFound) : QString();
}

void FontsEditor::clearAll() {
  font_.reset();
  folders_.clear();
  glyphBox_->showBuiltIn();
  tabs_->setCurrentIndex(kFontPagesTab);
  tabs_->setTabEnabled(kCodePagesTab, true);
  for (int r = 0; r < header_->rowCount(); ++r) header_->setRecord(r, {QString::fromLatin1(kHeaderRows[r]), QString()});
  dirs_->clear();
  pages_->clear();
  pageStrip_->clear();
  // Signals are blocked so that removing filter items and clearing the text do not run applyFilter
  // against a half-cleared state.
  fontFilter_->blockSignals(true);
  while (fontFilter_->count() > 1) fontFilter_->removeItem(1);
  fontFilter_->setCurrentIndex(0);
  fontFilter_->blockSignals(false);
  charFilter_->blockSignals(true);
  charFilter_->clear();
  charFilter_->blockSignals(false);
  glyphs_->clear();
  setShownFile({});
  setStatus(QString());
  resetProgress();
}

void FontsEditor::load() {
  // The window is cleared first, so a failed load leaves it empty rather than showing an older
  // font.
  clearAll();
  try {
    font_ = kv::LoadFontFile(ToPath(context_.romFolder()));
    setShownFile(ToQString(font_->path));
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
  // The values follow the order of kHeaderRows, so row r pairs a caption with its value.
  const QString values[] = {Text(kv::Hex4(t.header.StartAdrDir)), Text(kv::Hex4(t.header.LengthHdrFP)),
                            QString::number(t.counts.FontPages), Text(kv::Hex4(t.counts.LenNameDir)),
                            QString::number(t.counts.FontDirs)};
  for (int r = 0; r < header_->rowCount(); ++r) header_->setRecord(r, {QString::fromLatin1(kHeaderRows[r]), values[r]});
  dirs_->setRecords(t.dirs);
  pages_->setRecords(t.pages);
  pageStrip_->clear();

  // folders_ is indexed by GlyphEntry::dir in showGlyph.
  folders_ = kv::FontFolderNames(t.dirs);
  // Signals are blocked while the list is refilled, and the filter is reset to "All fonts";
  // fillGlyphs runs applyFilter afterwards.
  fontFilter_->blockSignals(true);
  while (fontFilter_->count() > 1) fontFilter_->removeItem(1);
  for (const std::string& name : folders_) fontFilter_->addItem(Text(name), Text(name));
  fontFilter_->setCurrentIndex(0);
  fontFilter_->blockSignals(false);
}

void FontsEditor::fillGlyphs(const kv::GlyphList& glyphs) {
  std::vector<bool> checked;
  // Each row's check starts from the entry's selected flag; glyphList copies the checks back the
  // other way.
  for (const kv::GlyphEntry& g : glyphs) checked.push_back(g.selected);
  glyphs_->setRecords(glyphs, std::move(checked));
  applyFilter();
}

kv::GlyphList FontsEditor::glyphList() const {
  kv::GlyphList list = glyphs_->records();
  // The records and the checks are read by the same index, so they are assumed to be the same
  // length.
  for (size_t r = 0; r < list.size(); ++r) list[r].selected = glyphs_->checks()[r];
  return list;
}

void FontsEditor::setFilter(const QString& font, const QString& character) {
  const int index = fontFilter_->findData(font);
  // A font not in the list gives -1, which falls back to item 0, "All fonts".
  fontFilter_->setCurrentIndex(std::max(0, index));
  charFilter_->setText(character);
  applyFilter();
}

void FontsEditor::applyFilter() {
  const QString font = fontFilter_->currentData().toString();
  const QString text = charFilter_->text();
  // A single character is compared with the glyph's character text. Two to four hex digits match
  // the start of the picture name, ignoring case. For example, "A" matches the glyph whose
  // character is "A", while "41" matches names that begin with "41". Text that is not hex is
  // compared whole with the character text.
  const bool byCode = text.size() > 1 && IsHexCode(text);
  const kv::GlyphList& glyphs = glyphs_->records();
  for (int r = 0; r < int(glyphs.size()); ++r) {
    const kv::GlyphEntry& g = glyphs[size_t(r)];
    // Empty filter data stands for all fonts.
    bool shown = font.isEmpty() || Text(g.font) == font;
    if (shown && !text.isEmpty()) {
      shown = byCode ? Text(g.name).startsWith(text, Qt::CaseInsensitive) : Text(kv::GlyphCharText(g.code)) == text;
    }
    // Hidden rows are the ones setAllChecked leaves alone.
    codeGrid_->setRowHidden(r, !shown);
  }
}

bool FontsEditor::codePagesUsable() const { return tabs_->isTabEnabled(kCodePagesTab) && glyphs_->rowCount() > 0; }

void FontsEditor::setAllChecked(bool checked) {
  if (!codePagesUsable()) return;
  // Only the visible rows change, so Select All applies to the current filter.
  glyphs_->setAllChecked(checked, [this](int row) { return !codeGrid_->isRowHidden(row); });
}

void FontsEditor::selectAll() { setAllChecked(true); }

void FontsEditor::unselectAll() { setAllChecked(false); }

void FontsEditor::showGlyph(int row) {
  // folders_ stays empty until tables have been filled, so nothing is shown before Unpack or load.
  if (row < 0 || row >= glyphs_->rowCount() || folders_.empty()) return;
  const kv::GlyphEntry& g = glyphs_->record(row);
  if (g.dir >= folders_.size()) return;
  // The path is the fonts folder, then the folder named by the glyph's dir, then the picture name.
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
  // Zoom is (strip area height − 24) divided by the page's matrix rows, and at least 1. For
  // example, a height of 72 with 16 rows gives 48 / 16 = 3.
  pageStrip_->setZoom(std::max(1, (stripArea_->height() - 24) / std::max<int>(1, decoded.MatrixByte.rows)));
  pageStrip_->setPage(PageImage(decoded, colours_), starts);
}

void FontsEditor::unpack() {
  if (runner()->isBusy()) return;
  struct Unpacked {
    kv::LoadedFont font;
    kv::FontUnpackResult result;
  };
  runner()->run<Unpacked>(
      [rom = ToPath(context_.romFolder()), fonts = ToPath(context_.fontsFolder()), colours = colours_,
       ini = context_.ini()](kv::Progress& progress) mutable {
        // The font file is read again on the worker. font_ is replaced only in the done callback,
        // so a failure keeps the old tables.
        Unpacked u{kv::LoadFontFile(rom), {}};
        u.result = kv::UnpackFonts(u.font, fonts, colours, ini, progress);
        return u;
      },
      [this](Unpacked& u) {
        font_ = std::move(u.font);
        fillTables(font_->tables);
        fillGlyphs(u.result.glyphs);
        finishCommand(Text(u.result.statusText()), QString::fromLatin1(kv::kFontsUnpacked));
      },
      [this](const kv::Error& e) { failCommand(e); });
}

void FontsEditor::readDirs() {
  if (runner()->isBusy() || !font_) return;
  // The old glyph list is dropped and the CodePages tab is disabled during the scan. Both the done
  // path and the failed path enable it again.
  glyphs_->clear();
  tabs_->setCurrentIndex(kFontPagesTab);
  tabs_->setTabEnabled(kCodePagesTab, false);
  setStatus(QStringLiteral("Please wait ..."));
  runner()->run<kv::GlyphScanResult>(
      [tables = font_->tables, fonts = ToPath(context_.fontsFolder())](kv::Progress& progress) {
        return kv::ScanGlyphPictures(tables, fonts, progress);
      },
      [this](kv::GlyphScanResult& r) {
        tabs_->setTabEnabled(kCodePagesTab, true);
        resetProgress();
        setStatus(Text(r.statusText()));
        // When no glyphs were found, a warning is shown and the FontPages tab stays in front with
        // an empty list.
        if (r.glyphs.empty()) {
          ShowMessage(this, MessageIcon::Warning, Text(r.messageText()));
          return;
        }
        fillGlyphs(r.glyphs);
        QStringList skipped;
        // At most kSkippedShown are named. For example, 25 skipped pictures give 20 lines plus
        // "... 5 more", under the "Skipped pictures:" heading.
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
  if (runner()->isBusy() || !font_) return;
  // The glyph list, with its current checks, is copied before the worker starts. An empty list
  // ends the command here.
  const kv::GlyphList glyphs = glyphList();
  if (glyphs.empty()) return;  // nothing listed: nothing happens
  kv::FontCompileOptions options;
  options.checkDir = context_.paths().checkDir;
  QPointer<FontsEditor> self(this);
  // The status callback is called on the worker thread. It queues the text to the window's thread,
  // and the QPointer check skips the update once the window is gone.
  options.status = [self](const std::string& text) {
    if (!self) return;
    QMetaObject::invokeMethod(
        self, [self, text] {
          if (self) self->setStatus(Text(text));
        },
        Qt::QueuedConnection);
  };
  runner()->run<kv::FontCompileResult>(
      [tables = font_->tables, glyphs, ini = context_.ini(), rom = ToPath(context_.romFolder()),
       fonts = ToPath(context_.fontsFolder()), colours = colours_, options](kv::Progress& progress) {
        return kv::CompileFonts(tables, glyphs, ini, rom, fonts, colours, options, progress);
      },
      [this](kv::FontCompileResult& r) { finishCommand(Text(r.statusText()), QString::fromLatin1(kv::kCompiled)); },
      [this](const kv::Error& e) { failCommand(e, QString::fromLatin1(kv::kCheckFailedStatus)); });
}

}  // namespace kvui
