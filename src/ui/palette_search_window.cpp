/*
 * Drives the palette search from one dialog. It reads Pri.bin into memory and hands each search,
 * palette read, render and filter step to the task runner as a background job, then refreshes the
 * two list models from the results. AddressListModel collects the addresses a search reports, one
 * row each plus a trailing empty row. RenderListModel lists the renders in the work folder and
 * draws their thumbnails only when a view asks for them, keeping them in a cache. Between commands
 * the window keeps three pieces of shared state: the Pri.bin bytes, the path they came from, and
 * the top-left pixel index of the last render run that produced something.
 */
#include "ui/palette_search_window.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <array>
#include <climits>

#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "resources/colour/colour_table.h"
#include "core/picture/picture_file.h"
#include "resources/colour/palette_file.h"
#include "ui/common/app_context.h"
#include "ui/common/grid_tools.h"
#include "ui/common/message_sink.h"
#include "ui/common/task_runner.h"
#include "ui/common/window_tools.h"

namespace kvui {

namespace {

// Maximum total cost of the thumbnail QCache. Each insert uses the default cost of 1, so up to
// 4000 pixmaps stay cached.
constexpr int kThumbnailCacheCost = 4000;  // thumbnails kept in memory
// Save-dialog filter. exportPalette appends .pal itself when the chosen name has no suffix.
const QString kPaletteFilter = QStringLiteral("*.pal (*.pal)");

}  // namespace

// ---- AddressListModel

AddressListModel::AddressListModel(QObject* parent)
    : GridModel({{QStringLiteral("Num")}, {QStringLiteral("Address")}}, parent) {}

// One row per address plus a trailing empty row, capped at INT_MAX because Qt row counts are int;
// 3 addresses give 4 rows.
int AddressListModel::rows() const { return int(std::min<size_t>(addresses_.size() + 1, INT_MAX)); }

QString AddressListModel::cellText(int row, int column) const {
  // The trailing empty row, where row equals the size, shows blank in both columns.
  if (size_t(row) >= addresses_.size()) return {};
  // Num is 1-based: row 0 shows 1.
  if (column == 0) return QString::number(row + 1);
  return QString::fromStdString(kv::HexDigits(addresses_[size_t(row)], 8));
}

void AddressListModel::append(const std::vector<uint64_t>& addresses) {
  // An empty batch returns before beginInsertRows, which would otherwise be given a last row
  // smaller than its first.
  if (addresses.empty()) return;
  // New rows go in front of the trailing empty row, whose index is rowCount() - 1. With 3 stored
  // addresses and 2 appended, rows 3 and 4 are inserted and the empty row moves to 5.
  const int first = rowCount() - 1;
  beginInsertRows({}, first, first + int(addresses.size()) - 1);
  addresses_.insert(addresses_.end(), addresses.begin(), addresses.end());
  endInsertRows();
}

// ---- RenderListModel

RenderListModel::RenderListModel(QObject* parent) : QAbstractListModel(parent), thumbnails_(kThumbnailCacheCost) {}

// A flat list: only the invalid root has children, one per render number.
int RenderListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(numbers_.size()); }

QVariant RenderListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || size_t(index.row()) >= numbers_.size()) return {};
  const size_t n = numbers_[size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return QString::number(n);
    case kNumberRole:
      return qulonglong(n);
    case Qt::DecorationRole: {
      // A cache hit avoids reading and scaling the render file again.
      if (QPixmap* cached = thumbnails_.object(n)) return *cached;
      // The path comes from the work folder kept by reload. A file that cannot be read gives a
      // null image, which is passed on unscaled and becomes a null pixmap.
      const QImage image(ToQString(work_->render(n)));
      auto* pixmap = new QPixmap(QPixmap::fromImage(
          image.isNull() ? image
                         : image.scaled(kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatio, Qt::FastTransformation)));
      // The copy is taken before insert because QCache then owns the pixmap and may delete it
      // during insert.
      const QPixmap copy = *pixmap;
      thumbnails_.insert(n, pixmap);
      return copy;
    }
    default:
      return {};
  }
}

