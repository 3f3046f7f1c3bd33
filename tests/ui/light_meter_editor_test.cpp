// The light-meter editor driven through its menu, grids and address list,
// without a screen.
#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "ui/ui_fixture.h"
#include "core/common/crc32.h"
#include "tuning/tuning_fixtures.h"
#include "ui/common/heat_map.h"
#include "ui/common/task_runner.h"
#include "ui/light_meter_editor.h"

using kvtest::Bytes;
using kvui::LightMeterEditor;

// Tests the light-meter editor without a screen, by triggering its menu actions, editing its three
// 12 x 8 weight grids and checking boxes in its address list. Each test builds a Fixture on a
// fresh editor window. The fixture answers the file dialog with a path written into the work
// folder, and its message sink records every message and gives the answer a test sets for any
// question. Most tests follow the same order: Search loads a file and lists its table blocks, the
// grids show the checked block, and edits go into the loaded copy only on Change. Save then writes
// that copy as a .mod file beside the source, and the remaining tests check that order and what
// happens when a step is refused or skipped.
class LightMeterEditorTest : public QObject {
  Q_OBJECT

  struct Fixture : kvtestui::EditorFixture<LightMeterEditor> {
    // Writes `bytes` as `name` in the work folder and runs "Search" on it.
    QString put(const QString& name, const Bytes& bytes) {
      // The path is returned so that a test can search the same file more than once or compare
      // against it later.
      const QString path = QDir(workDir).filePath(name);
      kvtestui::WriteBytes(path, bytes);
      return path;
    }
    void search(const QString& path) {
      // The path is queued before the action runs, so the file dialog that Search opens takes it
      // as the user's choice.
      dialogs.push(path);
      trigger("Search");
    }
    QTableView* grid(kv::LightMeterTableId t) const { return window.tableGrid(t); }
    // A table's 96 cells as one text, row by row ("" cells as " ").
    QString digits(kv::LightMeterTableId t) const {
      QString s;
      // Cell i is read at row i / 12 and column i % 12, so i = 13 is row 1, column 1, and the text
      // comes out row by row.
      for (int i = 0; i < 96; ++i) {
        const QString cell = kvtestui::Cell(grid(t), i / 12, i % 12);
        // An empty cell becomes one space, which keeps every table at 96 characters and puts each
        // cell at a fixed position in the text.
        s += cell.isEmpty() ? QStringLiteral(" ") : cell;
      }
      return s;
    }
    // What an edited cell hands the grid.
    void edit(kv::LightMeterTableId t, int row, int column, const QString& weight) {
      QVERIFY(kvtestui::Edit(grid(t), row, column, weight));
    }
    bool checked(int row) const { return kvtestui::IsChecked(window.addressGrid(), row, LightMeterEditor::kSel); }
  };

  // Block 1 as built; block 2 with a Spot table of 6s in its rows 1 to 7.
  static Bytes TwoBlocks() {
    // The payload holds table blocks at offsets 1000 and 3000; the Spot table is filled here,
    // before the section is wrapped, so these offsets are payload offsets.
    Bytes payload = kvtest::FileWithBlocks(5000, {1000, 3000});
    // 192 skips the two 96-byte tables before Spot, and the extra 12 skips its row 0, so only rows
    // 1 to 7 (cells 12 to 95) become 6.
    std::fill(payload.begin() + 3000 + 192 + 12, payload.begin() + 3000 + 288, 6);
    return kvtest::Section(payload);
  }

 private slots:
  void windowLayout() {
    Fixture f;
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Light Meter Editor (ver. 1.0 test)"));
    for (const char* item : {"Search", "Change", "Save", " Exit"}) QVERIFY2(f.window.menuAction(item), item);
    QCOMPARE(f.window.tabs()->tabText(0), QStringLiteral(" Center"));
    QCOMPARE(f.window.tabs()->tabText(1), QStringLiteral(" Average"));
    QCOMPARE(f.window.tabs()->tabText(2), QStringLiteral(" Spot"));
    for (int t = 0; t < 3; ++t) {
      QTableView* g = f.grid(kv::LightMeterTableId(t));
      QCOMPARE(g->model()->columnCount(), 12);
      QCOMPARE(kvtestui::Rows(g), 8);
      QCOMPARE(g->columnWidth(0), 40);
      QCOMPARE(g->rowHeight(0), 40);
      QVERIFY(g->font().bold());
    }
    QTableView* a = f.window.addressGrid();
    const char* headers[] = {"Num", "Address", "S"};
    const int widths[] = {40, 59, 22};
    for (int c = 0; c < 3; ++c) {
      QCOMPARE(kvtestui::Title(a, c), QString::fromLatin1(headers[c]));
      QCOMPARE(a->columnWidth(c), widths[c]);
    }
    QCOMPARE(f.window.startEdit()->text(), QStringLiteral("00000000"));
    QCOMPARE(f.window.startEdit()->maxLength(), 8);
  }

