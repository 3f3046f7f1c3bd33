#pragma once

#include <QString>

#include "resources/strings/strings_file.h"
#include "ui/common/editor_window.h"
#include "ui/common/grid_model.h"

class QLineEdit;
class QTableView;

namespace kvui {

class StringsModel;

// The Strings.bin editor: the language table of strings.bin in the header
// grid, with a check box per language that keeps it (language 1 is always
// kept) and shows or hides its column; every text in the string grid, one
// column per language. Texts can be edited in place (double click or F2;
// Enter ends the edit, Shift+Enter starts a new line) and stay marked until
// they are saved; Ctrl+F finds a text. Import and Export exchange the table
// with "strings.xlsx" in the application folder, Save writes strings.mod into
// the Rom folder; all three run on the worker thread. strings.bin is read
// afresh every time the window is shown and the table is dropped when it is
// hidden. Edited or imported texts are unsaved changes until Save.
class StringsEditor : public EditorWindow {
  Q_OBJECT

 public:
  // Header grid columns.
  enum HeaderColumn { kLang, kLength, kOffset, kSel, kHeaderColumnCount };

  explicit StringsEditor(AppContext& context, QWidget* parent = nullptr);
  ~StringsEditor() override;

  // The warning that keeps the window from opening: "File "strings.bin" is
  // not found !" when the Rom folder holds no strings.bin, else empty.
  static QString OpenRefusal(const AppContext& context);

  // "Import": reads strings.xlsx into the grids (which stay as they were when
  // it is refused); the texts read are unsaved until Save.
  void importWorkbook();
  // "Export": writes the kept languages into strings.xlsx.
  void exportWorkbook();
  // "Save": writes the kept languages, edited texts included, as strings.mod.
  void save();
  // Selects the next cell of a shown language column, after the current one
  // and round to the start, whose text contains `text` (case ignored);
  // returns whether there is one.
  bool findNext(const QString& text);

  // Whether texts were edited or imported since the table was read or saved.
  bool hasUnsavedChanges() const override;

  QTableView* headerGrid() const { return header_; }
  QTableView* stringGrid() const { return grid_; }
  QLineEdit* findField() const { return find_; }

 protected:
  void shown() override;
  void hidden() override;
  QString unsavedQuestion() const override;
  void saveChanges() override { save(); }

 private:
  // A language of the header grid: what its row shows.
  struct LanguageRow {
    uint32_t dataLength = 0;
    uint32_t blockOffset = 0;
  };

  void loadStringsFile();
  void clearTable();
  void showTable(kv::StringTable table);
  void fillHeaderGrid();
  // Shows the columns of the kept languages and hides the others.
  void showKeptColumns();
  // The table as shown: edited texts, and the languages whose columns are
  // shown as the kept ones.
  kv::StringTable shownTable() const;
  void openFindField();

  QTableView* header_ = nullptr;
  RecordGrid<LanguageRow>* languages_ = nullptr;
  QTableView* grid_ = nullptr;
  StringsModel* model_ = nullptr;
  QLineEdit* find_ = nullptr;
  bool imported_ = false;  // the texts shown come from strings.xlsx and are not saved
};

}  // namespace kvui
