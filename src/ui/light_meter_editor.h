#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

#include "tuning/light_meter.h"

class QAction;
class QLineEdit;
class QMenuBar;
class QProgressBar;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;

namespace kvui {

class AppContext;
class HeatMap;
class TaskRunner;

// The light-meter editor: searches a file (normally Pri.bin or Sec1.bin)
// for light-meter blocks, lists their addresses with one of them checked,
// shows that block's Center, Average and Spot tables in three 12 x 8 grids
// of weights 0 to 6 (and as three small heat maps), writes edited tables
// into the loaded copy ("Change") and saves the copy beside the file as its
// .mod ("Save"), with the section CRC-32 fixed for Pri.bin and Sec1.bin.
class LightMeterEditor : public QDialog {
  Q_OBJECT

 public:
  // Columns of the address list.
  enum AddressColumn { kNum, kAddress, kSel, kAddressColumnCount };

  explicit LightMeterEditor(AppContext& context, QWidget* parent = nullptr);

  // "Search": asks for a file, reads it and lists every block from the
  // start address on; the first block's tables fill the grids.
  void search();
  // "Change": the grids' weights into the loaded copy at the checked address.
  void change();
  // "Save": the loaded copy as the .mod file beside the loaded file.
  void save();
  // Makes `row` of the address list the checked one and shows its tables.
  void selectAddress(int row);

  QTableWidget* tableGrid(kv::LightMeterTableId table) const { return grids_[table]; }
  HeatMap* heatMap(kv::LightMeterTableId table) const { return heatMaps_[table]; }
  QTabWidget* tabs() const { return tabs_; }
  QTableWidget* addressGrid() const { return addresses_; }
  QLineEdit* startEdit() const { return start_; }
  QProgressBar* progressBar() const { return progress_; }
  TaskRunner* runner() const { return runner_; }
  QAction* menuAction(const QString& text) const;
  // The file the last search loaded (empty when none is loaded).
  const QString& loadedPath() const { return path_; }
  // The row whose box is set, or -1.
  int checkedRow() const;

 public slots:
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void showWeights(const kv::LightMeterWeights& weights);
  void refreshHeatMap(int table);
  void onAddressChanged(QTableWidgetItem* item);
  void clearAll();

  AppContext& context_;
  QMenuBar* menuBar_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QTableWidget* grids_[kv::kLightMeterTableCount] = {};
  HeatMap* heatMaps_[kv::kLightMeterTableCount] = {};
  QTableWidget* addresses_ = nullptr;
  QLineEdit* start_ = nullptr;
  QProgressBar* progress_ = nullptr;
  TaskRunner* runner_ = nullptr;
  bool updating_ = false;

  // The loaded file: its path and its bytes with the changes made so far.
  QString path_;
  std::vector<uint8_t> bytes_;
  std::vector<uint64_t> found_;
};

}  // namespace kvui
