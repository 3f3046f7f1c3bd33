// The Rom.bin editor driven through its menu and grid, without a screen.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QProgressBar>
#include <QStyle>
#include <QTableView>
#include <QTest>

#include "ui/ui_fixture.h"
#include "core/common/ini_file.h"
#include "resources/rom/rom_fixtures.h"
#include "ui/common/app_context.h"
#include "ui/common/message_sink.h"
#include "ui/common/status_bar.h"
#include "ui/common/task_runner.h"
#include "ui/rom_editor.h"

using kvtest::Bytes;
using kvtest::RomImage;
using kvtest::Text;
using kvui::RomEditor;

// Tests the Rom.bin editor through its menu and grid without a screen, with Rom image files
// written into the sections folder. Showing the window reads each Rom file it finds and lists its
// entries, numbering Rom.bin's from 1, Rom1.bin's from 1001 and Rom2.bin's from 2001, each checked
// by default. UnPack writes the checked entries into the Rom folder and records each source file
// in the ini. Generate then rebuilds .mod files from the checked entries, asking first when any
// are left out. Hiding the window clears the list, and the next show reads the files again.
class RomEditorTest : public QObject {
  Q_OBJECT

 private:
  // Sections/ and Rom/ (the default folders) in the application folder.
  struct Fixture : kvtestui::EditorFixture<RomEditor> {
    // Every Rom image is written into the sections folder, which is where the editor looks for its
    // input.
    void put(const char* name, const Bytes& bytes) const { kvtest::WriteFile(sections() / name, bytes); }
    QString cell(int row, int column) const { return kvtestui::Cell(window.grid(), row, column); }
    bool checked(int row) const { return kvtestui::IsChecked(window.grid(), row, RomEditor::kSel); }
    void setChecked(int row, bool on) { kvtestui::SetChecked(window.grid(), row, RomEditor::kSel, on); }
    QColor colour(int row) const {
      // The colour is read from the name column's foreground role, which is how repeated names are
      // marked.
      return kvtestui::Index(window.grid(), row, RomEditor::kName).data(Qt::ForegroundRole).value<QColor>();
    }
  };

 private slots:
  void windowLayout() {
    Fixture f;
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Rom.bin Editor (ver. 2.0)"));
    // The window opens at a fixed 594 x 387.
    QCOMPARE(f.window.size(), QSize(594, 387));
    const int widths[] = {50, 267, 80, 80, 30};
    const char* headers[] = {"Num", "File Name", "Offset", "Length", "Sel"};
    for (int c = 0; c < RomEditor::kColumnCount; ++c) {
      QCOMPARE(f.window.grid()->columnWidth(c), widths[c]);
      QCOMPARE(kvtestui::Title(f.window.grid(), c), QString::fromLatin1(headers[c]));
    }
    for (const char* item : {"Select All", "UnSelect", "UnPack", "Generate", " Exit "})
      QVERIFY2(f.window.menuAction(QString::fromLatin1(item)), item);
    QVERIFY(f.window.statusText().isEmpty());
  }

  void openRefusedWithoutRomFiles() {
    Fixture f;
    QCOMPARE(RomEditor::OpenRefusal(*f.context), QStringLiteral("File \"Rom.bin\" not found !"));
    // A lower-case rom.bin is not accepted.
    f.put("rom.bin", Text("wrong case"));
    QCOMPARE(RomEditor::OpenRefusal(*f.context), QStringLiteral("File \"Rom.bin\" not found !"));
    // Rom2.bin alone is enough to open, even with no entries.
    f.put("Rom2.bin", RomImage({}));
    QCOMPARE(RomEditor::OpenRefusal(*f.context), QString());
  }

