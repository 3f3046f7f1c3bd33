/*
 * Lists the entries of the ROM files in the sections folder in a check-box grid, and runs unpack
 * and generate over the checked entries on the task runner. listRomFiles fills the grid afresh
 * from kv::ListRomFiles on every show, and clearList empties it on hide. set_ keeps the listed
 * files while the grid holds the entries and their check marks. checkedSet merges the two back
 * into one RomSet, which unpack and generate copy into their jobs, so the grid can change while a
 * job runs.
 */
#include "ui/rom_editor.h"

#include <QGroupBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "resources/rom/rom_generate.h"
#include "resources/rom/rom_unpack.h"
#include "ui/common/app_context.h"
#include "ui/common/grid_font.h"
#include "ui/common/grid_tools.h"
#include "ui/common/message_sink.h"
#include "ui/common/task_runner.h"

namespace kvui {

namespace {

// Pixel widths of Num, File Name, Offset, Length and Sel, indexed by the Column enum.
constexpr int kWidths[RomEditor::kColumnCount] = {50, 267, 80, 80, 30};

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

RomEditor::RomEditor(AppContext& context, QWidget* parent)
    : EditorWindow(context, QStringLiteral("Rom.bin Editor") + QStringLiteral(" (ver. 2.0)"), Footer::StatusBar, parent) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  resize(594, 387);  // resizable; the names get the width the window gains

  QMenu* file = addMenu(QStringLiteral(" &File "));
  addItem(file, QStringLiteral("Select &All"), &RomEditor::selectAll);
  addItem(file, QStringLiteral("Un&Select"), &RomEditor::unselectAll);
  addItem(file, QStringLiteral("Un&Pack"), &RomEditor::unpack);
  addItem(file, QStringLiteral("&Generate"), &RomEditor::generate);
  addExitItem(QStringLiteral(" E&xit "));

  using Entry = kv::RomEntry;
  entries_ = new RecordGrid<Entry>(
      {{{QStringLiteral("Num")}, [](const Entry& e, int) { return QString::number(e.Num); }},
       {{QStringLiteral("File Name"), Qt::AlignLeft}, [](const Entry& e, int) { return Q(e.Name); }},
       {{QStringLiteral("Offset")}, [](const Entry& e, int) { return Q(kv::Hex8(e.Offset)); }},
       {{QStringLiteral("Length")}, [](const Entry& e, int) { return Q(kv::Hex8(e.Length)); }},
       {{QStringLiteral("Sel")}, {}}},
      this);
  // A name that occurs more than once shows in red.
  entries_->setCellData([](const Entry& e, int, int column, int role) -> QVariant {
    // Only the name column's text colour changes; every other cell and role uses the grid's
    // defaults.
    if (column == kName && role == Qt::ForegroundRole && e.Repeated) return QColor(Qt::red);
    return {};
  });

  auto* box = new QGroupBox(QStringLiteral(" Section files "), this);
  grid_ = new QTableView(box);
  FitHexColumns(grid_, kWidths[kOffset]);
  SetUpGrid(grid_, entries_, kWidths);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  GrowColumnWithGrid(grid_, kName);
  (new QVBoxLayout(box))->addWidget(grid_);
  runner()->addBlockedWidget(grid_);

