#pragma once

#include <QDialog>
#include <QString>

#include "resources/rom/rom_directory.h"

class QAction;
class QMenuBar;
class QTableWidget;

namespace kvui {

class AppContext;
class StatusBar;
class TaskRunner;

// The Rom.bin editor: the entries of the ROM files of the sections folder
// (Rom.bin, Rom1.bin, Rom2.bin) in one grid with a check box per entry, and
// the commands that unpack the checked entries into the Rom folder and
// generate Rom.mod, Rom1.mod and Rom2.mod from it. The grid is read afresh
// every time the window is shown and emptied when it is hidden.
class RomEditor : public QDialog {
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

  QTableWidget* grid() const { return grid_; }
  QString statusText() const;
  StatusBar* statusPanel() const { return status_; }
  TaskRunner* runner() const { return runner_; }
  // The menu item with this caption (" File " items, or " Exit "), mnemonic
  // marks left out.
  QAction* menuAction(const QString& text) const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void listRomFiles();
  void clearList();
  void setAllChecked(bool checked);
  // The listed entries with the grid's check marks as their selection.
  kv::RomSet checkedSet() const;
  void resetProgress();
  void finishCommand(const QString& status, const QString& message);
  void failCommand(const kv::Error& error);

  AppContext& context_;
  QMenuBar* menuBar_ = nullptr;
  QTableWidget* grid_ = nullptr;
  StatusBar* status_ = nullptr;
  TaskRunner* runner_ = nullptr;
  kv::RomSet set_;
};

}  // namespace kvui
