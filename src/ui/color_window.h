#pragma once

#include <QString>

#include "resources/colour/colour_table.h"
#include "ui/common/editor_window.h"

class QPushButton;
class QTableView;
class QWidget;

namespace kvui {

class ColourGrid;

// The Color window: the 256 entries of a colour table in a grid, the three
// colour indices as check boxes (one set per column) with a sample of each
// colour, and the palette commands Import, Export, Upload and Reset. The
// program's colour table is not the window's: creating the window resets it
// to the default and reads its indices from kv.ini; each showing takes a
// copy of it, which Import, Reset and the check boxes change, and "Ok"
// applies the copy to the program's table and saves the indices. A copy that
// differs from the program's table is an unsaved change.
class ColorWindow : public EditorWindow {
  Q_OBJECT

 public:
  // Grid columns.
  enum Column { kNum, kRgb, kColour, kTrans, kForeg, kBackg, kAlpha, kColumnCount };
  // The three samples and index columns, in the order above.
  enum Sample { kTransparent, kForeground, kBackground };

  ColorWindow(AppContext& context, kv::ColourTable& table, QWidget* parent = nullptr);

  // "Import": asks for a palette file and replaces the entries shown with
  // it; a refused file leaves them as they were and says which line is wrong.
  void importPalette();
  // "Export": asks for a file name (default "std", extension "pal") and
  // writes the entries shown as a palette file.
  void exportPalette();
  // "Upload": writes the seven carried palettes into "pal" of the
  // application folder.
  void uploadPalettes();
  // "Reset": the default entries and indices 13, 16, 15.
  void resetTable();
  // "Ok": applies what the window shows to the program's table, saves the
  // indices and closes the window.
  void ok();

  bool hasUnsavedChanges() const override;

  QTableView* grid() const { return grid_; }
  // The colour a sample area is painted with.
  QColor sampleColour(Sample which) const;
  QPushButton* button(const QString& text) const;

  // The colour of a table entry on screen.
  static QColor ScreenColour(uint32_t entry);

 protected:
  // Takes the program's table: other windows may have loaded a palette into it.
  void shown() override;
  QString unsavedQuestion() const override;
  void saveChanges() override { apply(); }

 private:
  // The table shown changed as a whole / its indices changed.
  void refreshColours();
  void refreshSamples();
  // The copy into the program's table, the indices into kv.ini; false when
  // kv.ini could not be written (the warning said why).
  bool apply();

  kv::ColourTable& table_;
  kv::ColourTable shown_;  // what the window shows and changes
  ColourGrid* model_ = nullptr;
  QTableView* grid_ = nullptr;
  QWidget* samples_[3] = {};
};

}  // namespace kvui
