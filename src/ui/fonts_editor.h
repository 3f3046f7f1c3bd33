#pragma once

#include <QString>
#include <optional>

#include "resources/fonts/font_format.h"
#include "resources/fonts/font_glyphs.h"
#include "ui/common/editor_window.h"
#include "ui/common/grid_model.h"

class QComboBox;
class QLineEdit;
class QMenu;
class QScrollArea;
class QTabWidget;
class QTableView;

namespace kv {
class ColourTable;
}  // namespace kv

namespace kvui {

class GlyphBox;
class PageStrip;

// The Fonts.bin editor: the header, font directories and pages of fonts.bin
// in the Rom folder, the commands that unpack its glyphs into pictures of the
// fonts folder, list those pictures again (Read Dirs) and compile the chosen
// ones into fonts.mod, and a glyph box that shows one picture magnified. A
// page can be seen whole as a strip of its glyphs, and the glyph list
// filtered by font and character. The file is read afresh, and its layout
// recorded in kv.ini, every time the window is shown; the lists are emptied
// when it is hidden.
class FontsEditor : public EditorWindow {
  Q_OBJECT

 public:
  enum DirColumn { kDirNum, kDirHeight, kDirStartFp, kDirEndFp, kDirStartCp, kDirEndCp, kDirName, kDirColumns };
  enum PageColumn { kPageNum, kPageY, kPageX, kPageStartCp, kPageEndCp, kPageOffset, kPageLength, kPageColumns };
  enum CodeColumn { kCodeNum, kCodeName, kCodeChar, kCodeHeight, kCodeWidth, kCodePage, kCodeSel, kCodeColumns };
  enum Tab { kFontPagesTab, kCodePagesTab };

  FontsEditor(AppContext& context, kv::ColourTable& colours, QWidget* parent = nullptr);

  // The warning that keeps the window from opening: "File "fonts.bin" is
  // not found !" when the Rom folder holds no Fonts.bin (in any letter
  // case), else an empty string.
  static QString OpenRefusal(const AppContext& context);

  // "UnPack", "Read Dirs", "Compile": run on the worker thread.
  void unpack();
  void readDirs();
  void compile();
  // "Select All" / "UnSelect": the boxes of the glyph rows shown.
  void selectAll();
  void unselectAll();
  // Shows the picture of a glyph row in the glyph box (a double click).
  void showGlyph(int row);
  // Shows page `page` whole in the page strip.
  void showPage(int page);
  // Shows only the glyph rows of one font (its folder name; empty: every
  // font) and of one character (its text, or a code of up to four hex
  // digits that begins the picture's name; empty: every character).
  void setFilter(const QString& font, const QString& character);

  QTableView* headerGrid() const { return headerGrid_; }
  QTableView* dirGrid() const { return dirGrid_; }
  QTableView* pageGrid() const { return pageGrid_; }
  QTableView* codeGrid() const { return codeGrid_; }
  QTabWidget* tabs() const { return tabs_; }
  GlyphBox* glyphBox() const { return glyphBox_; }
  PageStrip* pageStrip() const { return pageStrip_; }
  QComboBox* fontFilter() const { return fontFilter_; }
  QLineEdit* charFilter() const { return charFilter_; }
  // The glyph list with the boxes as the grid shows them.
  kv::GlyphList glyphList() const;

 protected:
  void shown() override { load(); }
  void hidden() override { clearAll(); }

 private:
  // A row of the header grid.
  struct HeaderRow {
    QString name;
    QString value;
  };

  void load();
  void clearAll();
  void fillTables(const kv::FontTables& tables);
  void fillGlyphs(const kv::GlyphList& glyphs);
  void applyFilter();
  void setAllChecked(bool checked);
  bool codePagesUsable() const;

  kv::ColourTable& colours_;
  std::optional<kv::LoadedFont> font_;
  std::vector<std::string> folders_;  // per font directory

  QMenu* codePagesMenu_ = nullptr;
  RecordGrid<HeaderRow>* header_ = nullptr;
  RecordGrid<kv::TFontDir>* dirs_ = nullptr;
  RecordGrid<kv::TFontPage>* pages_ = nullptr;
  RecordGrid<kv::GlyphEntry>* glyphs_ = nullptr;
  QTableView* headerGrid_ = nullptr;
  QTableView* dirGrid_ = nullptr;
  QTableView* pageGrid_ = nullptr;
  QTableView* codeGrid_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  GlyphBox* glyphBox_ = nullptr;
  PageStrip* pageStrip_ = nullptr;
  QScrollArea* stripArea_ = nullptr;
  QComboBox* fontFilter_ = nullptr;
  QLineEdit* charFilter_ = nullptr;
};

}  // namespace kvui
