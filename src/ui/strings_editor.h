#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <functional>

#include "resources/strings/strings_file.h"

class QAction;
class QLineEdit;
class QMenuBar;
class QTableView;
class QTableWidget;
class QTableWidgetItem;

namespace kvui {

class AppContext;
class StatusBar;
class StringsModel;
class TaskRunner;

// The Strings.bin editor: the language table of strings.bin in the header
// grid, with a check box per language that keeps it (language 1 is always
// kept) and shows or hides its column; every text in the string grid, one
// column per language. Texts can be edited in place (double click or F2;
// Enter ends the edit, Shift+Enter starts a new line) and stay marked until
// they are saved; Ctrl+F finds a text. Import and Export exchange the table
// with "strings.xlsx" in the application folder, Save writes strings.mod into
// the Rom folder; all three run on the worker thread. strings.bin is read
// afresh every time the window is shown and the table is dropped when it is
// hidden; closing with unsaved edits asks first.
class StringsEditor : public QDialog {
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
  // it is refused).
  void importWorkbook();
  // "Export": writes the kept languages into strings.xlsx.
  void exportWorkbook();
  // "Save": writes the kept languages, edited texts included, as strings.mod.
  void save();
  // Selects the next cell of a shown language column, after the current one
  // and round to the start, whose text contains `text` (case ignored);
  // returns whether there is one.
  bool findNext(const QString& text);

  // The question asked when the window closes with unsaved edits; answers
  // Save, Discard or Cancel. Replaceable for tests.
  using CloseQuestion = std::function<QMessageBox::StandardButton(QWidget* parent)>;
  void setCloseQuestion(CloseQuestion question) { closeQuestion_ = std::move(question); }
  // Whether any text was edited since the table was read or saved.
  bool hasUnsavedEdits() const;

  QTableWidget* headerGrid() const { return header_; }
  QTableView* stringGrid() const { return grid_; }
  QLineEdit* findField() const { return find_; }
  QString statusText() const;
  StatusBar* statusPanel() const { return status_; }
  TaskRunner* runner() const { return runner_; }
  // The menu item with this text (" File " items, or " Exit").
  QAction* menuAction(const QString& text) const;

 public slots:
  // Closing by any means: waits for a running command and asks about
  // unsaved edits first.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void loadStringsFile();
  void clearTable();
  void showTable(kv::StringTable table);
  void fillHeaderGrid();
  void onHeaderItemChanged(QTableWidgetItem* item);
  // The table as shown: edited texts, and the languages whose columns are
  // shown as the kept ones.
  kv::StringTable shownTable() const;
  void runSave(bool closeWhenSaved);
  void resetProgress();
  void finishCommand(const QString& status, const QString& message);
  void failCommand(const kv::Error& error);
  void openFindField();

  AppContext& context_;
  QMenuBar* menuBar_ = nullptr;
  QTableWidget* header_ = nullptr;
  QTableView* grid_ = nullptr;
  StringsModel* model_ = nullptr;
  QLineEdit* find_ = nullptr;
  StatusBar* status_ = nullptr;
  TaskRunner* runner_ = nullptr;
  CloseQuestion closeQuestion_;
};

}  // namespace kvui
