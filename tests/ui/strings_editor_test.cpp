// The Strings.bin editor driven through its menu, grids and keys, without a screen.
#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTableView>
#include <QTest>

#include "ui/ui_fixture.h"
#include "resources/strings/strings_fixtures.h"
#include "resources/strings/strings_sample.h"
#include "resources/strings/strings_workbook.h"
#include "ui/common/app_context.h"
#include "ui/common/message_sink.h"
#include "ui/common/status_bar.h"
#include "ui/common/task_runner.h"
#include "ui/strings_editor.h"

using kvtest::Bytes;
using kvui::StringsEditor;

// Each private slot builds its own Fixture, so every test gets a fresh application folder, a new
// editor window and an empty message recorder. A test writes strings.bin, shows the window and
// drives it the way a user does: through the header grid's check boxes, the cell editors, the menu
// items and closing the window. Results are read back through the grid models, the status text,
// the recorded messages and the bytes of strings.mod.
class StringsEditorTest : public QObject {
  Q_OBJECT

 private:
  // Rom/ (the default Rom folder) in the application folder; strings.xlsx
  // goes beside kv.ini.
  struct Fixture : kvtestui::EditorFixture<StringsEditor> {
    // The window reads this file when it is shown. So put must come before show, and a test that
    // rewrites the file while the window is hidden sees the new contents only after the next show.
    void put(const Bytes& bytes) const { kvtest::WriteFile(rom() / "strings.bin", bytes); }
    void openWith(const Bytes& bytes) {
      put(bytes);
      window.show();
    }
    // The header grid has one row per language, with the kLang, kLength, kOffset and kSel columns.
    // The string grid has a read-only numbering column 0 and then one column per language, so
    // language n is column n.
    QTableView* header() const { return window.headerGrid(); }
    QTableView* grid() const { return window.stringGrid(); }
    QString headerCell(int row, int column) const { return kvtestui::Cell(header(), row, column); }
    // This reads the edit role, so texts come back exactly as stored, line breaks included.
    QString text(int row, int column) const {
      return grid()->model()->data(grid()->model()->index(row, column), Qt::EditRole).toString();
    }
    // A cell counts as marked as soon as the model gives it any background value; the colour
    // itself is never checked.
    bool marked(int row, int column) const {
      return grid()->model()->data(grid()->model()->index(row, column), Qt::BackgroundRole).isValid();
    }
    // Language numbers start at 1 and header rows at 0, so language 3 is row 2. This goes straight
    // to the model's setData and does not click the view, and the model may refuse it, as it does
    // for language 1.
    void setKept(int language, bool on) { kvtestui::SetChecked(header(), language - 1, StringsEditor::kSel, on); }
    bool kept(int language) const { return kvtestui::IsChecked(header(), language - 1, StringsEditor::kSel); }
    // The cell editor open now (closed ones linger hidden until deleted).
    QPlainTextEdit* openEditor() const {
      // Returns null when no editor is visible, for example when the cell could not be edited.
      for (QPlainTextEdit* e : grid()->findChildren<QPlainTextEdit*>())
        if (e->isVisible()) return e;
      return nullptr;
    }
    // Double-clicks or presses F2 on a cell, types into its editor and ends with Enter.
    void editCell(int row, int column, const QString& typed, bool byDoubleClick = false) {
      const QModelIndex index = grid()->model()->index(row, column);
      // The current index is what F2 edits. scrollTo puts the cell on screen so that visualRect
      // gives a point inside the viewport for the double-click.
      grid()->setCurrentIndex(index);
      grid()->scrollTo(index);
      if (byDoubleClick) {
        const QPoint at = grid()->visualRect(index).center();
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, at);
      } else {
        QTest::keyClick(grid(), Qt::Key_F2);
      }
      QPlainTextEdit* editor = openEditor();
      // QVERIFY2 inside this helper only returns from editCell. The failure is recorded, but the
      // calling test goes on.
      QVERIFY2(editor, "no editor opened");
      QTest::keyClicks(editor, typed);
      // Plain Return commits the text, while Shift+Return would add a line break inside the cell.
      QTest::keyClick(editor, Qt::Key_Return);
    }
    // Save writes strings.mod and leaves strings.bin as it was. hasMod lets a test check that
    // nothing was written at all.
    Bytes mod() const { return kvtest::ReadFile(rom() / "strings.mod"); }
    bool hasMod() const { return kvtest::fs::exists(rom() / "strings.mod"); }
  };

  // Expected tables start from this sample, get changed (DropLanguages, texts.set) and are then
  // built into bytes to compare with strings.mod.
  static kv::StringTable Sample() { return kv::SampleStringTable(); }

 private slots:
  // This runs before any strings.bin has been read, so the status text is still empty. The loop
  // runs over kHeaderColumnCount, so both arrays need exactly that many entries, here 4.
  void windowLayout() {
    Fixture f;
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Strings.bin Editor (ver. 1.1)"));
    QVERIFY(f.window.windowFlags() & Qt::WindowStaysOnTopHint);
    const int widths[] = {35, 73, 73, 30};
    const char* titles[] = {"Lang", "Length", "Offset", "Sel"};
    for (int c = 0; c < StringsEditor::kHeaderColumnCount; ++c) {
      QCOMPARE(f.header()->columnWidth(c), widths[c]);
      QCOMPARE(kvtestui::Title(f.header(), c), QString::fromLatin1(titles[c]));
    }
    for (const char* item : {"Import", "Export", "Save", " Exit"}) QVERIFY2(f.window.menuAction(QString::fromLatin1(item)), item);
    QVERIFY(f.window.statusText().isEmpty());
  }

  // OpenRefusal returns an empty string when the editor may open, and a message otherwise. A file
  // whose name only differs in case is still refused.
  void opensOnlyWithStringsBinInTheRomFolder() {
    Fixture f;
    QCOMPARE(StringsEditor::OpenRefusal(*f.context), QStringLiteral("File \"strings.bin\" is not found !"));
    kvtest::WriteFile(f.rom() / "Strings.bin", kv::SampleStringsFile());
    QCOMPARE(StringsEditor::OpenRefusal(*f.context), QStringLiteral("File \"strings.bin\" is not found !"));
    f.put(kv::SampleStringsFile());
    QCOMPARE(StringsEditor::OpenRefusal(*f.context), QString());
  }

  // The sample holds 5 languages and 10 strings. That gives 6 string-grid columns: the numbering
  // column plus one per language. The numbering column is 1-based, so row 9 shows 10, and it is
  // not editable. The first offset, 0x48 here, becomes 0x40 once the table holds four languages,
  // which is 8 bytes less for each language dropped.
  void showingFillsBothGrids() {
    Fixture f;
    const kv::StringTable sample = Sample();
    f.openWith(kv::SampleStringsFile());
    QCOMPARE(f.window.statusText(), QStringLiteral("5 languages  10 strings"));
    QCOMPARE(kvtestui::Rows(f.header()), 5);
    QCOMPARE(f.headerCell(0, StringsEditor::kLang), QStringLiteral("1"));
    QCOMPARE(f.headerCell(0, StringsEditor::kOffset), QStringLiteral("0x00000048"));
    QCOMPARE(f.headerCell(4, StringsEditor::kLength),
             QString::asprintf("0x%08X", sample.languages[4].dataLength));
    for (int l = 1; l <= 5; ++l) QVERIFY(f.kept(l));
    QCOMPARE(f.grid()->model()->columnCount(), 6);
    QCOMPARE(f.grid()->model()->rowCount(), 10);
    QCOMPARE(f.grid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("String"));
    QCOMPARE(f.grid()->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Language 02"));
    QCOMPARE(f.text(2, 2), QStringLiteral("Einstellungen"));
    QCOMPARE(f.text(6, 1), QString::fromStdU16String(std::u16string(sample.languages[0].texts[6])));
    QCOMPARE(f.grid()->model()->data(f.grid()->model()->index(9, 0)).toInt(), 10);
    QVERIFY(!(f.grid()->model()->flags(f.grid()->model()->index(0, 0)) & Qt::ItemIsEditable));
  }

  // With 16 languages the header viewport has room for exactly 16 rows. The 17th language is
  // loaded by hiding the window, rewriting the file and showing it again. The grid height is then
  // expected to be 378 pixels and a column for Language 17 exists.
  void headerGridScrollsFrom17Languages() {
    Fixture f;
    f.openWith(kv::BuildStringsFile(kvtest::Table(std::vector<kvtest::Texts>(16, kvtest::Texts{u"x"}))));
    QVERIFY(f.header()->viewport()->height() >= 16 * f.header()->rowHeight(0));  // every row shown
    QVERIFY(f.header()->viewport()->height() < 17 * f.header()->rowHeight(0));   // and no more room
    f.window.hide();
    f.put(kv::BuildStringsFile(kvtest::Table(std::vector<kvtest::Texts>(17, kvtest::Texts{u"x"}))));
    f.window.show();
    QCOMPARE(f.header()->height(), 378);
    QCOMPARE(f.grid()->model()->headerData(17, Qt::Horizontal).toString(), QStringLiteral("Language 17"));
  }

  // Unchecking language 3 hides string column 3, and Save then builds strings.mod from the kept
  // languages only, giving 4 languages. Checking it again shows the column with its text
  // unchanged.
  void checkBoxesHideColumnsAndChooseWhatIsSaved() {
    Fixture f;
    f.openWith(kv::SampleStringsFile());
    f.setKept(3, false);
    QVERIFY(f.grid()->isColumnHidden(3));
    f.trigger("Save");
    kv::StringTable expected = Sample();
    kv::DropLanguages(expected, {3});
    QCOMPARE(f.mod(), kv::BuildStringsFile(expected));
    QCOMPARE(f.window.statusText(), QStringLiteral("Saved 4 languages  10 strings"));
    QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("File successfully saved ...")});
    QCOMPARE(f.messages.messages().back().icon, kvui::MessageIcon::Information);

    f.setKept(3, true);
    QVERIFY(!f.grid()->isColumnHidden(3));
    QCOMPARE(f.text(2, 3), QStringLiteral("R\u00E9glages"));
  }

  // Row 0 refuses both a direct setData and a real mouse click, so language 1 always stays kept
  // and its column stays shown. Row 1, by contrast, toggles and hides column 2.
  void languageOneCannotBeCleared() {
    Fixture f;
    f.openWith(kv::SampleStringsFile());
    f.setKept(1, false);
    QVERIFY(f.kept(1));
    const QRect cell = f.header()->visualRect(kvtestui::Index(f.header(), 0, StringsEditor::kSel));
    QTest::mouseClick(f.header()->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(f.kept(1));
    QVERIFY(!f.grid()->isColumnHidden(1));
    const QRect second = f.header()->visualRect(kvtestui::Index(f.header(), 1, StringsEditor::kSel));
    QTest::mouseClick(f.header()->viewport(), Qt::LeftButton, {}, second.center());
    QVERIFY(!f.kept(2));
    QVERIFY(f.grid()->isColumnHidden(2));
  }

  // Each inner list is one language's texts, so column 1 holds "one" and "cr\r\nlf", and column 2
  // holds "uno" and "dos". Typing appends to the existing text: "one" plus " more" gives "one
  // more". The CRLF already in the text survives the edit, while Shift+Return adds only "\n".
  void textsAreEditedInPlaceMarkedAndSaved() {
    Fixture f;
    f.openWith(kv::BuildStringsFile(kvtest::Table({{u"one", u"cr\r\nlf"}, {u"uno", u"dos"}})));
    f.editCell(0, 1, QStringLiteral(" more"));
    f.editCell(1, 1, QStringLiteral("!"), true);
    QCOMPARE(f.text(0, 1), QStringLiteral("one more"));
    QCOMPARE(f.text(1, 1), QStringLiteral("cr\r\nlf!"));  // the text keeps its line breaks
    QVERIFY(f.marked(0, 1) && f.marked(1, 1));
    QVERIFY(!f.marked(0, 2));

    // Opening an editor and leaving it unchanged changes nothing.
    f.editCell(1, 2, QString());
    // Committing an unchanged text leaves the cell unmarked.
    QVERIFY(!f.marked(1, 2));

    // Shift+Enter starts a new line inside the text.
    const QModelIndex index = f.grid()->model()->index(0, 2);
    f.grid()->setCurrentIndex(index);
    QTest::keyClick(f.grid(), Qt::Key_F2);
    QPlainTextEdit* editor = f.openEditor();
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(editor, QStringLiteral("due"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(f.text(0, 2), QStringLiteral("uno\ndue"));

    // After Save the marks go and the window no longer reports unsaved changes.
    QVERIFY(f.window.hasUnsavedChanges());
    f.trigger("Save");
    QCOMPARE(f.mod(), kv::BuildStringsFile(kvtest::Table({{u"one more", u"cr\r\nlf!"}, {u"uno\ndue", u"dos"}})));
    QVERIFY(!f.marked(0, 1));
    QVERIFY(!f.window.hasUnsavedChanges());
  }

  // Searching is case-insensitive and starts after the current cell. It walks across a row's
  // columns before moving to the next row and wraps at the end: from (2,2), "video" is found at
  // (0,1) and then at (0,2). Hidden columns are skipped, and findNext returns false when nothing
  // matches.
  void ctrlFFindsTextsInShownColumns() {
    Fixture f;
    f.openWith(kv::SampleStringsFile());
    // The Find shortcut only reaches the window once it is active.
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QTest::keySequence(&f.window, QKeySequence::Find);
    QVERIFY(f.window.findField()->isVisibleTo(&f.window));
    QVERIFY(f.window.findNext(QStringLiteral("einstellungen")));
    QCOMPARE(f.grid()->currentIndex(), f.grid()->model()->index(2, 2));
    QVERIFY(f.window.findNext(QStringLiteral("video")));
    QCOMPARE(f.grid()->currentIndex(), f.grid()->model()->index(0, 1));  // wraps to the start
    QVERIFY(f.window.findNext(QStringLiteral("video")));
    QCOMPARE(f.grid()->currentIndex(), f.grid()->model()->index(0, 2));
    f.setKept(3, false);
    QVERIFY(!f.window.findNext(QStringLiteral("R\u00E9glages")));
    QVERIFY(!f.window.findNext(QStringLiteral("no such text")));
  }

  // Edited texts are unsaved: closing asks; Save writes strings.mod,
  // Discard drops them, Cancel keeps the window with them.
  void editedTextsAskOnClose_data() { kvtestui::AddUnsavedCloseRows(); }
  // This runs once for each data row. The window stays open only on Cancel, and strings.mod exists
  // only after Save. Typing "X" into the cell turns "Video" into "VideoX".
  void editedTextsAskOnClose() {
    QFETCH(kvui::SaveChoice, answer);
    QFETCH(kvtestui::CloseMeans, means);
    Fixture f;
    f.openWith(kv::SampleStringsFile());
    f.editCell(0, 1, QStringLiteral("X"));
    QCOMPARE(kvtestui::CloseAnswering(f, f.window, answer, means),
             QStringLiteral("Texts were edited and are not saved. Save them to strings.mod ?"));
    QCOMPARE(f.window.isVisible(), answer == kvui::SaveChoice::Cancel);
    QCOMPARE(f.hasMod(), answer == kvui::SaveChoice::Save);
    if (answer == kvui::SaveChoice::Save) {
      kv::StringTable edited = Sample();
      edited.languages[0].texts.set(0, u"VideoX");
      QCOMPARE(f.mod(), kv::BuildStringsFile(edited));
    }
    if (answer == kvui::SaveChoice::Cancel) {
      QCOMPARE(f.text(0, 1), QStringLiteral("VideoX"));
      QVERIFY(f.marked(0, 1));
    }
  }

  // Texts read from strings.xlsx are unsaved until Save; the caption says
  // where they came from. Unchecked languages are selections, not changes.
  void importedTextsAreUnsavedUntilSaved() {
    // The caption names the file the texts came from. Unchecking a language leaves nothing
    // unsaved. Importing the texts just exported still counts as unsaved, and saving them gives
    // the same bytes as the untouched sample.
    Fixture f;
    f.openWith(kv::SampleStringsFile());
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Strings.bin Editor (ver. 1.1) - strings.bin"));
    f.setKept(3, false);
    QVERIFY(!f.window.hasUnsavedChanges());
    f.setKept(3, true);
    f.trigger("Export");
    f.trigger("Import");
    QVERIFY(f.window.hasUnsavedChanges());
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Strings.bin Editor (ver. 1.1) - strings.xlsx"));
    QCOMPARE(kvtestui::CloseAnswering(f, f.window, kvui::SaveChoice::Save, kvtestui::CloseMeans::CloseBox),
             QStringLiteral("Texts were imported and are not saved. Save them to strings.mod ?"));
    QCOMPARE(f.messages.lastText(), QStringLiteral("File successfully saved ..."));
    QVERIFY(!f.window.isVisible());
    QCOMPARE(f.mod(), kv::BuildStringsFile(Sample()));
  }

  // An Import replaces the texts shown: edits not saved are asked about
  // first; Cancel keeps them and reads nothing.
  void importAsksAboutEditsFirst() {
    // Export first, so that strings.xlsx exists for Import. With Cancel the question is asked and
    // the edit stays. With Discard the import replaces "VideoX" with "Video" and writes no
    // strings.mod.
    Fixture f;
    f.openWith(kv::SampleStringsFile());
    f.trigger("Export");
    f.editCell(0, 1, QStringLiteral("X"));
    f.messages.clear();
    f.messages.answer(kvui::SaveChoice::Cancel);
    f.trigger("Import");
    QCOMPARE(f.messages.texts(), QStringList{"Texts were edited and are not saved. Save them to strings.mod ?"});
    QCOMPARE(f.text(0, 1), QStringLiteral("VideoX"));
    f.messages.answer(kvui::SaveChoice::Discard);
    f.trigger("Import");
    QCOMPARE(f.text(0, 1), QStringLiteral("Video"));
    QCOMPARE(f.messages.lastText(), QStringLiteral("File is successfully read ..."));
    QVERIFY(!f.hasMod());
  }

  // A save that fails keeps the window open with its edits.
  void aSaveOnCloseThatFailsKeepsTheWindow() {
    // A folder named strings.mod makes the file write fail. The result is a warning, the window
    // stays open and the changes are still unsaved.
    Fixture f;
    f.openWith(kv::SampleStringsFile());
    f.editCell(0, 1, QStringLiteral("X"));
    kvtest::fs::create_directories(f.rom() / "strings.mod");  // in the way of the file
    kvtestui::CloseAnswering(f, f.window, kvui::SaveChoice::Save, kvtestui::CloseMeans::CloseBox);
    QVERIFY(f.window.isVisible());
    QVERIFY(f.window.hasUnsavedChanges());
    QCOMPARE(f.messages.messages().back().icon, kvui::MessageIcon::Warning);
  }

  // The highest value seen is tracked because the bar returns to 0 once the work ends. Export
  // writes only the 4 kept languages. Import renumbers them 1 to 4, all kept, so column 3 now
  // shows the language that followed the dropped one.
  void exportThenImportGivesTheKeptLanguages() {
    Fixture f;
    f.openWith(kv::SampleStringsFile());
    f.setKept(3, false);
    int highest = 0;
    connect(f.window.statusPanel()->progressBar(), &QProgressBar::valueChanged, &f.window,
            [&highest](int v) { highest = std::max(highest, v); });
    f.trigger("Export");
    QCOMPARE(f.window.statusText(), QStringLiteral("Saved 4 languages  10 strings"));
    QCOMPARE(f.messages.lastText(), QStringLiteral("File successfully saved ..."));
    QVERIFY(QFileInfo::exists(f.appPath("strings.xlsx")));
    QVERIFY2(highest > 0, "the progress bar moved");

    // The highest value is reset so that the check below only counts movement caused by Import.
    highest = 0;
    f.trigger("Import");
    QVERIFY2(highest > 0, "the progress bar moved");
    QCOMPARE(f.window.statusPanel()->progressBar()->value(), 0);
    QCOMPARE(f.window.statusText(), QStringLiteral("4 languages  10 strings"));
    QCOMPARE(f.messages.lastText(), QStringLiteral("File is successfully read ..."));
    QCOMPARE(kvtestui::Rows(f.header()), 4);
    QCOMPARE(f.headerCell(0, StringsEditor::kOffset), QStringLiteral("0x00000040"));
    for (int l = 1; l <= 4; ++l) QVERIFY(f.kept(l));
    QCOMPARE(f.text(2, 3), QStringLiteral("\u041D\u0430\u0441\u0442\u0440\u043E\u0439\u043A\u0438"));

    // Saved, the imported table gives the language table the header grid showed.
    f.trigger("Save");
    kv::StringTable expected = Sample();
    kv::DropLanguages(expected, {3});
    QCOMPARE(f.mod(), kv::BuildStringsFile(expected));

    // Hidden and shown again, the window reads strings.bin afresh.
    f.window.hide();
    f.window.show();
    QCOMPARE(kvtestui::Rows(f.header()), 5);
  }

  // A missing strings.xlsx, or one without a sheet named "strings", is refused with a message, and
  // the grids and status keep what strings.bin gave.
  void refusedImportsLeaveTheGridsAsTheyWere() {
    Fixture f;
    f.openWith(kv::SampleStringsFile());
    f.trigger("Import");
    QCOMPARE(f.messages.lastText(), QStringLiteral("File \"strings.xlsx\" is not found !"));
    QCOMPARE(f.messages.messages().back().icon, kvui::MessageIcon::Warning);

    QFile::copy(QStringLiteral(KV_STRINGS_FIXTURES "/openpyxl_sheet1.xlsx"), f.appPath("strings.xlsx"));
    f.trigger("Import");
    QCOMPARE(f.messages.lastText(), QStringLiteral("Sheet \"strings\" is not found !"));
    QCOMPARE(kvtestui::Rows(f.header()), 5);
    QCOMPARE(f.grid()->model()->rowCount(), 10);
    QCOMPARE(f.window.statusText(), QStringLiteral("5 languages  10 strings"));
  }

  // Cutting 2 bytes off the end leaves a header that still reads, so the counts appear in the
  // status while both grids stay empty. QTRY_COMPARE keeps polling because the error message may
  // arrive after show has returned.
  void brokenStringsBinLeavesEmptyGrids() {
    Fixture f;
    Bytes cut = kv::SampleStringsFile();
    cut.resize(cut.size() - 2);
    f.openWith(cut);
    QTRY_COMPARE(f.messages.texts(), QStringList{QStringLiteral("File \"strings.bin\" ERROR !")});
    QCOMPARE(f.window.statusText(), QStringLiteral("5 languages  10 strings"));  // the counts as read
    QCOMPARE(kvtestui::Rows(f.header()), 0);
    QCOMPARE(f.grid()->model()->rowCount(), 0);

    // With nothing loaded, Save writes no file and says nothing, while Export reports the empty
    // table.
    f.messages.clear();
    f.trigger("Save");
    QVERIFY(f.messages.texts().isEmpty());
    QVERIFY(!kvtest::fs::exists(f.rom() / "strings.mod"));
    f.trigger("Export");
    QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("String table is empty !")});
  }
};

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(StringsEditorTest)
#include "strings_editor_test.moc"