void RenderListModel::reload(const kv::PaletteWorkFolder& work) {
  beginResetModel();
  // The work folder is kept so data() can build render paths long after reload returns.
  work_ = std::make_unique<kv::PaletteWorkFolder>(work);
  // The cached thumbnails belong to the previous folder's renders, so they go together with the
  // view's indexes.
  thumbnails_.clear();
  try {
    numbers_ = kv::ListRenders(work);
  } catch (const kv::Error&) {
    numbers_.clear();  // a folder the search does not own shows nothing
  }
  endResetModel();
}

// ---- PaletteSearchWindow

PaletteSearchWindow::PaletteSearchWindow(AppContext& context, kv::ColourTable& colours, QWidget* parent)
    : EditorWindow(context, QStringLiteral("Search Palettes") + QStringLiteral(" (ver. 1.2)"), Footer::ProgressAndCancel,
                   parent),
      colours_(colours) {
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);

  addressModel_ = new AddressListModel(this);
  addresses_ = new QTableView(this);
  SetUpGrid(addresses_, addressModel_, std::array{64, 108});
  addresses_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  addresses_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Both column widths, both frame edges, and 18 pixels for the vertical scroll bar that is always
  // shown, so no horizontal scrolling is ever needed.
  addresses_->setFixedWidth(64 + 108 + 2 * addresses_->frameWidth() + 18);

  auto* select = new QGroupBox(QStringLiteral(" Select "), this);
  length_ = new QLabel(QStringLiteral("Length 00000000"), select);
  QPalette red = length_->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  length_->setPalette(red);
  start_ = NewHexEdit(QStringLiteral("00000000"), 8, select);
  step_ = new QLineEdit(QStringLiteral("1"), select);
  // One character, and the filter admits only 1 or 2.
  step_->setMaxLength(1);
  step_->setValidator(new CharacterFilter(QStringLiteral("12"), false, step_));
  colour_ = NewHexEdit(QStringLiteral("00FF00"), 12, select);
  filter_ = NewHexEdit(QStringLiteral("FFFFFF"), 6, select);
  filter_->installEventFilter(this);  // a click into it runs the filter
  auto* form = new QGridLayout(select);
  form->addWidget(length_, 0, 0, 1, 2);
  // Label and field pairs fill rows 1 to 4, under the length label that spans both columns of row
  // 0.
  const std::pair<const char*, QLineEdit*> rows[] = {
      {"Start address", start_}, {"Step", step_}, {"Colors constant", colour_}, {"Filter Color", filter_}};
  int r = 1;
  for (const auto& [label, edit] : rows) {
    form->addWidget(new QLabel(QString::fromLatin1(label), select), r, 0);
    form->addWidget(edit, r++, 1);
  }

  auto* buttons = new QVBoxLayout;
  // Button texts paired with the slots they run; button() finds these buttons again by the same
  // texts.
  const std::pair<const char*, void (PaletteSearchWindow::*)()> commands[] = {
      {"Address Search", &PaletteSearchWindow::addressSearch}, {"Read Palette", &PaletteSearchWindow::readPalette},
      {"Create Bitmaps", &PaletteSearchWindow::createBitmaps}, {"Filter by Color", &PaletteSearchWindow::filterByColor},
      {"Delete Dirs", &PaletteSearchWindow::deleteDirs}};
  auto* commandBox = new QWidget(this);
  auto* commandLayout = new QVBoxLayout(commandBox);
  commandLayout->setContentsMargins(0, 0, 0, 0);
  for (const auto& [text, slot] : commands) {
    auto* b = new QPushButton(QString::fromLatin1(text), commandBox);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, slot);
    commandLayout->addWidget(b);
  }
  buttons->addWidget(commandBox);
  buttons->addStretch(1);

  // The renders that survive, and what can be done with one.
  auto* rendersBox = new QGroupBox(QStringLiteral(" Renders "), this);
  renderModel_ = new RenderListModel(this);
  renders_ = new QListView(rendersBox);
  renders_->setModel(renderModel_);
  renders_->setViewMode(QListView::IconMode);
  renders_->setResizeMode(QListView::Adjust);
  renders_->setMovement(QListView::Static);
  renders_->setUniformItemSizes(true);
  // Batched layout places the icons in chunks, so a large render folder does not hold up the view
  // all at once.
  renders_->setLayoutMode(QListView::Batched);
  renders_->setIconSize(QSize(RenderListModel::kThumbnailSize, RenderListModel::kThumbnailSize));
  renders_->setGridSize(QSize(RenderListModel::kThumbnailSize + 16, RenderListModel::kThumbnailSize + 24));
  renders_->setSelectionMode(QAbstractItemView::SingleSelection);
  renders_->setMinimumSize(4 * (RenderListModel::kThumbnailSize + 16) + 24, 260);
  auto* load = new QPushButton(QStringLiteral("Load into Color table"), rendersBox);
  auto* save = new QPushButton(QStringLiteral("Export palette"), rendersBox);
  for (QPushButton* b : {load, save}) b->setAutoDefault(false);
  connect(load, &QPushButton::clicked, this, &PaletteSearchWindow::loadIntoColourTable);
  connect(save, &QPushButton::clicked, this, &PaletteSearchWindow::exportPalette);
  // A double click loads the palette just as the button does; both read the current index through
  // chosenRender.
  connect(renders_, &QListView::doubleClicked, this, &PaletteSearchWindow::loadIntoColourTable);
  auto* renderButtons = new QHBoxLayout;
  renderButtons->addWidget(load);
  renderButtons->addWidget(save);
  renderButtons->addStretch(1);
  auto* rendersLayout = new QVBoxLayout(rendersBox);
  rendersLayout->addWidget(renders_, 1);
  rendersLayout->addLayout(renderButtons);

  // Range 0..1 until loadPri sets it from the file size. A maximum of 0 would turn the bar into a
  // busy indicator.
  progressBar()->setRange(0, 1);
  runner()->addBlockedWidget(commandBox);
  runner()->addBlockedWidget(select);
  runner()->addBlockedWidget(rendersBox);

  auto* right = new QVBoxLayout;
  auto* top = new QHBoxLayout;
  top->addWidget(select);
  top->addLayout(buttons);
  right->addLayout(top);
  right->addWidget(rendersBox, 1);
  auto* middle = new QHBoxLayout;
  middle->addWidget(addresses_);
  middle->addLayout(right, 1);
  setContent(middle, Size::Fixed);
}

