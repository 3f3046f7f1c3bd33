#pragma once

#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QVector>
#include <array>
#include <memory>

#include "resources/bitmaps/bitmaps_file.h"
#include "ui/common/editor_window.h"
#include "ui/common/grid_model.h"

class QComboBox;
class QLabel;
class QScrollArea;
class QTabWidget;
class QTableView;

namespace kv {
class ColourTable;
}

namespace kvui {

// Shows one picture of bitmaps.bin, or every frame of a multi-frame one,
// enlarged with sharp pixels over a checkerboard.
class PictureViewer : public QDialog {
  Q_OBJECT

 public:
  explicit PictureViewer(QWidget* parent = nullptr);

  // Replaces what the viewer shows: one image per frame, with its caption.
  void setPictures(const QString& title, const QVector<QImage>& frames, const QStringList& captions);
  // The enlargement, 1 to 16; the viewer starts with the largest that fits.
  int zoom() const;
  void setZoom(int zoom);
  const QVector<QImage>& frames() const { return frames_; }

 private:
  void render();

  QVector<QImage> frames_;
  QStringList captions_;
  QComboBox* zoom_ = nullptr;
  QScrollArea* area_ = nullptr;
};

// The Bitmaps.bin Editor: the header of bitmaps.bin in the Rom folder, and
// for every group a page listing each picture's table entry and header with
// a thumbnail; unpacks the file into the picture tree of the bitmaps folder
// and compiles a tree into bitmaps.mod. The file is read afresh each time
// the window is shown and the grids are emptied when it is hidden.
class BitmapsEditor : public EditorWindow {
  Q_OBJECT

 public:
  // Columns of the group grids; the last one holds the thumbnail.
  enum Column { kNum, kOffset, kLength, kFlags, kPixel, kWidth, kHeigth, kFormat, kTrColor, kLenPicture, kPicture,
                kColumnCount };
  static constexpr int kLeastPages = 6;

  BitmapsEditor(AppContext& context, const kv::ColourTable& colours, QWidget* parent = nullptr);
  ~BitmapsEditor() override;

  // "File "bitmaps.bin" is not found !" when the Rom folder holds no
  // Bitmaps.bin (in any letter case), else an empty string.
  static QString OpenRefusal(const AppContext& context);

  // "UnPack": every picture into the bitmaps folder in the picture format of
  // the options.
  void unpack();
  // "Compile": asks for the BMP or PNG folder and compiles it into
  // bitmaps.mod; the folder's name sets the picture format of the options.
  void compile();
  // Shows picture `number` of `group` (both from 1) in the viewer.
  void showPicture(int group, int number);

  QTableView* headerGrid() const { return header_; }
  QTabWidget* pages() const { return pages_; }
  // The grid of group `group` (from 1), or nullptr.
  QTableView* groupGrid(int group) const;
  PictureViewer* viewer() const { return viewer_; }

 protected:
  void shown() override { load(); }
  void hidden() override;

 private:
  struct Loaded;
  // A row of a group grid: the picture's number in its group, its table
  // entry and header (in the file the window holds) and its thumbnail.
  struct PictureRow {
    int number = 0;
    const kv::BitmapPicture* picture = nullptr;
    QPixmap thumbnail;
  };
  using HeaderCells = std::array<QString, 7>;

  void load();
  void clearAll();
  void clearHeader();
  void setPageCount(int count);
  void fillHeader(const kv::TBitmapHeader& header);
  void fillGroups(const Loaded& loaded);
  // The file to work on, or an empty path after showing why there is none.
  QString bitmapsFile();

  const kv::ColourTable& colours_;
  QTableView* header_ = nullptr;
  RecordGrid<HeaderCells>* headerCells_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QVector<QTableView*> grids_;
  PictureViewer* viewer_ = nullptr;
  std::shared_ptr<const kv::BitmapsFile> file_;  // what the grids show
};

}  // namespace kvui
