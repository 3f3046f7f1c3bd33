#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "tuning/light_meter.h"
#include "ui/common/editor_window.h"
#include "ui/common/grid_model.h"

class QLineEdit;
class QTabWidget;
class QTableView;

namespace kvui {

class HeatMap;

// The light-meter editor: searches a file (normally Pri.bin or Sec1.bin)
// for light-meter blocks, lists their addresses with one of them checked,
// shows that block's Center, Average and Spot tables in three 12 x 8 grids
// of weights 0 to 6 (and as three small heat maps), writes edited tables
// into the loaded copy ("Change") and saves the copy beside the file as its
// .mod ("Save"), with the section CRC-32 fixed for Pri.bin and Sec1.bin.
// Edited tables not yet changed into the copy, and a changed copy not yet
// saved, are unsaved changes.
class LightMeterEditor : public EditorWindow {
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

  bool hasUnsavedChanges() const override;

  QTableView* tableGrid(kv::LightMeterTableId table) const { return grids_[table]; }
  HeatMap* heatMap(kv::LightMeterTableId table) const { return heatMaps_[table]; }
  QTabWidget* tabs() const { return tabs_; }
  QTableView* addressGrid() const { return addressGrid_; }
  QLineEdit* startEdit() const { return start_; }
  // The file the last search loaded (empty when none is loaded).
  const QString& loadedPath() const { return path_; }
  // The row whose box is set, or -1.
  int checkedRow() const;

 protected:
  void hidden() override { clearAll(); }
  QString unsavedQuestion() const override;
  // Change (when the tables were edited), then Save.
  void saveChanges() override;

 private:
  // A row of a table of weights: 0..6 per column, -1 for an empty cell.
  using WeightRow = std::array<int, kv::kLightMeterColumns>;

  // Reads `file` and lists its blocks from `start` on.
  void load(const QString& file, uint64_t start);
  void showWeights(const kv::LightMeterWeights& weights);
  void refreshHeatMap(int table);
  void clearAll();

  QTabWidget* tabs_ = nullptr;
  RecordGrid<WeightRow>* weights_[kv::kLightMeterTableCount] = {};
  QTableView* grids_[kv::kLightMeterTableCount] = {};
  HeatMap* heatMaps_[kv::kLightMeterTableCount] = {};
  RecordGrid<uint64_t>* addresses_ = nullptr;  // the blocks found
  QTableView* addressGrid_ = nullptr;
  QLineEdit* start_ = nullptr;

  // The loaded file: its path and its bytes with the changes made so far.
  QString path_;
  std::vector<uint8_t> bytes_;
  bool tablesEdited_ = false;  // the grids hold weights not yet changed into the copy
  bool copyChanged_ = false;   // the copy holds changes not yet saved
};

}  // namespace kvui