  void searchListsBlocksAndShowsTheFirst() {
    Fixture f;
    f.search(f.put("Pri.bin", TwoBlocks()));
    // Two blocks are found, and the count is reported as an information message.
    QCOMPARE(f.messages.texts(), QStringList{"Found 2 addresses !"});
    QCOMPARE(f.messages.messages()[0].icon, kvui::MessageIcon::Information);
    QTableView* a = f.window.addressGrid();
    QCOMPARE(kvtestui::Rows(a), 2);
    QCOMPARE(kvtestui::Cell(a, 0, LightMeterEditor::kNum), QStringLiteral("1"));
    // 0x4E8 is 1256, which is the payload offset 1000 plus 256; the second address, 0xCB8, is 3000
    // plus 256 in the same way.
    QCOMPARE(kvtestui::Cell(a, 0, LightMeterEditor::kAddress), QStringLiteral("000004E8"));
    QCOMPARE(kvtestui::Cell(a, 1, LightMeterEditor::kAddress), QStringLiteral("00000CB8"));
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Light Meter Editor (ver. 1.0 test) - Pri.bin"));
    // The address shows whole in its 59-pixel column.
    const int room = a->columnWidth(LightMeterEditor::kAddress) - 2 * (a->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    QVERIFY(QFontMetrics(a->font()).horizontalAdvance(QStringLiteral("DDDDDDDD")) <= room);
    // The first block found is checked on its own, and its tables fill the grids.
    QVERIFY(f.checked(0) && !f.checked(1));
    QCOMPARE(f.digits(kv::kCenterTable).left(24), QStringLiteral("012345543210001234432100"));
    // Characters 24 to 35 are row 2 of the Spot table, which still holds the weights the builder
    // wrote, because the 6s were written only into block 2.
    QCOMPARE(f.digits(kv::kSpotTable).mid(24, 12), QStringLiteral("001234432100"));
    // The heat map shows the same weights: 0 and 5 in different colours.
    kvui::HeatMap* map = f.window.heatMap(kv::kCenterTable);
    // Row 0, column 5 is the sixth character of the Center digits above, so the heat map and the
    // grid agree on 5.
    QCOMPARE(map->value(0, 5), 5);
    QVERIFY(map->colourOf(0) != map->colourOf(5));

    // Checking the second row shows its tables and unchecks the first.
    kvtestui::SetChecked(a, 1, LightMeterEditor::kSel, true);
    // The boxes behave like radio buttons: checking one row unchecks the other, and the grids
    // switch to that block.
    QVERIFY(!f.checked(0) && f.checked(1));
    QCOMPARE(f.digits(kv::kSpotTable).mid(12, 12), QStringLiteral("666666666666"));
    QCOMPARE(f.window.heatMap(kv::kSpotTable)->value(1, 0), 6);
    // Clicking the box that is set leaves it set.
    kvtestui::SetChecked(a, 1, LightMeterEditor::kSel, false);
    // A set box cannot be cleared by clicking it, so one address always stays chosen once the list
    // has rows.
    QVERIFY(f.checked(1));
  }

  void secondSearchReplacesTheList() {
    Fixture f;
    f.search(f.put("Pri.bin", TwoBlocks()));
    // A new search clears the old rows instead of appending to them, and the loaded path moves to
    // the new file.
    f.search(f.put("one.bin", kvtest::FileWithBlocks(3000, {10})));
    QCOMPARE(f.messages.lastText(), QStringLiteral("Found 1 addresses !"));
    QCOMPARE(kvtestui::Rows(f.window.addressGrid()), 1);
    QCOMPARE(f.window.loadedPath(), QDir(f.workDir).filePath("one.bin"));
    // A file of 0x11 bytes holds no block, so the list is left empty and a warning is shown.
    f.search(f.put("none.bin", Bytes(3000, 0x11)));
    QCOMPARE(f.messages.lastText(), QStringLiteral("Not found addresses !"));
    QCOMPARE(f.messages.messages().back().icon, kvui::MessageIcon::Warning);
    QCOMPARE(kvtestui::Rows(f.window.addressGrid()), 0);
  }

  void startAddressIsCheckedAgainstTheFile() {
    Fixture f;
    const QString one = f.put("one.bin", kvtest::FileWithBlocks(3000, {10}));
    // 0x7F8 is 2040, one byte past the last accepted start, because 2040 + 961 = 3001 and that is
    // beyond the 3000-byte file.
    f.window.startEdit()->setText(QStringLiteral("7F8"));  // 3000 - 961 + 1
    f.search(one);
    QCOMPARE(f.messages.texts(), QStringList{"Select start address !"});
    // The refused start is cleared and no file is loaded.
    QCOMPARE(f.window.startEdit()->text(), QString());
    QVERIFY(f.window.loadedPath().isEmpty());
    // With the start cleared, searching again is refused with the same message, so two messages
    // are recorded.
    f.search(one);  // an empty start is refused too
    QCOMPARE(f.messages.texts().size(), 2);
    // 0x7F7 is 2039, and 2039 + 961 is exactly 3000, so the search runs; it finds nothing because
    // the only block, at 10, lies before that start.
    f.window.startEdit()->setText(QStringLiteral("7F7"));
    f.search(one);
    QCOMPARE(f.messages.lastText(), QStringLiteral("Not found addresses !"));
    f.window.startEdit()->setText(QStringLiteral("a"));
    // Lower-case hex digits are turned into upper case as they are typed.
    QCOMPARE(f.window.startEdit()->text(), QStringLiteral("A"));
  }

  void changeThenSaveWritesTheModWithItsCrc() {
    Fixture f;
    const Bytes pri = TwoBlocks();
    f.search(f.put("Pri.bin", pri));
    f.window.selectAddress(1);
    // Average is the second table, so its row 7, column 11 is cell 95 and lies at 96 + 95 inside
    // the block at 0xCB8.
    f.edit(kv::kAverageTable, 7, 11, QStringLiteral("6"));
    QCOMPARE(f.window.heatMap(kv::kAverageTable)->value(7, 11), 6);
    // Change only copies the grids into the loaded copy; nothing is written to disk until Save, as
    // the next check shows.
    f.trigger("Change");
    QCOMPARE(f.messages.lastText(), QStringLiteral("Changes saved !"));
    QVERIFY2(!QFileInfo::exists(QDir(f.workDir).filePath("Pri.mod")), "nothing on disk before Save");
    f.trigger("Save");
    QCOMPARE(f.messages.lastText(), QStringLiteral("File \"Pri.mod\" created successfully !"));
    const Bytes mod = kvtest::ReadFile(kvui::ToPath(QDir(f.workDir).filePath("Pri.mod")));
    QCOMPARE(mod.size(), pri.size());
    // For a source named Pri, the first four bytes hold a Crc32 taken over everything from byte
    // 256 onward, recomputed after the edit.
    QCOMPARE(kvtest::U32At(mod, 0), kv::Crc32Buf(std::span(mod).subspan(256)));
    Bytes expected = pri;
    expected[0xCB8 + 96 + 95] = 6;
    // Apart from the four CRC bytes, the file must equal the source with only the one edited
    // weight changed.
    QVERIFY(std::equal(mod.begin() + 4, mod.end(), expected.begin() + 4));

    // Another name is written with its bytes as they are, Crc32 included.
    f.search(f.put("Dsp.bin", pri));
    f.edit(kv::kCenterTable, 0, 0, QStringLiteral("1"));
    f.edit(kv::kCenterTable, 0, 11, QStringLiteral("1"));
    f.trigger("Change");
    f.trigger("Save");
    const Bytes dsp = kvtest::ReadFile(kvui::ToPath(QDir(f.workDir).filePath("Dsp.mod")));
    // A source with another name keeps its first four bytes as they were, even though its tables
    // changed.
    QCOMPARE(kvtest::U32At(dsp, 0), kvtest::U32At(pri, 0));
    // The first Center cell of block 1 lies at 0x4E8 and now holds 1.
    QCOMPARE(int(dsp[0x4E8]), 1);
  }

  void refusals() {
    Fixture f;
    // Before any search, Change refuses because no address is chosen, and Save refuses because no
    // file is loaded.
    f.trigger("Change");
    QCOMPARE(f.messages.lastText(), QStringLiteral("Select address !"));
    f.trigger("Save");
    QCOMPARE(f.messages.lastText(), QStringLiteral("Not found File !"));
    QCOMPARE(f.messages.messages().back().icon, kvui::MessageIcon::Warning);

    const Bytes pri = TwoBlocks();
    f.search(f.put("Pri.bin", pri));
    // Blanking one cell makes the whole Change refuse, including the valid edit made after it.
    f.edit(kv::kSpotTable, 2, 3, QString());
    f.edit(kv::kCenterTable, 0, 1, QStringLiteral("6"));
    f.trigger("Change");
    QCOMPARE(f.messages.lastText(), QStringLiteral("Not a valid weight !"));
    // The detail counts rows and columns from one, so grid row 2, column 3 is reported as row 3,
    // column 4.
    QCOMPARE(f.messages.messages().back().detail, QStringLiteral("Spot table, row 3, column 4 is empty"));
    f.trigger("Save");
    // A refused Change leaves the loaded copy as it was.
    QVERIFY(kvtest::ReadFile(kvui::ToPath(QDir(f.workDir).filePath("Pri.mod"))) == pri);
  }

  void cellsTakeOneWeightAndEnterMovesOn() {
    Fixture f;
    f.search(f.put("Pri.bin", TwoBlocks()));
    f.window.show();
    QTableView* g = f.grid(kv::kCenterTable);
    g->setFocus();
    // The current cell is the last one in row 0, so the test also checks how Enter wraps to the
    // next row.
    g->setCurrentIndex(kvtestui::Index(g, 0, 11));
    QTest::keyClick(g, Qt::Key_A);
    QTest::keyClick(g, Qt::Key_7);
    // The letter A and the digit 7 are dropped, so the cell keeps its 0 and no editor opens.
    QCOMPARE(kvtestui::Cell(g, 0, 11), QStringLiteral("0"));  // keys other than 0-6 are dropped
    QTest::keyClick(g, Qt::Key_4);
    // The accepted key 4 opens an inline line editor holding just that digit.
    auto* editor = g->findChild<QLineEdit*>();
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("4"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(kvtestui::Cell(g, 0, 11), QStringLiteral("4"));
    // Return commits the value and moves to the first column of the next row.
    QCOMPARE(g->currentIndex().row(), 1);
    QCOMPARE(g->currentIndex().column(), 0);
  }

  // Edited tables are unsaved: closing asks; Save changes them into the
  // copy and writes Pri.mod, Discard drops them, Cancel keeps the window with them.
  void editedTablesAskOnClose_data() { kvtestui::AddUnsavedCloseRows(); }
  // Each data row gives the answer to the close question and how the close is carried out.
  void editedTablesAskOnClose() {
    QFETCH(kvui::SaveChoice, answer);
    QFETCH(kvtestui::CloseMeans, means);
    Fixture f;
    f.search(f.put("Pri.bin", TwoBlocks()));
    f.window.show();
    // The edit only sets the grid and is not changed into the copy, so closing must ask.
    f.edit(kv::kCenterTable, 0, 0, QStringLiteral("6"));
    QCOMPARE(kvtestui::CloseAnswering(f, f.window, answer, means),
             QStringLiteral("The light-meter tables were changed and are not saved. Save them to Pri.mod ?"));
    QCOMPARE(f.window.isVisible(), answer == kvui::SaveChoice::Cancel);
    const QString mod = QDir(f.workDir).filePath("Pri.mod");
    QCOMPARE(QFileInfo::exists(mod), answer == kvui::SaveChoice::Save);
    if (answer == kvui::SaveChoice::Save) QCOMPARE(int(kvtest::ReadFile(kvui::ToPath(mod))[0x4E8]), 6);
    // A cancelled close keeps the edited 6 in the first cell, followed by the 1 that was loaded.
    if (answer == kvui::SaveChoice::Cancel) QCOMPARE(f.digits(kv::kCenterTable).left(2), QStringLiteral("61"));
  }

  // Tables changed into the copy stay unsaved until Save; choosing another
  // address is a selection, not a change.
  void changedCopyIsUnsavedUntilSaved() {
    Fixture f;
    f.search(f.put("Pri.bin", TwoBlocks()));
    f.window.selectAddress(1);
    // Choosing another address is a selection, so it leaves nothing unsaved.
    QVERIFY(!f.window.hasUnsavedChanges());
    // Writing back the weight the cell already held counts as no edit.
    f.edit(kv::kCenterTable, 0, 0, QStringLiteral("0"));  // as it was
    QVERIFY(!f.window.hasUnsavedChanges());
    f.edit(kv::kCenterTable, 0, 0, QStringLiteral("5"));
    f.trigger("Change");
    // After Change the copy differs from disk until Save writes it.
    QVERIFY(f.window.hasUnsavedChanges());
    f.trigger("Save");
    QVERIFY(!f.window.hasUnsavedChanges());
  }

  // Another address or another file replaces the tables shown: edits are
  // asked about first. Save changes them into the copy (another search
  // saves the copy as well), Discard drops them, Cancel keeps them as they
  // are, with the address that was checked.
  void editedTablesAreAskedAboutBeforeTheyAreReplaced_data() {
    QTest::addColumn<kvui::SaveChoice>("answer");
    QTest::newRow("Save") << kvui::SaveChoice::Save;
    QTest::newRow("Discard") << kvui::SaveChoice::Discard;
    QTest::newRow("Cancel") << kvui::SaveChoice::Cancel;
  }
  void editedTablesAreAskedAboutBeforeTheyAreReplaced() {
    QFETCH(kvui::SaveChoice, answer);
    Fixture f;
    const QString pri = f.put("Pri.bin", TwoBlocks());
    f.search(pri);
    f.edit(kv::kCenterTable, 0, 0, QStringLiteral("6"));
    f.messages.clear();
    f.messages.answer(answer);
    f.window.selectAddress(1);
    // Choosing another address while the grid is edited first asks a question.
    QCOMPARE(f.messages.messages().front().icon, kvui::MessageIcon::Question);
    QCOMPARE(f.checked(1), answer != kvui::SaveChoice::Cancel);
    // Save and Discard both show block 2, whose first Center cell is 0; Cancel keeps block 1 with
    // its edited 6.
    QCOMPARE(f.digits(kv::kCenterTable).left(1), answer == kvui::SaveChoice::Cancel ? "6" : "0");
    f.window.selectAddress(0);  // nothing edited now unless kept
    // Going back to block 1 shows the 6 if it was saved into the copy or kept by Cancel, and 0 if
    // it was discarded.
    QCOMPARE(f.digits(kv::kCenterTable).left(1), answer == kvui::SaveChoice::Discard ? "0" : "6");

    f.edit(kv::kCenterTable, 0, 1, QStringLiteral("6"));
    f.messages.clear();
    f.messages.answer(answer);
    f.search(f.put("one.bin", kvtest::FileWithBlocks(3000, {10})));
    QCOMPARE(f.messages.texts().front(),
             QStringLiteral("The light-meter tables were changed and are not saved. Save them to Pri.mod ?"));
    // Before another file is searched, Save changes the edits into the copy and also writes
    // Pri.mod.
    QCOMPARE(QFileInfo::exists(QDir(f.workDir).filePath("Pri.mod")), answer == kvui::SaveChoice::Save);
    // Cancel stops the search and leaves Pri.bin loaded.
    QCOMPARE(f.window.loadedPath(), answer == kvui::SaveChoice::Cancel ? pri : QDir(f.workDir).filePath("one.bin"));
  }

  void closingForgetsTheFile() {
    Fixture f;
    f.search(f.put("Pri.bin", TwoBlocks()));
    f.window.startEdit()->setText(QStringLiteral("10"));
    f.window.show();
    // Closing with nothing edited asks nothing and resets the list, the grids and the start
    // address.
    f.window.close();
    QCOMPARE(kvtestui::Rows(f.window.addressGrid()), 0);
    QCOMPARE(f.digits(kv::kCenterTable), QString(96, QLatin1Char(' ')));
    QCOMPARE(f.window.startEdit()->text(), QStringLiteral("00000000"));
    // After closing there is no loaded file, so Save is refused.
    f.trigger("Save");
    QCOMPARE(f.messages.lastText(), QStringLiteral("Not found File !"));
  }
};

QTEST_MAIN(LightMeterEditorTest)
#include "light_meter_editor_test.moc"
