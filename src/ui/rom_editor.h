#pragma once

#include <QString>

#include "resources/rom/rom_directory.h"
#include "ui/common/editor_window.h"
#include "ui/common/grid_model.h"

class QTableView;

namespace kvui {

// The Rom.bin editor: the entries of the ROM files of the sections folder
// (Rom.bin, Rom1.bin, Rom2.bin) in one grid with a check box per entry, and
// the commands that unpack the checked entries into the Rom folder and
// generate Rom.mod, Rom1.mod and Rom2.mod from it. The grid is read afresh
// every time the window is shown and emptied when it is hidden.
class RomEditor : public EditorWindow {
  Q_OBJECT

 public:
  // Grid columns.
  enum Column { kNum, kName, kOffset, kLength, kSel, kColumnCount };

  explicit RomEditor(AppContext& context, QWidget* parent = nullptr);

  // The warning that keeps the window from opening: "File "Rom.bin" not
  // found !" when the sections folder holds none of the three ROM files,
  // else an empty string.
  static QString OpenRefusal(const AppContext& context);

  // "Select All" / "UnSelect": checks or clears every row.
  void selectAll();
  void unselectAll();
  // "UnPack": the checked entries into the Rom folder (created when missing),
  // the header fields of every listed ROM file into kv.ini.
  void unpack();
  // "Generate": Rom.mod / Rom1.mod / Rom2.mod from the Rom folder. When
  // entries are left out it first asks, naming what each file will hold.
  void generate();
  // One line per ROM file that leaves entries out: "Rom.mod will hold 2 of 8
  // entries"; empty when every entry is checked.
  static QString LeftOutText(const kv::RomSet& set);

  QTableView* grid() const { return grid_; }

 protected:
  void shown() override;
  void hidden() override;

 private:
  void listRomFiles();
  void clearList();
  // The listed entries with the grid's check marks as their selection.
  kv::RomSet checkedSet() const;

  QTableView* grid_ = nullptr;
  RecordGrid<kv::RomEntry>* entries_ = nullptr;
  kv::RomSet set_;  // the files listed; the entries are the grid's
};

}  // namespace kvui
