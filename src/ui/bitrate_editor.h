#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

#include "tuning/bitrate.h"

class QAction;
class QLineEdit;
class QMenuBar;
class QTableWidget;

namespace kvui {

class AppContext;
class StatusBar;
class TaskRunner;

// The bitrate editor: opens Pri.bin or Sec1.bin, finds the bitrate table,
// shows it one row per quality (High, Medium, Low) with its type, Mbps and
// range, lets the type and the Mbps be edited, and saves the file's .mod
// copy beside it with the section CRC-32 fixed. Numbers are shown and read
// with "." whatever the desktop's locale.
class BitrateEditor : public QDialog {
  Q_OBJECT

 public:
  enum Column { kQuality, kType, kMbps, kLow, kHigh, kColumnCount };

  explicit BitrateEditor(AppContext& context, QWidget* parent = nullptr);

  // "Open": asks for a file and shows its table.
  void open();
  // "Save": every row of the grid into the loaded words, then the .mod.
  void save();

  QTableWidget* grid() const { return grid_; }
  QLineEdit* startEdit() const { return start_; }
  QString statusText() const;
  StatusBar* statusPanel() const { return status_; }
  TaskRunner* runner() const { return runner_; }
  QAction* menuAction(const QString& text) const;
  // Whether words are loaded (from Open until Save or closing).
  bool isLoaded() const { return loaded_; }

 public slots:
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void clearTable();

  AppContext& context_;
  QMenuBar* menuBar_ = nullptr;
  QLineEdit* start_ = nullptr;
  QTableWidget* grid_ = nullptr;
  StatusBar* status_ = nullptr;
  TaskRunner* runner_ = nullptr;

  QString path_;  // the last opened file, for the output's name
  bool loaded_ = false;
  std::vector<uint8_t> bytes_;
  kv::BitrateTable table_;
};

}  // namespace kvui
