#pragma once

#include <QImage>
#include <QVector>
#include <QWidget>

namespace kv {
class ColourTable;
struct Picture;
struct TDataPage;
}  // namespace kv

namespace kvui {

// A glyph picture for the screen: its colours, fully transparent where the
// pixel has the colour table's Transparent colour.
QImage GlyphImage(const kv::Picture& picture, const kv::ColourTable& colours);
// A decoded page for the screen: codes 00 transparent, 01, 10 and 11 in the
// colours of the Background and Foreground indices and of entry 17.
QImage PageImage(const kv::TDataPage& page, const kv::ColourTable& colours);

// Paints `target` with a light checkerboard of `cell`-pixel squares: what
// shows through transparent pixels.
void PaintCheckerboard(class QPainter& painter, const QRect& target, int cell);

// The glyph box: 128 x 128 pixels showing either the program's own picture
// (until a glyph is chosen) or a glyph, centred, magnified by the largest
// whole factor that fits (reduced, proportions kept, when it is larger than
// the box), pixels sharp, on a checkerboard where the glyph is transparent.
class GlyphBox : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSize = 128;

  explicit GlyphBox(QWidget* parent = nullptr);

  // Shows the built-in picture again.
  void showBuiltIn();
  void showGlyph(const QImage& glyph);

  bool showsBuiltIn() const { return glyph_.isNull(); }
  const QImage& glyph() const { return glyph_; }
  // Where the glyph is drawn inside the box (empty for the built-in picture).
  QRect glyphRect() const;

  // The built-in picture: a glyph of the letter "K" on squared paper, drawn
  // by the program itself.
  static QImage BuiltInPicture();

  QSize sizeHint() const override { return {kSize, kSize}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage glyph_;
};

// A whole page as one strip of its glyphs, magnified `zoom` times, with a
// thin mark where each glyph begins; empty until a page is set.
class PageStrip : public QWidget {
  Q_OBJECT

 public:
  explicit PageStrip(QWidget* parent = nullptr);

  void setPage(const QImage& page, const QVector<int>& glyphStarts);
  void clear();
  void setZoom(int zoom);

  const QImage& page() const { return page_; }
  const QVector<int>& glyphStarts() const { return starts_; }
  int zoom() const { return zoom_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage page_;
  QVector<int> starts_;
  int zoom_ = 3;
};

}  // namespace kvui