  void showListsRom1FromEntry1001() {
    Fixture f;
    f.put("Rom1.bin", RomImage({{"res/a.bin", Text("alpha")}, {"b.txt", {}}}));
    f.window.show();
    QCOMPARE(kvtestui::Rows(f.window.grid()), 2);
    QCOMPARE(f.cell(0, RomEditor::kNum), QStringLiteral("1001"));
    // Slashes in entry names are shown as backslashes.
    QCOMPARE(f.cell(0, RomEditor::kName), QStringLiteral("res\\a.bin"));
    // The first entry's data starts at 0x1000, and its length is the five bytes of "alpha".
    QCOMPARE(f.cell(0, RomEditor::kOffset), QStringLiteral("0x00001000"));
    QCOMPARE(f.cell(0, RomEditor::kLength), QStringLiteral("0x00000005"));
    QCOMPARE(f.cell(1, RomEditor::kNum), QStringLiteral("1002"));
    QVERIFY(f.checked(0) && f.checked(1));
    // The names cannot be edited in the grid.
    QVERIFY(!(kvtestui::Index(f.window.grid(), 0, RomEditor::kName).flags() & Qt::ItemIsEditable));
    QCOMPARE(f.window.statusText(), QStringLiteral("Found 2 files"));
  }

  // Offsets and lengths are "0x" and eight digits in 80-pixel columns: the
  // grid's font must show them whole, not cut short with an ellipsis.
  void hexColumnsShowWholeValues() {
    Fixture f;
    f.put("Rom.bin", RomImage({{"a", kvtest::Pattern(0x888)}, {"b", kvtest::Pattern(0x80)}}));
    f.window.show();
    QTableView* grid = f.window.grid();
    const QFontMetrics metrics(grid->font());
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    for (int row = 0; row < kvtestui::Rows(grid); ++row) {
      for (int column : {RomEditor::kOffset, RomEditor::kLength}) {
        const QString text = f.cell(row, column);
        // Each value is "0x" plus eight hex digits, so always ten characters.
        QCOMPARE(text.size(), 10);
        const int room = grid->visualRect(kvtestui::Index(grid, row, column)).width() - 2 * margin;
        QVERIFY2(metrics.horizontalAdvance(text) <= room, qPrintable(text + " in " + QString::number(room)));
      }
    }
  }

  void repeatedNamesShowRedAcrossFiles() {
    Fixture f;
    f.put("Rom.bin", RomImage({{"res/a.bin", Text("0")}, {"other", Text("o")}}));
    f.put("Rom2.bin", RomImage({{"res/a.bin", Text("2")}}));
    f.window.show();
    QCOMPARE(f.window.statusText(), QStringLiteral("Found 3 files"));
    // A name that appeared earlier gets a leading #, and the number 2001 shows that it comes from
    // Rom2.bin.
    QCOMPARE(f.cell(2, RomEditor::kName), QStringLiteral("#res\\a.bin"));
    QCOMPARE(f.cell(2, RomEditor::kNum), QStringLiteral("2001"));
    QCOMPARE(f.colour(0), QColor(Qt::red));
    QCOMPARE(f.colour(2), QColor(Qt::red));
    // Both copies of the repeated name are red, while the unique name keeps its normal colour.
    QVERIFY(f.colour(1) != QColor(Qt::red));
  }

  void selectAllAndUnselect() {
    Fixture f;
    f.put("Rom.bin", RomImage({{"a", Text("a")}, {"b", Text("b")}}));
    f.window.show();
    f.trigger("UnSelect");
    QVERIFY(!f.checked(0) && !f.checked(1));
    f.trigger("Select All");
    QVERIFY(f.checked(0) && f.checked(1));
  }

