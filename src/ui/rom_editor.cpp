#include "ui/rom_editor.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "resources/rom/rom_generate.h"
#include "resources/rom/rom_unpack.h"
#include "ui/common/app_context.h"
#include "ui/common/check_box_delegate.h"
#include "ui/common/grid_font.h"
#include "ui/common/grid_tools.h"
#include "ui/common/message_sink.h"
#include "ui/common/status_bar.h"
#include "ui/common/task_runner.h"
#include "ui/common/window_tools.h"

namespace kvui {

namespace {

constexpr int kWidths[RomEditor::kColumnCount] = {50, 267, 80, 80, 30};
const char* const kHeaders[RomEditor::kColumnCount] = {"Num", "File Name", "Offset", "Length", "Sel"};

QTableWidgetItem* Cell(const QString& text, Qt::Alignment alignment) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(alignment | Qt::AlignVCenter);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

}  // namespace

RomEditor::RomEditor(AppContext& context, QWidget* parent) : QDialog(parent), context_(context) {
  setWindowTitle(QStringLiteral("Rom.bin Editor") + QStringLiteral(" (ver. 2.0)"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  resize(594, 387);  // resizable; the names get the width the window gains

  menuBar_ = new QMenuBar(this);
  QMenu* file = menuBar_->addMenu(QStringLiteral(" &File "));
  connect(file->addAction(QStringLiteral("Select &All")), &QAction::triggered, this, &RomEditor::selectAll);
  connect(file->addAction(QStringLiteral("Un&Select")), &QAction::triggered, this, &RomEditor::unselectAll);
  connect(file->addAction(QStringLiteral("Un&Pack")), &QAction::triggered, this, &RomEditor::unpack);
  connect(file->addAction(QStringLiteral("&Generate")), &QAction::triggered, this, &RomEditor::generate);
  connect(menuBar_->addAction(QStringLiteral(" E&xit ")), &QAction::triggered, this, &RomEditor::close);

  auto* box = new QGroupBox(QStringLiteral(" Section files "), this);
  grid_ = new QTableWidget(0, kColumnCount, box);
  grid_->setFont(HexFittingFont(grid_->font(), kWidths[kOffset]));
  for (int c = 0; c < kColumnCount; ++c) {
    auto* header = new QTableWidgetItem(QString::fromLatin1(kHeaders[c]));
    header->setTextAlignment(Qt::AlignCenter);
    grid_->setHorizontalHeaderItem(c, header);
    grid_->setColumnWidth(c, kWidths[c]);
  }
  grid_->verticalHeader()->hide();
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  EnableCellCopy(grid_);
  GrowColumnWithGrid(grid_, kName);
  grid_->setItemDelegateForColumn(kSel, new CentredCheckDelegate(grid_));
  auto* boxLayout = new QVBoxLayout(box);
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
  status_->setStatusText(QString());
}

QString RomEditor::OpenRefusal(const AppContext& context) {
  const auto folder = ToPath(context.sectionsFolder());
  for (int v = 0; v < kv::kRomVariantCount; ++v) {
    if (kv::FindRomFile(folder, v)) return {};
  }
  return QString::fromLatin1(kv::kRomNotFound);
}

QString RomEditor::statusText() const { return status_->statusText(); }

QAction* RomEditor::menuAction(const QString& text) const { return FindMenuAction(menuBar_, text); }

void RomEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;  // restored from the task bar: the list stands
  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  listRomFiles();
}

void RomEditor::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (!event->spontaneous()) clearList();
}

void RomEditor::closeEvent(QCloseEvent* event) {
  // Closing half-way would leave a ROM file half generated.
  if (runner_->isBusy()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void RomEditor::reject() {
  if (!runner_->isBusy()) QDialog::reject();
}

void RomEditor::listRomFiles() {
  clearList();
  std::vector<kv::Error> refused;
  set_ = kv::ListRomFiles(ToPath(context_.sectionsFolder()), &refused);

  grid_->setRowCount(int(set_.entries.size()));
  for (int row = 0; row < grid_->rowCount(); ++row) {
    const kv::RomEntry& e = set_.entries[size_t(row)];
    grid_->setItem(row, kNum, Cell(QString::number(e.Num), Qt::AlignHCenter));
    QTableWidgetItem* name = Cell(QString::fromStdString(e.Name), Qt::AlignLeft);
    if (e.Repeated) name->setForeground(Qt::red);
    grid_->setItem(row, kName, name);
    grid_->setItem(row, kOffset, Cell(QString::fromStdString(kv::Hex8(e.Offset)), Qt::AlignHCenter));
    grid_->setItem(row, kLength, Cell(QString::fromStdString(kv::Hex8(e.Length)), Qt::AlignHCenter));
    QTableWidgetItem* sel = Cell(QString(), Qt::AlignHCenter);
    sel->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    sel->setCheckState(e.Selected ? Qt::Checked : Qt::Unchecked);
    grid_->setItem(row, kSel, sel);
  }
  if (!set_.empty() || !refused.empty()) status_->setStatusText(QString::fromStdString(set_.statusText()));
  resetProgress();

  // A ROM file whose directory does not hold up is left out of the list and
  // named in a warning once the window is on screen.
  if (!refused.empty()) {
    QTimer::singleShot(0, this, [this, refused] {
      for (const kv::Error& e : refused) ShowError(this, e);
    });
  }
}

void RomEditor::clearList() {
  grid_->setRowCount(0);
  set_ = {};
  status_->setStatusText(QString());
}

void RomEditor::setAllChecked(bool checked) {
  for (int row = 0; row < grid_->rowCount(); ++row) grid_->item(row, kSel)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void RomEditor::selectAll() { setAllChecked(true); }

void RomEditor::unselectAll() { setAllChecked(false); }

kv::RomSet RomEditor::checkedSet() const {
  kv::RomSet set = set_;
  for (int row = 0; row < grid_->rowCount() && size_t(row) < set.entries.size(); ++row) {
    set.entries[size_t(row)].Selected = grid_->item(row, kSel)->checkState() == Qt::Checked;
  }
  return set;
}

void RomEditor::resetProgress() { ResetProgressBar(status_->progressBar()); }

void RomEditor::finishCommand(const QString& status, const QString& message) {
  status_->setStatusText(status);
  ShowMessage(this, MessageIcon::Information, message);
  resetProgress();
}

void RomEditor::failCommand(const kv::Error& error) {
  ShowError(this, error);
  resetProgress();
}

void RomEditor::unpack() {
  if (runner_->isBusy()) return;
  const kv::RomSet set = checkedSet();
  const auto romFolder = ToPath(context_.romFolder());
  runner_->run<kv::RomUnpackResult>(
      [set, romFolder, ini = context_.ini()](kv::Progress& progress) mutable {
        return kv::UnpackRomFiles(set, romFolder, ini, progress);
      },
      [this](kv::RomUnpackResult& r) {
        finishCommand(QString::fromStdString(r.statusText()), QStringLiteral("File \"Rom.bin\" is unpacked !"));
      },
      [this](const kv::Error& e) { failCommand(e); });
}

QString RomEditor::LeftOutText(const kv::RomSet& set) {
  QStringList lines;
  for (int v = 0; v < kv::kRomVariantCount; ++v) {
    const int listed = int(std::count_if(set.entries.begin(), set.entries.end(),
                                         [v](const kv::RomEntry& e) { return e.variant() == v; }));
    const int kept = kv::CountSelected(set.entries, v);
    if (kept == listed) continue;
    const QString name = QString::fromLatin1(kv::kRomVariants[size_t(v)].generatedFile);
    QString line = QStringLiteral("%1 will hold %2 of %3 entries").arg(name).arg(kept).arg(listed);
    // A file with no entry checked is not written at all (an older one stays).
    if (kept == 0) line += QStringLiteral(": it is not written");
    lines << line;
  }
  return lines.join(QLatin1Char('\n'));
}

void RomEditor::generate() {
  if (runner_->isBusy()) return;
  const kv::RomSet set = checkedSet();
  // The boxes choose what is unpacked as well as what is generated: leaving
  // entries out of a ROM is asked for, not assumed.
  if (const QString leftOut = LeftOutText(set); !leftOut.isEmpty()) {
    if (!AskQuestion(this, leftOut, QStringLiteral("Entries whose boxes are cleared are left out. Generate anyway?")))
      return;
  }
  runner_->run<kv::RomGenerateResult>(
      [entries = set.entries, romFolder = ToPath(context_.romFolder()), sections = ToPath(context_.sectionsFolder()),
       ini = context_.ini()](kv::Progress& progress) { return kv::GenerateRom(romFolder, sections, entries, ini, progress); },
      [this](kv::RomGenerateResult& r) {
        finishCommand(QString::fromStdString(r.statusText()), QStringLiteral("File \"Rom.mod\" is created !"));
      },
      [this](const kv::Error& e) { failCommand(e); });
}

}  // namespace kvui
