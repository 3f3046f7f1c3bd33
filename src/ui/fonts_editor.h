#pragma once

#include <QDialog>
#include <QString>
#include <optional>

#include "resources/fonts/font_format.h"
#include "resources/fonts/font_glyphs.h"

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QMenuBar;
class QScrollArea;
class QTabWidget;
class QTableWidget;

namespace kv {
class ColourTable;
class Error;
}  // namespace kv

namespace kvui {

class AppContext;
class GlyphBox;
class PageStrip;
class StatusBar;
class TaskRunner;

// The Fonts.bin editor: the header, font directories and pages of fonts.bin
// in the Rom folder, the commands that unpack its glyphs into pictures of the
// fonts folder, list those pictures again (Read Dirs) and compile the chosen
// ones into fonts.mod, and a glyph box that shows one picture magnified. A
// page can be seen whole as a strip of its glyphs, and the glyph list
// filtered by font and character. The file is read afresh, and its layout
// recorded in kv.ini, every time the window is shown; the lists are emptied
// when it is hidden.
class FontsEditor : public QDialog {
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

  QTableWidget* headerGrid() const { return headerGrid_; }
  QTableWidget* dirGrid() const { return dirGrid_; }
  QTableWidget* pageGrid() const { return pageGrid_; }
  QTableWidget* codeGrid() const { return codeGrid_; }
  QTabWidget* tabs() const { return tabs_; }
  GlyphBox* glyphBox() const { return glyphBox_; }
  PageStrip* pageStrip() const { return pageStrip_; }
  QComboBox* fontFilter() const { return fontFilter_; }
  QLineEdit* charFilter() const { return charFilter_; }
  StatusBar* statusPanel() const { return status_; }
  TaskRunner* runner() const { return runner_; }
  QString statusText() const;
  // The glyph list with the boxes as the grid shows them.
  kv::GlyphList glyphList() const;
  // The menu item with this caption, mnemonic marks left out.
  QAction* menuAction(const QString& text) const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void load();
  void clearAll();
  void fillTables(const kv::FontTables& tables);
  void fillGlyphs(const kv::GlyphList& glyphs);
  void clearGlyphs();
  void applyFilter();
  void setAllChecked(bool checked);
  bool codePagesUsable() const;
  void setStatus(const QString& text);
  void resetProgress();
  void failCommand(const kv::Error& error, const QString& status = {});
  void onCodeDoubleClicked(int row, int column);

  AppContext& context_;
  kv::ColourTable& colours_;
  std::optional<kv::LoadedFont> font_;
  kv::GlyphList glyphs_;
  std::vector<std::string> folders_;  // per font directory

  QMenuBar* menuBar_ = nullptr;
  QMenu* codePagesMenu_ = nullptr;
  QTableWidget* headerGrid_ = nullptr;
  QTableWidget* dirGrid_ = nullptr;
  QTableWidget* pageGrid_ = nullptr;
  QTableWidget* codeGrid_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  GlyphBox* glyphBox_ = nullptr;
  PageStrip* pageStrip_ = nullptr;
  QScrollArea* stripArea_ = nullptr;
  QComboBox* fontFilter_ = nullptr;
  QLineEdit* charFilter_ = nullptr;
  StatusBar* status_ = nullptr;
  TaskRunner* runner_ = nullptr;
};

}  // namespace kvui