  void unpackWritesTheCheckedEntries() {
    Fixture f;
    f.put("Rom.bin", RomImage({{"res/a.bin", Text("alpha")}, {"b", Text("b")}}));
    f.window.show();
    // Only the checked entry is written; the unchecked "b" leaves no file.
    f.setChecked(1, false);
    f.trigger("UnPack");
    QCOMPARE(kvtest::ReadFile(f.rom() / "res" / "a.bin"), Text("alpha"));
    QVERIFY(!kvtest::fs::exists(f.rom() / "b"));
    QCOMPARE(f.window.statusText(), QStringLiteral("1 unpacked file(s)"));
    QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("File \"Rom.bin\" is unpacked !")});
    QCOMPARE(f.messages.messages().back().icon, kvui::MessageIcon::Information);
    // The progress bar is back at 0 when the unpack finishes.
    QCOMPARE(f.window.statusPanel()->progressBar()->value(), 0);
  }

  void unpackWithNothingCheckedStillRecordsHeaders() {
    Fixture f;
    f.put("Rom.bin", RomImage({{"a", Text("a")}}));
    f.put("Rom2.bin", RomImage({{"b", Text("b")}}));
    f.window.show();
    f.trigger("UnSelect");
    f.trigger("UnPack");
    QCOMPARE(f.window.statusText(), QStringLiteral("0 unpacked file(s)"));
    QCOMPARE(f.messages.lastText(), QStringLiteral("File \"Rom.bin\" is unpacked !"));
    // Each Rom file that is present gets its ini section even when nothing is unpacked; ROM1 is
    // absent because no Rom1.bin exists.
    QVERIFY(f.context->ini().hasSection("ROM"));
    QVERIFY(f.context->ini().hasSection("ROM2"));
    QVERIFY(!f.context->ini().hasSection("ROM1"));
  }

  void unpackThenGenerateGivesTheRomBack() {
    Fixture f;
    const Bytes rom = RomImage({{"strings.bin", Text("text")}, {"res/b.bin", kvtest::Pattern(5000)}});
    f.put("Rom.bin", rom);
    f.window.show();
    f.trigger("UnPack");
    f.trigger("Generate");
    // With every box checked, unpacking and generating gives back the image byte for byte.
    QCOMPARE(kvtest::ReadFile(f.sections() / "Rom.mod"), rom);
    QCOMPARE(f.window.statusText(), QStringLiteral("Rom file created : Rom.mod"));
    QCOMPARE(f.messages.lastText(), QStringLiteral("File \"Rom.mod\" is created !"));
  }

  void generateWithNothingCheckedWritesNoFile() {
    Fixture f;
    f.put("Rom1.bin", RomImage({{"a", Text("a")}}));
    f.window.show();
    f.trigger("UnSelect");
    // The Yes answer is given before Generate, because an unchecked file makes it ask first.
    f.messages.answer(true);
    f.trigger("Generate");
    QVERIFY(!kvtest::fs::exists(f.sections() / "Rom1.mod"));
    // Rom1.mod would hold no entries, so it is not written, and the closing message follows.
    QCOMPARE(f.messages.texts(), (QStringList{QStringLiteral("Rom1.mod will hold 0 of 1 entries: it is not written"),
                                              QStringLiteral("File \"Rom.mod\" is created !")}));
  }

  // The boxes choose what is unpacked too, so Generate asks before it leaves
  // entries out, naming what each file will hold.
  void generateAsksBeforeLeavingEntriesOut() {
    Fixture f;
    f.put("Rom.bin", RomImage({{"a", Text("a")}, {"b", Text("b")}, {"c", Text("c")}}));
    f.put("Rom2.bin", RomImage({{"d", Text("d")}, {"e", Text("e")}}));
    f.window.show();
    f.trigger("UnPack");
    f.messages.clear();
    // Rows 0 to 2 are Rom.bin's entries and rows 3 and 4 are Rom2.bin's, so Rom.bin keeps a and c
    // and Rom2.bin keeps nothing.
    f.setChecked(1, false);
    f.setChecked(3, false);
    f.setChecked(4, false);
    const QString status = f.window.statusText();
    // No answer is set, so the question is refused: only the question is recorded, nothing is
    // written and the status line is kept.
    f.trigger("Generate");  // answered No
    QCOMPARE(f.messages.messages().size(), 1);
    QCOMPARE(f.messages.messages()[0].icon, kvui::MessageIcon::Question);
    QCOMPARE(f.messages.messages()[0].text,
             QStringLiteral("Rom.mod will hold 2 of 3 entries\nRom2.mod will hold 0 of 2 entries: it is not written"));
    QVERIFY(!kvtest::fs::exists(f.sections() / "Rom.mod"));
    QCOMPARE(f.window.statusText(), status);

    f.messages.answer(true);
    f.trigger("Generate");
    // The rebuilt Rom.mod holds just the two checked entries.
    QCOMPARE(kvtest::ReadFile(f.sections() / "Rom.mod"), RomImage({{"a", Text("a")}, {"c", Text("c")}}));
    QVERIFY(!kvtest::fs::exists(f.sections() / "Rom2.mod"));

    // With every box checked nothing is asked.
    f.messages.clear();
    f.trigger("Select All");
    f.trigger("Generate");
    QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("File \"Rom.mod\" is created !")});
  }

  // The window can be resized and maximised; the names take the width it
  // gains. Cells copy as tab-separated text; Escape closes the window.
  void resizesCopiesAndClosesOnEscape() {
    Fixture f;
    f.put("Rom.bin", RomImage({{"res/a.bin", Text("alpha")}, {"b.txt", Text("bee")}}));
    f.window.show();
    QVERIFY(f.window.windowFlags() & Qt::WindowMaximizeButtonHint);
    QCOMPARE(f.window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    QTableView* grid = f.window.grid();
    const int name = grid->columnWidth(RomEditor::kName);
    QVERIFY(name >= 267);
    // The columns together span exactly the width of the grid's viewport.
    QCOMPARE(grid->horizontalHeader()->length(), grid->viewport()->width());  // the columns fill the grid
    f.window.resize(f.window.width() + 200, f.window.height() + 100);
    // QTRY waits for the delayed resize; all 200 pixels of extra width go to the name column.
    QTRY_COMPARE(grid->columnWidth(RomEditor::kName), name + 200);
    QCOMPARE(grid->columnWidth(RomEditor::kOffset), 80);

    f.window.grid()->setFocus();
    f.window.grid()->selectionModel()->select(
        QItemSelection(kvtestui::Index(grid, 0, RomEditor::kNum), kvtestui::Index(grid, 1, RomEditor::kLength)),
        QItemSelectionModel::Select);
    QTest::keyClick(f.window.grid(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("1\tres\\a.bin\t0x00001000\t0x00000005\n2\tb.txt\t0x00001800\t0x00000003"));

    QTest::keyClick(f.window.grid(), Qt::Key_Escape);
    QVERIFY(!f.window.isVisible());
  }

  void failedCommandShowsTheError() {
    Fixture f;
    // An entry name that climbs out of the Rom folder makes UnPack fail with a warning.
    f.put("Rom.bin", RomImage({{"../escape", Text("x")}}));
    f.window.show();
    f.trigger("UnPack");
    QCOMPARE(f.messages.lastText(), QStringLiteral("File \"Rom.bin\" ERROR !"));
    QCOMPARE(f.messages.messages().back().icon, kvui::MessageIcon::Warning);
    // Nothing is written above the Rom folder.
    QVERIFY(!kvtest::fs::exists(kvui::ToPath(f.appPath("escape"))));
  }

  void refusedRomFileIsLeftOutAndNamed() {
    Fixture f;
    Bytes bad = RomImage({{"a", Text("a")}});
    // The entry count at byte 256 is set to 100000, far beyond what the file holds.
    kvtest::PutU32(bad, 256, 100000);  // count far beyond the file
    f.put("Rom.bin", bad);
    f.put("Rom1.bin", RomImage({{"b", Text("b")}}));
    f.window.show();
    // The refused Rom.bin is left out of the list, while Rom1.bin's entry is still listed as 1001.
    QCOMPARE(kvtestui::Rows(f.window.grid()), 1);
    QCOMPARE(f.cell(0, RomEditor::kNum), QStringLiteral("1001"));
    // QTRY is used because the error message may arrive after the window is shown.
    QTRY_COMPARE(f.messages.texts(), QStringList{QStringLiteral("File \"Rom.bin\" ERROR !")});
  }

  void hidingEmptiesTheListAndShowingReadsAfresh() {
    Fixture f;
    f.put("Rom.bin", RomImage({{"a", Text("a")}}));
    f.window.show();
    f.window.hide();
    // Hiding the window empties the list and the status line.
    QCOMPARE(kvtestui::Rows(f.window.grid()), 0);
    QVERIFY(f.window.statusText().isEmpty());
    f.put("Rom2.bin", RomImage({{"b", Text("b")}, {"c", Text("c")}}));
    f.window.show();
    // The new show reads both files afresh: one entry from Rom.bin and two from Rom2.bin.
    QCOMPARE(kvtestui::Rows(f.window.grid()), 3);
    QCOMPARE(f.window.statusText(), QStringLiteral("Found 3 files"));
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Rom.bin Editor (ver. 2.0) - Rom.bin, Rom2.bin"));
    f.trigger(" Exit ");
    QVERIFY(!f.window.isVisible());
    // Exit hides the window and clears it the same way hiding does, and it also drops the file
    // names from the title.
    QCOMPARE(kvtestui::Rows(f.window.grid()), 0);
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Rom.bin Editor (ver. 2.0)"));
  }
};

QTEST_MAIN(RomEditorTest)
#include "rom_editor_test.moc"