// Only checks that Pri.bin can be found, in the same places loadPri looks; it does not read the
// file.
QString PaletteSearchWindow::OpenRefusal(const AppContext& context) {
  return FindInWorkingOrFolder(QStringLiteral("Pri.bin"), context.sectionsFolder()).isEmpty()
             ? QString::fromLatin1(kv::kPriNotFound)
             : QString();
}

kv::PaletteWorkFolder PaletteSearchWindow::work() const { return kv::PaletteWorkFolder(context_.folders().appDir); }

// Searches all descendant push buttons by exact text and returns the first match, or nullptr when
// no button has that text.
QPushButton* PaletteSearchWindow::button(const QString& text) const {
  for (auto* b : findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

void PaletteSearchWindow::loadPri() {
  // The old copy is dropped first, so a failed read leaves pri_ empty and the length shows
  // 00000000.
  pri_.reset();
  priPath_ = FindInWorkingOrFolder(QStringLiteral("Pri.bin"), context_.sectionsFolder());
  uint64_t size = 0;
  if (!priPath_.isEmpty()) {
    try {
      pri_ = std::make_shared<const std::vector<uint8_t>>(kv::ReadWholeFile(ToPath(priPath_)));
      size = pri_->size();
    } catch (const kv::Error& e) {
      ShowError(this, e);
    }
  }
  setShownFile(priPath_);
  length_->setText(QStringLiteral("Length ") + QString::fromStdString(kv::HexDigits(size, 8)));
  // Progress counts candidate offsets, which is the size minus one palette's bytes. A file no
  // larger than one palette, or an empty read, gives 1, and the clamp keeps huge files within int.
  progressBar()->setRange(0, int(std::clamp<uint64_t>(size > kv::kPaletteBytes ? size - kv::kPaletteBytes : 1, 1, INT_MAX)));
  progressBar()->setValue(0);
}

void PaletteSearchWindow::shown() {
  try {
    // A failure to create the folders is reported, but loading goes on, so the window still shows
    // Pri.bin and any existing renders.
    kv::CreateFolders(work().root);
  } catch (const kv::Error& e) {
    ShowError(this, e);
  }
  loadPri();
  renderModel_->reload(work());
}

void PaletteSearchWindow::addressSearch() {
  if (runner()->isBusy()) return;
  std::vector<uint8_t> pattern;
  try {
    pattern = kv::ParseColourPattern(colour_->text().toStdString());
  } catch (const kv::Error& e) {
    // A pattern that does not parse clears the field, so the next try starts blank.
    colour_->clear();
    ShowError(this, e);
    return;
  }
  // Checked again here because an empty field gets past the validator.
  if (step_->text() != QLatin1String("1") && step_->text() != QLatin1String("2")) {
    ShowMessage(this, MessageIcon::Warning, QString::fromLatin1(kv::kStepInvalid),
                QStringLiteral("The step is 1 or 2."));
    return;
  }
  // The copy of Pri.bin goes after every search; a second search reads it again.
  if (!pri_) loadPri();
  // loadPri can still find no file or fail to read it, leaving pri_ empty.
  if (!pri_) {
    ShowMessage(this, MessageIcon::Warning, QString::fromLatin1(kv::kPriNotFound));
    return;
  }
  auto found = std::make_shared<std::vector<uint64_t>>();
  // The job holds its own shared pointer to the bytes, so hidden() or a later loadPri resetting
  // pri_ cannot free them mid-search. start is read as hex, and step is 1 or 2.
  runner()->run(
      [pri = pri_, pattern, start = uint64_t(kv::HexTextToInt(start_->text().toStdString())),
       step = uint64_t(step_->text().toUInt()), work = work(), found](kv::Progress& progress) {
        // Addresses are pushed from the worker into the shared vector; the UI thread reads it only
        // in the success callback, after the job has ended.
        kv::SearchPaletteAddresses(*pri, pattern, start, step, work, [&](uint64_t at) { found->push_back(at); },
                                   progress);
      },
      [this, found] {
        // Results go after the rows of earlier searches and never replace them.
        addressModel_->append(*found);
        addresses_->scrollToBottom();
        pri_.reset();
        finishCommand(std::nullopt, QString::fromLatin1(kv::kAddressesFound));
      },
      [this](const kv::Error& e) { failCommand(e); });
}

void PaletteSearchWindow::readPalette() {
  if (runner()->isBusy()) return;
  // Reads the palettes by path from the file on disk, not from the copy in memory, so it works
  // after a search has dropped that copy.
  if (priPath_.isEmpty()) {
    ShowMessage(this, MessageIcon::Warning, QString::fromLatin1(kv::kPriNotFound));
    return;
  }
  runner()->run([pri = ToPath(priPath_), work = work()](kv::Progress& progress) { kv::ReadPalettes(pri, work, progress); },
               [this] { finishCommand(std::nullopt, QString::fromLatin1(kv::kPalettesSaved)); }, [this](const kv::Error& e) { failCommand(e); });
}

void PaletteSearchWindow::createBitmaps() {
  if (runner()->isBusy()) return;
  const QString file =
      askFor(FileDialogRequest::Kind::Open, context_.bitmapsFolder(), QStringLiteral("Bitmaps files (.bmp) (*.bmp)"));
  if (file.isEmpty()) return;
  runner()->run<kv::RenderResult>(
      [picture = ToPath(file), work = work()](kv::Progress& progress) {
        return kv::CreateBitmaps(kv::ReadIndexedPicture(picture), 0, 0, work, progress);
      },
      [this](kv::RenderResult& r) {
        // The top-left pixel's index is remembered only when there was
        // something to render with it.
        if (r.count > 0) pixelIndex_ = r.pixelIndex;
        // The list is reloaded after success and after failure alike, so it always shows what the
        // folder holds once the run has stopped.
        renderModel_->reload(work());
        finishCommand(std::nullopt, QString::fromLatin1(kv::kBitmapsCreated));
      },
      [this](const kv::Error& e) {
        renderModel_->reload(work());
        failCommand(e);
      });
}

void PaletteSearchWindow::filterByColor() {
  if (runner()->isBusy()) return;
  try {
    // An error while listing goes through failCommand, the same as a failed job.
    if (kv::ListRenders(work()).empty()) return;  // nothing rendered: nothing to say
  } catch (const kv::Error& e) {
    failCommand(e);
    return;
  }
  // pixelIndex_ is captured at click time: the top-left index from the last render run that
  // produced renders, or 0 if none has.
  runner()->run(
      [work = work(), pixel = pixelIndex_, colour = kv::HexTextToInt(filter_->text().toStdString())](
          kv::Progress& progress) { kv::FilterRenders(work, pixel, colour, progress); },
      [this] {
        renderModel_->reload(work());
        finishCommand(std::nullopt, QString::fromLatin1(kv::kFilterDone));
      },
      [this](const kv::Error& e) {
        renderModel_->reload(work());
        failCommand(e);
      });
}

void PaletteSearchWindow::deleteDirs() {
  if (runner()->isBusy()) return;
  try {
    // Runs on the UI thread, not on the runner; the busy check still keeps it from running while a
    // job is using the folders.
    kv::DeleteRenderFolders(work());
  } catch (const kv::Error& e) {
    renderModel_->reload(work());
    failCommand(e);
    return;
  }
  renderModel_->reload(work());
  finishCommand(std::nullopt, QString::fromLatin1(kv::kDirsDeleted));
}

size_t PaletteSearchWindow::chosenRender() const {
  const QModelIndex index = renders_->currentIndex();
  // 0 means that no render is chosen, and both loadIntoColourTable and exportPalette then do
  // nothing.
  return index.isValid() ? size_t(index.data(RenderListModel::kNumberRole).toULongLong()) : 0;
}

void PaletteSearchWindow::loadIntoColourTable() {
  const size_t n = chosenRender();
  if (n == 0) return;
  try {
    // The palette is read from the chosen render file itself, so it matches the thumbnail that was
    // picked.
    colours_.setAll(kv::RenderPalette(work().render(n)));
  } catch (const kv::Error& e) {
    ShowError(this, e);
    return;
  }
  ShowMessage(this, MessageIcon::Information, QStringLiteral("Palette %1 loaded into the colour table !").arg(n));
}

void PaletteSearchWindow::exportPalette() {
  const size_t n = chosenRender();
  if (n == 0) return;
  // The suggested name is the render number in the app folder; render 12 suggests 12.
  QString file = askFor(FileDialogRequest::Kind::Save, QDir(context_.appDir()).filePath(QString::number(n)), kPaletteFilter);
  if (file.isEmpty()) return;
  // A name without a suffix gets .pal, so 12 becomes 12.pal, while a name such as x.txt keeps its
  // own suffix.
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".pal");
  try {
    kv::ExportPalette(ToPath(file), kv::RenderPalette(work().render(n)));
  } catch (const kv::Error& e) {
    ShowError(this, e);
    return;
  }
  ShowMessage(this, MessageIcon::Information, QStringLiteral("Palette saved"));
}

bool PaletteSearchWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == filter_ && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    filterByColor();
  }
  // The click is not consumed, so it still focuses the field and places the cursor after the
  // filter has been started.
  return EditorWindow::eventFilter(watched, event);
}

}  // namespace kvui