  auto* content = new QVBoxLayout;
  content->addWidget(box);
  setContent(content);
}

QString RomEditor::OpenRefusal(const AppContext& context) {
  const auto folder = ToPath(context.sectionsFolder());
  // Finding any one variant is enough to open; the refusal comes only when every lookup fails.
  for (int v = 0; v < kv::kRomVariantCount; ++v) {
    if (kv::FindRomFile(folder, v)) return {};
  }
  return QString::fromLatin1(kv::kRomNotFound);
}

void RomEditor::shown() { listRomFiles(); }

void RomEditor::hidden() { clearList(); }

void RomEditor::listRomFiles() {
  clearList();
  std::vector<kv::Error> refused;
  // Files whose directory does not hold up are collected in refused instead of ending the listing,
  // so the others still show.
  set_ = kv::ListRomFiles(ToPath(context_.sectionsFolder()), &refused);
  std::vector<bool> checked;
  // Each row starts checked or unchecked as the entry's Selected flag says.
  for (const kv::RomEntry& e : set_.entries) checked.push_back(e.Selected);
  entries_->setRecords(set_.entries, std::move(checked));
  QStringList files;
  // Empty paths are left out of the shown file names.
  for (const auto& f : set_.files)
    if (!f.empty()) files << ToQString(f);
  setShownFiles(files);
  // With nothing listed and nothing refused, the status stays as empty as clearList left it.
  if (!set_.empty() || !refused.empty()) setStatus(Q(set_.statusText()));
  resetProgress();

  // A ROM file whose directory does not hold up is left out of the list and
  // named in a warning once the window is on screen.
  if (!refused.empty()) {
    // A zero-time timer defers the message boxes to the event loop, so they open after the window
    // is on screen and not inside shown().
    QTimer::singleShot(0, this, [this, refused] {
      for (const kv::Error& e : refused) ShowError(this, e);
    });
  }
}

void RomEditor::clearList() {
  entries_->clear();
  set_ = {};
  setShownFile({});
  setStatus(QString());
}

void RomEditor::selectAll() { entries_->setAllChecked(true); }

void RomEditor::unselectAll() { entries_->setAllChecked(false); }

kv::RomSet RomEditor::checkedSet() const {
  kv::RomSet set = set_;
  set.entries = entries_->records();
  // Relies on records() and checks() having one element per row in the same order; each grid check
  // mark overwrites that entry's Selected flag.
  for (size_t row = 0; row < set.entries.size(); ++row) set.entries[row].Selected = entries_->checks()[row];
  return set;
}

void RomEditor::unpack() {
  if (runner()->isBusy()) return;
  // The snapshot goes to the job by value, so the job never reads the grid while it runs.
  const kv::RomSet set = checkedSet();
  const auto romFolder = ToPath(context_.romFolder());
  runner()->run<kv::RomUnpackResult>(
      [set, romFolder, ini = context_.ini()](kv::Progress& progress) mutable {
        return kv::UnpackRomFiles(set, romFolder, ini, progress);
      },
      [this](kv::RomUnpackResult& r) {
        finishCommand(Q(r.statusText()), QStringLiteral("File \"Rom.bin\" is unpacked !"));
      },
      [this](const kv::Error& e) { failCommand(e); });
}

QString RomEditor::LeftOutText(const kv::RomSet& set) {
  QStringList lines;
  for (int v = 0; v < kv::kRomVariantCount; ++v) {
    // listed counts the entries of variant v and kept counts the checked ones. A variant with no
    // entries gives 0 of 0 and is skipped. For example, 8 listed with 2 checked gives the line
    // that the variant's file will hold 2 of 8 entries.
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
  if (runner()->isBusy()) return;
  const kv::RomSet set = checkedSet();
  // The boxes choose what is unpacked as well as what is generated: leaving
  // entries out of a ROM is asked for, not assumed.
  if (const QString leftOut = LeftOutText(set); !leftOut.isEmpty()) {
    // Answering no returns before any job starts; with every entry checked, no question is asked.
    if (!AskQuestion(this, leftOut, QStringLiteral("Entries whose boxes are cleared are left out. Generate anyway?")))
      return;
  }
  // Only the entries are passed; the files are generated from the Rom and sections folders.
  runner()->run<kv::RomGenerateResult>(
      [entries = set.entries, romFolder = ToPath(context_.romFolder()), sections = ToPath(context_.sectionsFolder()),
       ini = context_.ini()](kv::Progress& progress) { return kv::GenerateRom(romFolder, sections, entries, ini, progress); },
      [this](kv::RomGenerateResult& r) {
        finishCommand(Q(r.statusText()), QStringLiteral("File \"Rom.mod\" is created !"));
      },
      [this](const kv::Error& e) { failCommand(e); });
}

}  // namespace kvui
