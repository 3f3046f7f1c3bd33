/*
 * Shows the bitmaps.bin found in the ROM folder as a two-row header grid and one tab of picture
 * rows with thumbnails per group; a double click opens a PictureViewer dialog with the picture or
 * its frames, enlarged. load() clears everything, then on the next event-loop turn reads the file
 * and decodes a thumbnail per picture on the task runner. Its done handler keeps the shared file
 * in file_ and fills the header and group grids, whose rows point into that file. Unpack and
 * Compile also run on the runner and do nothing while it is busy. Hiding cancels a read, hides the
 * viewer and clears the grids.
 */
#include "ui/bitmaps_editor.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "resources/bitmaps/bitmaps_compile.h"
#include "resources/bitmaps/bitmaps_unpack.h"
#include "resources/colour/colour_table.h"
#include "ui/common/app_context.h"
#include "ui/common/grid_font.h"
#include "ui/common/grid_tools.h"
#include "ui/common/message_sink.h"
#include "ui/common/picture_image.h"
#include "ui/common/task_runner.h"

namespace kvui {

namespace {

// Widths in pixels of a group grid's columns, in the model's column order; the entry at kPicture
// is the thumbnail column's.
constexpr int kWidths[BitmapsEditor::kColumnCount] = {40, 75, 75, 50, 50, 50, 50, 50, 75, 72, 72};
const std::array<const char*, 7> kHeaderCells = {"Name", "FileConst", "LenHdrBmp", "LenHdrPict", "Groups", "Pictures", "Format Bmp"};
// One width per kHeaderCells title, seven in all.
constexpr int kHeaderWidths[] = {98, 97, 97, 97, 65, 75, 91};
constexpr int kHeaderRowHeight = 22;
// Thumbnails are fitted into this box, and group grid rows are its height plus 4, so 36 pixels.
const QSize kThumbnailBox(64, 32);
// Problems listed in one message box; the rest are counted.
constexpr int kListedProblems = 30;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Frames are laid out in a square grid.
int Columns(int frames) { return std::max(1, int(std::ceil(std::sqrt(double(frames))))); }

// At most kListedProblems lines, one per problem: 45 problems give 30 lines and "... and 15 more".
QString ProblemsText(const std::vector<std::string>& problems) {
  QStringList lines;
  for (size_t i = 0; i < problems.size() && i < size_t(kListedProblems); ++i) lines << Q(problems[i]);
  if (problems.size() > size_t(kListedProblems)) lines << QStringLiteral("... and %1 more").arg(problems.size() - kListedProblems);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

// ---------------------------------------------------------------------------

PictureViewer::PictureViewer(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  zoom_ = new QComboBox(this);
  // Item z - 1 carries zoom factor z as its data, which zoom() reads and setZoom() relies on.
  for (int z = 1; z <= 16; ++z) zoom_->addItem(QStringLiteral("%1 x").arg(z), z);
  connect(zoom_, &QComboBox::currentIndexChanged, this, &PictureViewer::render);
  area_ = new QScrollArea(this);
  area_->setAlignment(Qt::AlignCenter);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Zoom"), this));
  top->addWidget(zoom_);
  top->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(area_, 1);
  resize(640, 480);
}

int PictureViewer::zoom() const { return zoom_->currentData().toInt(); }

// Out-of-range factors are clamped first, so 20 selects the last item, 16 x.
void PictureViewer::setZoom(int zoom) { zoom_->setCurrentIndex(std::clamp(zoom, 1, 16) - 1); }

void PictureViewer::setPictures(const QString& title, const QVector<QImage>& frames, const QStringList& captions) {
  setWindowTitle(title);
  frames_ = frames;
  captions_ = captions;
  // Starting at 1 keeps the divisions below from dividing by zero when there are no frames or only
  // empty ones.
  int width = 1, height = 1;
  for (const QImage& f : frames_) {
    width = std::max(width, f.width());
    height = std::max(height, f.height());
  }
  // The largest enlargement at which all frames, in their grid, stay within 512 x 384.
  const int columns = Columns(int(frames_.size())), rows = (int(frames_.size()) + columns - 1) / columns;
  // Four 100 x 50 frames give 2 columns and 2 rows, so min(512 / 200, 384 / 100) = min(2, 3) = 2;
  // a frame wider than 512 gives 0, raised to 1. rows is 0 with no frames, hence its max.
  const int fit = std::clamp(std::min(512 / (width * columns), 384 / (height * std::max(1, rows))), 1, 16);
  // With signals blocked setZoom does not render; the one render below also covers new frames
  // shown at an unchanged zoom, where no signal would come.
  const QSignalBlocker block(zoom_);
  setZoom(fit);
  render();
}

// Builds a fresh content widget each time; setWidget replaces the scroll area's previous one,
// which Qt then deletes.
void PictureViewer::render() {
  auto* content = new QWidget;
  auto* grid = new QGridLayout(content);
  const int columns = Columns(int(frames_.size()));
  for (int i = 0; i < frames_.size(); ++i) {
    auto* picture = new QLabel(content);
    picture->setPixmap(QPixmap::fromImage(OnCheckerboard(frames_[i], zoom())));
    // value(i) gives an empty caption where there are fewer captions than frames.
    auto* caption = new QLabel(captions_.value(i), content);
    caption->setAlignment(Qt::AlignCenter);
    auto* cell = new QVBoxLayout;
    cell->addWidget(picture, 0, Qt::AlignCenter);
    cell->addWidget(caption);
    grid->addLayout(cell, i / columns, i % columns);
  }
  area_->setWidget(content);
}

// ---------------------------------------------------------------------------

// What showing the window reads: the file and a thumbnail per picture.
struct BitmapsEditor::Loaded {
  // Shared with file_ once loading ends; the group grid rows hold raw pointers into its pictures.
  std::shared_ptr<const kv::BitmapsFile> file;
  // One per entry of file->pictures, in the same order; a null image where the picture could not
  // be decoded.
  std::vector<QImage> thumbnails;
};

BitmapsEditor::BitmapsEditor(AppContext& context, const kv::ColourTable& colours, QWidget* parent)
    : EditorWindow(context, QStringLiteral("Bitmaps.bin Editor") + QStringLiteral(" (ver. 4.0 \"test\")"),
                   Footer::StatusBar, parent),
      colours_(colours) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  resize(692 + kWidths[kPicture], 508);  // resizable; the thumbnail column is added to the listed ones

  QMenu* file = addMenu(QStringLiteral(" &File "));
  addItem(file, QStringLiteral("Un&Pack"), &BitmapsEditor::unpack);
  addItem(file, QStringLiteral("&Compile"), &BitmapsEditor::compile);
  addExitItem(QStringLiteral(" E&xit "));

  auto* headerBox = new QGroupBox(QStringLiteral(" Header Bitmaps "), this);
  // Bold titles; what the boxes hold keeps the plain font.
  QFont bold = headerBox->font(), plain = headerBox->font();
  bold.setBold(true);
  plain.setBold(false);
  headerBox->setFont(bold);
  // Two rows: the titles, then "Value" and the values; titles and "Value"
  // are drawn bold on the colour of a button.
  std::vector<RecordGrid<HeaderCells>::Column> headerColumns;
  // Each column shows cell c of a HeaderCells record with an empty header title, since the titles
  // are a data row.
  for (size_t c = 0; c < kHeaderCells.size(); ++c)
    headerColumns.push_back({{QString()}, [c](const HeaderCells& cells, int) { return cells[c]; }});
  headerCells_ = new RecordGrid<HeaderCells>(std::move(headerColumns), this);
  // Only row 0 (the titles) and column 0 ("Value") get the button background and bold font; the
  // value cells keep the grid's plain font.
  headerCells_->setCellData([button = palette().button(), bold](const HeaderCells&, int row, int column, int role) -> QVariant {
    if (row != 0 && column != 0) return {};
    if (role == Qt::BackgroundRole) return button;
    if (role == Qt::FontRole) return bold;
    return {};
  });
  HeaderCells titles;
  for (size_t c = 0; c < titles.size(); ++c) titles[c] = QString::fromLatin1(kHeaderCells[c]);
  // Row 0 holds the titles and row 1 starts as just "Value"; clearHeader and fillHeader only ever
  // rewrite row 1.
  headerCells_->setRecords({titles, {QStringLiteral("Value")}});
  header_ = new QTableView(headerBox);
  header_->setFont(plain);
  SetUpGrid(header_, headerCells_, kHeaderWidths);
  header_->horizontalHeader()->hide();
  header_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  header_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (int r = 0; r < 2; ++r) header_->setRowHeight(r, kHeaderRowHeight);
  header_->verticalHeader()->setDefaultSectionSize(kHeaderRowHeight);
  // Fixed to exactly two rows plus the frame, so the header never scrolls or stretches.
  header_->setFixedHeight(2 * kHeaderRowHeight + 2 * header_->frameWidth());
  (new QVBoxLayout(headerBox))->addWidget(header_);

  auto* groupsBox = new QGroupBox(QStringLiteral(" Group Pictures "), this);
  groupsBox->setFont(bold);
  pages_ = new QTabWidget(groupsBox);
  pages_->setFont(plain);
  pages_->setStyleSheet(QStringLiteral("QTabBar::tab:selected { color: blue; font-weight: bold; }"));
  (new QVBoxLayout(groupsBox))->addWidget(pages_);
  // Tabs for kLeastPages groups exist before any file is read.
  setPageCount(kLeastPages);

  viewer_ = new PictureViewer(this);

  auto* content = new QVBoxLayout;
  content->addWidget(headerBox);
  content->addWidget(groupsBox, 1);
  setContent(content);
  setStatus(QString());
}

BitmapsEditor::~BitmapsEditor() = default;

// An empty text lets the editor open; any other text is the menu's refusal.
QString BitmapsEditor::OpenRefusal(const AppContext& context) {
  return kv::FindBitmapsFile(ToPath(context.romFolder())) ? QString() : QString::fromLatin1(kv::kBitmapsNotFoundMenu);
}

// Groups count from 1; a group outside 1 to the tab count gives nullptr.
QTableView* BitmapsEditor::groupGrid(int group) const {
  return group >= 1 && group <= grids_.size() ? grids_[group - 1] : nullptr;
}

// Surplus tabs are removed from the end and their grids deleted; each added grid's double-click
// handler captures its group, the tab's position counted from 1.
void BitmapsEditor::setPageCount(int count) {
  while (grids_.size() > count) {
    QTableView* grid = grids_.takeLast();
    pages_->removeTab(pages_->indexOf(grid));
    delete grid;
  }
  while (grids_.size() < count) {
    const int group = int(grids_.size()) + 1;
    auto* grid = new QTableView;
    using Row = PictureRow;
    auto hex8 = [](uint32_t v) { return Q(kv::Hex8(v)); };
    // Every column but Num and Picture dereferences r.picture, so a row must point at a picture
    // that is still alive.
    auto* model = new RecordGrid<Row>(
        {{{QStringLiteral("Num")}, [](const Row& r, int) { return QString::number(r.number); }},
         {{QStringLiteral("Offset")}, [hex8](const Row& r, int) { return hex8(r.picture->entry.OffsetPictFile); }},
         {{QStringLiteral("Length")}, [hex8](const Row& r, int) { return hex8(r.picture->entry.LengthPictFile); }},
         {{QStringLiteral("Flags")}, [](const Row& r, int) { return Q(kv::Hex2(r.picture->header.FlagsPict)); }},
         {{QStringLiteral("Pixel")}, [](const Row& r, int) { return Q(kv::Hex2(r.picture->header.PixelPict)); }},
         {{QStringLiteral("Width")}, [](const Row& r, int) { return QString::number(r.picture->header.WidthPict); }},
         {{QStringLiteral("Heigth")}, [](const Row& r, int) { return QString::number(r.picture->header.HeigthPict); }},
         {{QStringLiteral("Format")}, [](const Row& r, int) { return Q(kv::FormatPictText(r.picture->header.FormatPict)); }},
         {{QStringLiteral("Tr.Color")}, [hex8](const Row& r, int) { return hex8(r.picture->header.TranspColPict); }},
         {{QStringLiteral("LenPicture")}, [hex8](const Row& r, int) { return hex8(r.picture->header.LengthDataPic); }},
         {{QStringLiteral("Picture")}, [](const Row&, int) { return QString(); }}},
        grid);
    // The thumbnail, and what a double click on it shows.
    model->setCellData([](const Row& r, int, int column, int role) -> QVariant {
      // Only the thumbnail column of a row with a thumbnail gets a decoration and tooltip; its
      // text stays empty.
      if (column != kPicture || r.thumbnail.isNull()) return {};
      if (role == Qt::DecorationRole) return r.thumbnail;
      if (role == Qt::ToolTipRole) {
        return r.picture->kind == kv::PictureKind::Multi
                   ? QStringLiteral("%1 frames: double-click to see them").arg(r.picture->frames.size())
                   : QStringLiteral("Double-click to see the picture");
      }
      return {};
    });
    FitHexColumns(grid, kWidths[kOffset]);
    SetUpGrid(grid, model, kWidths);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->verticalHeader()->setDefaultSectionSize(kThumbnailBox.height() + 4);
    grid->setIconSize(kThumbnailBox);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(grid, &QTableView::doubleClicked, this,
            [this, group](const QModelIndex& index) { showPicture(group, index.row() + 1); });
    pages_->addTab(grid, QStringLiteral(" Group #%1 ").arg(group));
    grids_.push_back(grid);
  }
}

void BitmapsEditor::hidden() {
  runner()->cancel();  // a listing still being read is not wanted any more
  viewer_->hide();
  clearAll();
}

void BitmapsEditor::clearHeader() {
  // Blanks the values but keeps the "Value" label; the titles row is untouched.
  HeaderCells values;
  values[0] = QStringLiteral("Value");
  headerCells_->setRecord(1, values);
}

void BitmapsEditor::clearAll() {
  clearHeader();
  // The grids are emptied before file_ is released because their rows point into the file's
  // pictures.
  for (QTableView* grid : grids_) static_cast<RecordGrid<PictureRow>*>(grid->model())->clear();
  // Tabs added for the last file's groups are removed again.
  setPageCount(kLeastPages);
  file_.reset();
  setShownFile({});
  setStatus(QString());
}

void BitmapsEditor::fillHeader(const kv::TBitmapHeader& h) {
  headerCells_->setRecord(1, {QStringLiteral("Value"), Q(kv::Hex8(h.BmpFileConst)), Q(kv::Hex4(h.LenghtHdrBmp)),
                              Q(kv::Hex4(h.LengthHdrPict)), QString::number(h.CountGroup),
                              QString::number(h.CountPicture), Q(kv::Hex2(h.FormatBitmap))});
}

void BitmapsEditor::fillGroups(const Loaded& loaded) {
  const kv::BitmapsFile& file = *loaded.file;
  // At least kLeastPages tabs; tabs past CountGroup stay empty, as clearAll emptied them.
  setPageCount(std::max(kLeastPages, int(file.header.CountGroup)));
  for (int g = 1; g <= file.header.CountGroup; ++g) {
    std::vector<PictureRow> rows;
    for (int n = 1; n <= file.header.CountPicture; ++n) {
      // Pictures are stored group after group: with 10 per group, group 2 picture 3 is index 10 +
      // 2 = 12. The loops expect pictures and thumbnails to hold CountGroup times CountPicture
      // entries.
      const size_t index = size_t(g - 1) * file.header.CountPicture + size_t(n - 1);
      const QImage& thumbnail = loaded.thumbnails[index];
      // A null thumbnail gives a null pixmap, so that row shows no thumbnail and no tooltip.
      rows.push_back({n, &file.pictures[index], thumbnail.isNull() ? QPixmap() : QPixmap::fromImage(thumbnail)});
    }
    static_cast<RecordGrid<PictureRow>*>(groupGrid(g)->model())->setRecords(std::move(rows));
  }
}

// Returns the path, or an empty string after a warning when no file is found or it fails
// CheckBitmapsFile; callers stop on empty.
QString BitmapsEditor::bitmapsFile() {
  const auto found = kv::FindBitmapsFile(ToPath(context_.romFolder()));
  if (!found) {
    ShowMessage(this, MessageIcon::Warning, QString::fromLatin1(kv::kBitmapsNotFound));
    return {};
  }
  if (!kv::CheckBitmapsFile(*found)) {
    ShowMessage(this, MessageIcon::Warning, QString::fromLatin1(kv::kBitmapsError),
                ToQString(*found) + QStringLiteral(": not a bitmaps.bin (no format constant in its first 4 bytes)"));
    return {};
  }
  return ToQString(*found);
}

void BitmapsEditor::load() {
  clearAll();
  resetProgress();
  // The warnings come once the window is on screen.
  QTimer::singleShot(0, this, [this] {
    // The window may have been hidden again before this turn of the event loop.
    if (!isVisible()) return;
    if (runner()->isBusy()) {
      // A listing cancelled by the last hiding has not ended yet.
      connect(runner(), &TaskRunner::finished, this, &BitmapsEditor::load, Qt::SingleShotConnection);
      return;
    }
    const QString path = bitmapsFile();
    if (path.isEmpty()) return;
    setShownFile(path);
    runner()->run<Loaded>(
        [path = ToPath(path), colours = colours_.entries()](kv::Progress& progress) {
          Loaded loaded;
          auto file = std::make_shared<kv::BitmapsFile>(kv::ReadBitmapsFile(path));
          progress.setMaximum(int64_t(file->pictures.size()));
          loaded.thumbnails.resize(file->pictures.size());
          for (size_t i = 0; i < file->pictures.size(); ++i) {
            // Cancelling is looked at before each picture, and progress counts up to
            // pictures.size().
            progress.throwIfCancelled();
            const kv::BitmapPicture& p = file->pictures[i];
            // A multi-frame picture's thumbnail is its frame 0; -1 asks for the single picture.
            const auto decoded = kv::DecodeForSaving(*file, p, p.kind == kv::PictureKind::Multi ? 0 : -1, colours);
            if (decoded) loaded.thumbnails[i] = Thumbnail(ToQImage(decoded->picture), kThumbnailBox);
            progress.setValue(int64_t(i) + 1);
          }
          loaded.file = std::move(file);
          return loaded;
        },
        [this](Loaded& loaded) {
          // file_ takes the shared file before fillGroups, so the rows' pointers stay valid after
          // loaded goes away.
          file_ = loaded.file;
          fillHeader(file_->header);
          fillGroups(loaded);
          setStatus(Q(kv::BitmapsFoundText(file_->header)));
          resetProgress();
        },
        [this](const kv::Error& e) { failCommand(e); });
  });
}

void BitmapsEditor::showPicture(int group, int number) {
  // Ignores a call with no file loaded, or with a group or number outside the header's counts,
  // both counted from 1.
  if (!file_ || group < 1 || group > file_->header.CountGroup || number < 1 || number > file_->header.CountPicture)
    return;
  const kv::BitmapPicture& p = file_->at(group, number);
  QVector<QImage> frames;
  QStringList captions;
  const auto& colours = colours_.entries();
  if (p.kind == kv::PictureKind::Multi) {
    for (size_t f = 0; f < p.frames.size(); ++f) {
      // Frames that fail to decode are skipped, and each caption keeps its frame's own index,
      // counted from 0.
      if (const auto decoded = kv::DecodeForSaving(*file_, p, int(f), colours)) {
        frames << ToQImage(decoded->picture);
        captions << QStringLiteral("Frame %1").arg(f);
      }
    }
  } else if (const auto decoded = kv::DecodeForSaving(*file_, p, -1, colours)) {
    frames << ToQImage(decoded->picture);
    captions << QStringLiteral("%1 x %2").arg(p.header.WidthPict).arg(p.header.HeigthPict);
  }
  if (frames.isEmpty()) return;  // nothing that can be shown
  QString title = Q(kv::PictureLabel(group, number));
  // The count is of frames decoded, which can be fewer than p.frames.size().
  if (p.kind == kv::PictureKind::Multi) title += QStringLiteral(" (%1 frames)").arg(frames.size());
  viewer_->setPictures(title, frames, captions);
  viewer_->show();
  viewer_->raise();
}

void BitmapsEditor::unpack() {
  // Ignored while a task runs; the header values are cleared before the file is even checked.
  if (runner()->isBusy()) return;
  clearHeader();
  const QString path = bitmapsFile();
  if (path.isEmpty()) return;
  setStatus(QStringLiteral("Please wait ..."));
  runner()->run<kv::BitmapsUnpackResult>(
      [path = ToPath(path), folder = ToPath(context_.bitmapsFolder()), format = context_.pictureFormat(),
       colours = colours_.entries(), ini = context_.ini()](kv::Progress& progress) mutable {
        return kv::UnpackBitmaps(path, folder, format, colours, ini, progress);
      },
      [this](kv::BitmapsUnpackResult& r) {
        fillHeader(r.header);
        finishCommand(Q(r.statusText()), QString::fromLatin1(kv::kBitmapsUnpackedMessage));
        // Problems come after the status, in one box listing at most kListedProblems of them.
        if (!r.problems.empty()) {
          ShowMessage(this, MessageIcon::Warning, QString::fromLatin1(kv::kBitmapsUnpackProblems), ProblemsText(r.problems));
        }
      },
      [this](const kv::Error& e) { failCommand(e, QString()); });
}

void BitmapsEditor::compile() {
  if (runner()->isBusy()) return;
  const QString folder = askFor(FileDialogRequest::Kind::Folder, context_.bitmapsFolder(), {},
                                QString::fromLatin1(kv::kSelectImagesPrompt));
  if (folder.isEmpty()) return;  // cancelled: nothing to compile
  kv::BitmapsCompileRequest r;
  r.folder = ToPath(folder);
  r.bitmapsFolder = ToPath(context_.bitmapsFolder());
  r.romFolder = ToPath(context_.romFolder());
  r.colours = colours_.entries();
  // The folder's name sets the picture format for the rest of the run,
  // whatever the compile then finds.
  if (!r.folder.empty() && ToQString(r.folder) != context_.bitmapsFolder()) {
    context_.setPictureFormat(kv::FormatForFolder(r.folder, context_.pictureFormat()));
  }
  // Read after the possible change above, so the compile uses the format just set.
  r.format = context_.pictureFormat();
  setStatus(QStringLiteral("Please wait ..."));
  runner()->run<kv::BitmapsCompileResult>(
      [r, ini = context_.ini()](kv::Progress& progress) { return kv::CompileBitmaps(r, ini, progress); },
      [this](kv::BitmapsCompileResult& result) {
        finishCommand(Q(result.statusText()), QString::fromLatin1(kv::kBitmapsCompiledMessage));
      },
      [this](const kv::Error& e) { failCommand(e, QString()); });
}

}  // namespace kvui
