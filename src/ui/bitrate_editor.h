#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "tuning/bitrate.h"
#include "ui/common/editor_window.h"
#include "ui/common/grid_model.h"

class QLineEdit;
class QTableView;

namespace kvui {

// The bitrate editor: opens Pri.bin or Sec1.bin, finds the bitrate table,
// shows it one row per quality (High, Medium, Low) with its type, Mbps and
// range, lets the type and the Mbps be edited, and saves the file's .mod
// copy beside it with the section CRC-32 fixed. Numbers are shown and read
// with "." whatever the desktop's locale. Rows edited since Open or the last
// Save are unsaved changes; after a Save the grid is read-only until the
// next Open (the loaded words are released).
class BitrateEditor : public EditorWindow {
  Q_OBJECT

 public:
  enum Column { kQuality, kType, kMbps, kLow, kHigh, kColumnCount };

  explicit BitrateEditor(AppContext& context, QWidget* parent = nullptr);

  // "Open": asks for a file and shows its table.
  void open();
  // "Save": every row of the grid into the loaded words, then the .mod.
  void save();

  bool hasUnsavedChanges() const override { return edited_; }

  QTableView* grid() const { return grid_; }
  QLineEdit* startEdit() const { return start_; }
  // Whether words are loaded (from Open until a Save that succeeded, or closing).
  bool isLoaded() const { return loaded_; }

 protected:
  void hidden() override;
  QString unsavedQuestion() const override;
  void saveChanges() override { save(); }

 private:
  // A row as the grid shows it: the type and the Mbps as typed.
  struct RowCells {
    QString type;
    QString mbps;
    float low = 0;
    float high = 0;
  };

  void load(const QString& file);
  void clearTable();
  // Words loaded or released: the grid can be edited only while they are there.
  void setLoaded(bool loaded);

  QLineEdit* start_ = nullptr;
  RecordGrid<RowCells>* rows_ = nullptr;
  QTableView* grid_ = nullptr;

  QString path_;  // the last opened file, for the output's name
  bool loaded_ = false;
  bool edited_ = false;
  std::vector<uint8_t> bytes_;
  kv::BitrateTable table_;
};

}  // namespace kvui
