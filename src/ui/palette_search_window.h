#pragma once

#include <QAbstractListModel>
#include <QCache>
#include <QPixmap>
#include <QString>
#include <memory>
#include <vector>

#include "resources/colour/palette_search.h"
#include "ui/common/editor_window.h"
#include "ui/common/grid_model.h"

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QTableView;

namespace kv {
class ColourTable;
}

namespace kvui {

// The places found so far: "Num" and "Address" per place and one empty row
// after them. Rows are appended and never removed while the program runs.
class AddressListModel final : public GridModel {
 public:
  explicit AddressListModel(QObject* parent);
  void append(const std::vector<uint64_t>& addresses);

 protected:
  int rows() const override;
  QString cellText(int row, int column) const override;

 private:
  std::vector<uint64_t> addresses_;
};

// The renders of the working folder's _Bmp as thumbnails, loaded as they
// come into view.
class RenderListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr int kThumbnailSize = 72;
  // The render's number n (of "_n.bmp").
  static constexpr int kNumberRole = Qt::UserRole + 1;

  explicit RenderListModel(QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  void reload(const kv::PaletteWorkFolder& work);
  const std::vector<size_t>& numbers() const { return numbers_; }

 private:
  std::unique_ptr<kv::PaletteWorkFolder> work_;
  std::vector<size_t> numbers_;
  mutable QCache<size_t, QPixmap> thumbnails_;
};

// The palette search: finds the places of a colour's bytes in Pri.bin,
// cuts out the candidate palettes around them, renders a chosen 8-bit
// picture with each and keeps the renders that show a chosen colour at its
// top-left pixel. The surviving renders show as thumbnails; the palette of
// the chosen one can be loaded into the program's colour table or saved as
// a palette file. Searches run on a worker and can be cancelled.
class PaletteSearchWindow : public EditorWindow {
  Q_OBJECT

 public:
  PaletteSearchWindow(AppContext& context, kv::ColourTable& colours, QWidget* parent = nullptr);

  // The warning that keeps the window from opening: "File "Pri.bin" is not
  // found !" when Pri.bin is neither in the working folder nor in the
  // sections folder, else an empty string.
  static QString OpenRefusal(const AppContext& context);

  void addressSearch();
  void readPalette();
  void createBitmaps();
  void filterByColor();
  void deleteDirs();
  // The palette of the chosen thumbnail into the colour table / a .pal file.
  void loadIntoColourTable();
  void exportPalette();

  QTableView* addressGrid() const { return addresses_; }
  QListView* renderList() const { return renders_; }
  QLabel* lengthLabel() const { return length_; }
  QLineEdit* startEdit() const { return start_; }
  QLineEdit* stepEdit() const { return step_; }
  QLineEdit* colourEdit() const { return colour_; }
  QLineEdit* filterEdit() const { return filter_; }
  QPushButton* button(const QString& text) const;
  // Whether the copy of Pri.bin is in memory.
  bool holdsPri() const { return pri_ != nullptr; }
  uint8_t pixelIndex() const { return pixelIndex_; }

 protected:
  void shown() override;
  void hidden() override { pri_.reset(); }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  kv::PaletteWorkFolder work() const;
  void loadPri();
  // The render chosen in the thumbnail list, or 0.
  size_t chosenRender() const;

  kv::ColourTable& colours_;
  QTableView* addresses_ = nullptr;
  AddressListModel* addressModel_ = nullptr;
  QListView* renders_ = nullptr;
  RenderListModel* renderModel_ = nullptr;
  QLabel* length_ = nullptr;
  QLineEdit* start_ = nullptr;
  QLineEdit* step_ = nullptr;
  QLineEdit* colour_ = nullptr;
  QLineEdit* filter_ = nullptr;

  QString priPath_;
  std::shared_ptr<const std::vector<uint8_t>> pri_;
  uint8_t pixelIndex_ = 0;  // 0 when the program starts
};

}  // namespace kvui
