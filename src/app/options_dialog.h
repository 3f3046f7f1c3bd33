#pragma once

#include <QDialog>
#include <array>

#include "core/common/settings.h"

class QLineEdit;
class QCheckBox;
class QRadioButton;

namespace kvui {
class AppContext;
}

namespace kvapp {

// The Options dialog: the four working folders, the switches "Apply
// decompress" and "Check directory", and the BMP/PNG radio buttons that set
// the program-wide picture format flag. Created once at start; it reads the
// PATH section of kv.ini then (or creates kv.ini with the defaults), and
// writes the six PATH keys every time it closes, however it is closed.
class OptionsDialog : public QDialog {
  Q_OBJECT

 public:
  // Registers itself as the context's source of PATH values.
  OptionsDialog(kvui::AppContext& context, QWidget* parent = nullptr);
  ~OptionsDialog() override;

  // The current values of the fields and switches.
  kv::PathSettings paths() const;
  void setPaths(const kv::PathSettings& paths);

  // The fields, top to bottom: Sections, Rom.bin, Fonts.bin, Bitmaps.bin.
  QLineEdit* folderField(int index) const { return fields_.at(size_t(index)); }
  // Runs the folder button of field `index` (the "Select dir" chooser).
  void chooseFolder(int index);
  QCheckBox* decompressBox() const { return decompress_; }
  QCheckBox* checkDirBox() const { return checkDir_; }
  QRadioButton* bmpButton() const { return bmp_; }
  QRadioButton* pngButton() const { return png_; }

  // Writes the six PATH keys; a kv.ini that cannot be written is reported.
  void save();

  void done(int result) override;

 protected:
  // The BMP/PNG buttons show the flag as it stands: compiling bitmaps from a
  // BMP or PNG folder sets it too.
  void showEvent(QShowEvent* event) override;

 private:
  void loadAtStart();

  kvui::AppContext& context_;
  std::array<QLineEdit*, 4> fields_{};
  QCheckBox* decompress_;
  QCheckBox* checkDir_;
  QRadioButton* bmp_;
  QRadioButton* png_;
};

}  // namespace kvapp
