#pragma once

#include <QDialog>
#include <QString>

class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

namespace kv {
class ColourTable;
}

namespace kvui {

class AppContext;

// The Color window: the 256 entries of the program's colour table in a grid,
// the three colour indices as check boxes (one set per column) with a sample
// of each colour, and the palette commands Import, Export, Upload and Reset.
// The window works on a colour table it does not own; creating the window
// resets that table to the default and reads the indices from kv.ini. The
// indices are saved on every change, on Reset, on Ok and whenever the window
// closes.
class ColorWindow : public QDialog {
  Q_OBJECT

 public:
  // Grid columns.
  enum Column { kNum, kRgb, kColour, kTrans, kForeg, kBackg, kAlpha, kColumnCount };
  // The three samples and index columns, in the order above.
  enum Sample { kTransparent, kForeground, kBackground };

  ColorWindow(AppContext& context, kv::ColourTable& table, QWidget* parent = nullptr);

  // "Import": asks for a palette file and replaces the table with it; a
  // refused file leaves the table as it was and says which line is wrong.
  void importPalette();
  // "Export": asks for a file name (default "std", extension "pal") and
  // writes the table as a palette file.
  void exportPalette();
  // "Upload": writes the seven carried palettes into "pal" of the
  // application folder.
  void uploadPalettes();
  // "Reset": the default table and indices 13, 16, 15, saved at once.
  void resetTable();
  // "Ok": saves the indices and closes the window.
  void ok();

  QTableWidget* grid() const { return grid_; }
  // The colour a sample area is painted with.
  QColor sampleColour(Sample which) const;
  QPushButton* button(const QString& text) const;

  // The colour of a table entry on screen.
  static QColor ScreenColour(uint32_t entry);

 public slots:
  // Called for accept, reject and the close box alike.
  void done(int result) override;

 protected:
  // Shows the table as it stands: other windows may have loaded a palette into it.
  void showEvent(QShowEvent* event) override;

 private:
  void fillGrid();
  void refreshColours();
  void refreshIndices();
  void onItemChanged(QTableWidgetItem* item);
  void saveSettings();

  AppContext& context_;
  kv::ColourTable& table_;
  QTableWidget* grid_ = nullptr;
  QWidget* samples_[3] = {};
  bool updating_ = false;
};

}  // namespace kvui
