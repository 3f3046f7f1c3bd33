// The Color window driven through its grid, buttons and the scripted file
// dialogs, without a screen.
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "core/common/ini_file.h"
#include "resources/colour/carried_palettes.h"
#include "resources/colour/colour_table.h"
#include "resources/colour/palette_file.h"
#include "ui/color_window.h"
#include "ui/common/app_context.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/message_sink.h"
#include "ui/ui_fixture.h"

using kvui::ColorWindow;
using kvtestui::Cell;

Q_DECLARE_METATYPE(kv::ColourIndices)

namespace {

using kvtestui::ReadBytes;

// Hands the array's bytes to kvtestui::WriteBytes as a span of uint8_t, converting Qt's signed
// size to size_t.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  kvtestui::WriteBytes(path, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), size_t(bytes.size())));
}

// 256 lines "000000", "000001", ... in lower case from line 11 on ("00000a").
QByteArray CountingPalette() {
  QByteArray text;
  // Each line is i in hex, zero-padded to six characters and ended by CRLF, so every line is 8
  // bytes: i = 255 gives "0000ff\r\n", and line n (counted from 1) starts at byte 8 * (n - 1).
  for (int i = 0; i < 256; ++i) text += QByteArray::number(i, 16).rightJustified(6, '0') + "\r\n";
  return text;
}

}  // namespace

// Each slot builds its own Fixture and ColorWindow, so no state passes from one test to the next.
class ColorWindowTest : public QObject {
  Q_OBJECT

 private:
  // The program's colour table, and kv.ini in the application folder; each
  // test makes its window when kv.ini and the table are as it wants.
  struct Fixture : kvtestui::AppFixture {
    // The table the window edits; the tests check that it changes only when the window applies
    // (Ok, or Save on close).
    kv::ColourTable table;

    // Reads the indices back from kv.ini, so a test sees what was written to disk rather than what
    // the window holds.
    kv::ColourIndices saved() const { return kv::ReadColorSettings(context->ini()); }
    QString path(const QString& name) const { return appPath(name); }
  };

  // Takes column before row and swaps them for the helper, which takes row first.
  static void clickBox(ColorWindow& w, int column, int row) { kvtestui::ClickBox(w.grid(), row, column); }

  // Lists every row whose box in the given column is checked; the tests expect exactly one row per
  // box column.
  static QList<int> checkedRows(const ColorWindow& w, int column) {
    QList<int> rows;
    for (int r = 0; r < kvtestui::Rows(w.grid()); ++r) {
      if (kvtestui::IsChecked(w.grid(), r, column)) rows << r;
    }
    return rows;
  }
  // The Colour column has no text (row 0 reads as empty), so its colour is taken from the cell's
  // background brush.
  static QColor colourCell(const ColorWindow& w, int row) {
    return kvtestui::Index(w.grid(), row, ColorWindow::kColour).data(Qt::BackgroundRole).value<QBrush>().color();
  }

 private slots:
  void createdWithTheDefaultTableAndTheSavedIndices() {
    Fixture f;
    kv::IniFile ini = f.context->ini();
    // Written before the window is made, so construction must pick these indices up from kv.ini.
    kv::SaveColorSettings(ini, {1, 2, 3});
    kv::ColourEntries junk{};
    f.table.setAll(junk);  // whatever the table held, the window starts from the default

    // Construction puts the default entries back into the program's table, as the next check
    // shows.
    ColorWindow w(*f.context, f.table);
    QCOMPARE(w.windowTitle(), QStringLiteral("Color"));
    QCOMPARE(f.table.entries(), kv::DefaultColours());
    QTableView* g = w.grid();
    QCOMPARE(kvtestui::Rows(g), 256);
    QCOMPARE(g->model()->columnCount(), 7);
    const QStringList headers = {"Num", "R G B", "Color", "Trans", "Foreg", "Backg", "Alpha"};
    const int widths[] = {35, 65, 65, 45, 45, 45, 50};
    for (int c = 0; c < 7; ++c) {
      QCOMPARE(kvtestui::Title(g, c), headers[c]);
      QCOMPARE(g->columnWidth(c), widths[c]);
    }
    QCOMPARE(Cell(g, 0, 0), QStringLiteral("0"));
    // The R G B column shows "#RRGGBB" in upper case, built from the table entry.
    QCOMPARE(Cell(g, 0, 1), QStringLiteral("#050403"));
    QCOMPARE(Cell(g, 255, 0), QStringLiteral("255"));
    QCOMPARE(Cell(g, 255, 1), QStringLiteral("#F26622"));
    QCOMPARE(colourCell(w, 1), QColor(0xFD, 0x00, 0x26));
    QCOMPARE(Cell(g, 0, 2), QString());
    QCOMPARE(Cell(g, 7, 6), QStringLiteral("0"));
    // Each box column has its one check at the saved index: 1, 2 and 3 from kv.ini.
    QCOMPARE(checkedRows(w, ColorWindow::kTrans), QList<int>{1});
    QCOMPARE(checkedRows(w, ColorWindow::kForeg), QList<int>{2});
    QCOMPARE(checkedRows(w, ColorWindow::kBackg), QList<int>{3});
    // The samples follow the checked rows: transparent is row 1, the same colour the Colour cell
    // of row 1 shows.
    QCOMPARE(w.sampleColour(ColorWindow::kTransparent), QColor(0xFD, 0x00, 0x26));
    QCOMPARE(w.sampleColour(ColorWindow::kBackground), QColor(0xBF, 0xBF, 0x00));

    // Row 5 stands for any row: only Alpha is editable, only the three box columns are checkable
    // (this relies on kTrans, kForeg and kBackg being adjacent), and every cell is centred.
    for (int c = 0; c < 7; ++c) {
      const QModelIndex cell = kvtestui::Index(g, 5, c);
      QCOMPARE(bool(cell.flags() & Qt::ItemIsEditable), c == ColorWindow::kAlpha);
      QCOMPARE(bool(cell.flags() & Qt::ItemIsUserCheckable), c >= ColorWindow::kTrans && c <= ColorWindow::kBackg);
      QCOMPARE(cell.data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::Alignment(Qt::AlignCenter));
    }
    // Alpha takes 0 to 255 and is kept in the grid only.
    QVERIFY(kvtestui::Edit(g, 7, ColorWindow::kAlpha, QStringLiteral("255")));
    // 256 is out of range and refused, so the cell keeps the 255 just entered.
    QVERIFY(!kvtestui::Edit(g, 7, ColorWindow::kAlpha, QStringLiteral("256")));
    QCOMPARE(Cell(g, 7, ColorWindow::kAlpha), QStringLiteral("255"));
    // An Alpha edit does not count as an unsaved change.
    QVERIFY(!w.hasUnsavedChanges());
  }

  // The grid shows more rows as the window grows; cells copy as
  // tab-separated text; Escape closes the window.
  void resizesCopiesAndClosesOnEscape() {
    Fixture f;
    ColorWindow w(*f.context, f.table);
    // Shown so that the layout gives the grid its real size.
    w.show();
    QVERIFY(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    // The grid starts 420 pixels high and takes all of the window's extra height (200 more gives
    // 620) but none of its extra width.
    QCOMPARE(w.grid()->height(), 420);
    const int width = w.grid()->width();
    w.resize(w.width() + 100, w.height() + 200);
    // QTRY because the new size reaches the grid through queued layout events.
    QTRY_COMPARE(w.grid()->height(), 620);
    QCOMPARE(w.grid()->width(), width);

    w.grid()->setFocus();
    // Selects a two-by-two block: the Num and R G B cells of rows 0 and 1.
    w.grid()->selectionModel()->select(QItemSelection(kvtestui::Index(w.grid(), 0, ColorWindow::kNum),
                                                      kvtestui::Index(w.grid(), 1, ColorWindow::kRgb)),
                                       QItemSelectionModel::Select);
    QTest::keyClick(w.grid(), Qt::Key_C, Qt::ControlModifier);
    // Rows are joined by "\n" and cells by a tab, with no newline after the last row.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("0\t#050403\n1\t#FD0026"));

    QTest::keyClick(w.grid(), Qt::Key_Escape);
    QVERIFY(!w.isVisible());
  }

  // Each row clicks one box and gives the indices expected after Ok, starting from a window with
  // no kv.ini.
  void checkBoxRules_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<kv::ColourIndices>("expected");
    // From 13, 16, 15.
    QTest::newRow("another row moves the index") << int(ColorWindow::kTrans) << 200 << kv::ColourIndices{200, 16, 15};
    // Clicking the box that is already set does not clear it, so the indices stay at their
    // starting values.
    QTest::newRow("the set box stays set") << int(ColorWindow::kForeg) << 16 << kv::ColourIndices{13, 16, 15};
    QTest::newRow("first row") << int(ColorWindow::kBackg) << 0 << kv::ColourIndices{13, 16, 0};
  }
  void checkBoxRules() {
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(kv::ColourIndices, expected);
    Fixture f;
    ColorWindow w(*f.context, f.table);
    // With no kv.ini the window starts from the default indices.
    QVERIFY(!QFile::exists(f.path("kv.ini")));

    clickBox(w, column, row);
    QCOMPARE(checkedRows(w, column), QList<int>{row});
    // column - kTrans turns each box column into its Sample, so the sample must show the screen
    // colour of the clicked row's entry.
    QCOMPARE(w.sampleColour(ColorWindow::Sample(column - ColorWindow::kTrans)),
             ColorWindow::ScreenColour(f.table.entry(row)));
    // The program's table and kv.ini change on Ok only.
    QCOMPARE(w.hasUnsavedChanges(), expected != kv::ColourIndices{});
    QCOMPARE(f.table.indices(), kv::ColourIndices{});
    QVERIFY(!QFile::exists(f.path("kv.ini")));
    // ok() is where the table's indices and kv.ini are written.
    w.ok();
    QCOMPARE(f.table.indices(), expected);
    QCOMPARE(f.saved(), expected);
    QVERIFY(!w.hasUnsavedChanges());
  }

  // The same through the mouse: a click anywhere in the cell toggles it.
  void mouseClickOnABox() {
    Fixture f;
    ColorWindow w(*f.context, f.table);
    w.show();
    // Waits until the window is exposed, so visualRect and the clicks use real geometry.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QModelIndex cell = kvtestui::Index(w.grid(), 4, ColorWindow::kForeg);
    // Scrolls first so that row 4's box is inside the viewport when clicked.
    w.grid()->scrollTo(cell);
    QTest::mouseClick(w.grid()->viewport(), Qt::LeftButton, {}, w.grid()->visualRect(cell).center());
    QCOMPARE(checkedRows(w, ColorWindow::kForeg), QList<int>{4});
    // A second click on the checked box leaves it checked: a box column always keeps exactly one
    // row set.
    QTest::mouseClick(w.grid()->viewport(), Qt::LeftButton, {}, w.grid()->visualRect(cell).center());
    QCOMPARE(checkedRows(w, ColorWindow::kForeg), QList<int>{4});
    w.button("Ok")->click();
    QCOMPARE(f.saved().foreground, 4);
  }

  // Reset gives the default table and indices 13, 16, 15, which a window
  // left with its close box keeps when the user saves them.
  void resetThenCloseKeepsTheDefaults() {
    Fixture f;
    // With the counting palette, row 15 reads "#00000F" after import, which Reset must turn back.
    WriteBytes(f.path("ramp.pal"), CountingPalette());
    ColorWindow w(*f.context, f.table);
    w.show();
    clickBox(w, ColorWindow::kTrans, 1);
    clickBox(w, ColorWindow::kForeg, 2);
    clickBox(w, ColorWindow::kBackg, 3);
    // ok() hides the window, so it is shown again before the next step.
    w.ok();
    QCOMPARE(f.saved(), (kv::ColourIndices{1, 2, 3}));

    w.show();
    // Queues the path that the next file dialog will return.
    f.dialogs.push(f.path("ramp.pal"));
    w.importPalette();
    QCOMPARE(Cell(w.grid(), 15, 1), QStringLiteral("#00000F"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Color - ramp.pal"));
    // Reset puts back the default entries and indices and drops the file name from the title, but
    // leaves kv.ini alone until something applies it.
    w.button("Reset")->click();
    QCOMPARE(w.windowTitle(), QStringLiteral("Color"));
    QCOMPARE(Cell(w.grid(), 15, 1), QStringLiteral("#FFFFFF"));
    QCOMPARE(checkedRows(w, ColorWindow::kTrans), QList<int>{13});
    QCOMPARE(w.sampleColour(ColorWindow::kTransparent), QColor(0xFF, 0x00, 0xFF));
    QCOMPARE(f.saved(), (kv::ColourIndices{1, 2, 3}));

    // Queued before closing, so the close question is answered Save.
    f.messages.answer(kvui::SaveChoice::Save);
    w.close();  // the close box
    QVERIFY(!w.isVisible());
    // Save on close applies like Ok: kv.ini and the program's table both get the defaults that
    // Reset put in the grid.
    QCOMPARE(f.saved(), (kv::ColourIndices{13, 16, 15}));
    QCOMPARE(f.table.entries(), kv::DefaultColours());
    QCOMPARE(f.table.indices(), (kv::ColourIndices{13, 16, 15}));
  }

  void okSavesAndCloses() {
    Fixture f;
    ColorWindow w(*f.context, f.table);
    w.show();
    clickBox(w, ColorWindow::kBackg, 9);
    w.button("Ok")->click();
    QVERIFY(!w.isVisible());
    // Ok ends the dialog as Accepted, and the empty message list shows that it asked nothing.
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(f.saved(), (kv::ColourIndices{13, 16, 9}));
    QVERIFY(f.messages.messages().isEmpty());
  }

  // Showing takes the program's table afresh: a palette another window
  // loaded into it shows, and what a window left without Ok is gone.
  void showingTakesTheProgramsTable() {
    Fixture f;
    ColorWindow w(*f.context, f.table);
    w.show();
    clickBox(w, ColorWindow::kBackg, 9);
    // Discard drops the change to Backg, so closing writes no kv.ini.
    f.messages.answer(kvui::SaveChoice::Discard);
    w.close();
    QVERIFY(!w.isVisible());
    QVERIFY(!QFile::exists(f.path("kv.ini")));
    kv::ColourEntries loaded = kv::DefaultColours();
    // Entry 7 changes in the program's table while the window is hidden.
    loaded[7] = 0x123456;
    f.table.setAll(loaded);
    // Showing reloads entries and indices from the program's table, so the Backg change discarded
    // earlier (row 9) is gone and row 15 is checked again.
    w.show();
    QCOMPARE(Cell(w.grid(), 7, ColorWindow::kRgb), QStringLiteral("#123456"));
    QCOMPARE(checkedRows(w, ColorWindow::kBackg), QList<int>{15});
    QVERIFY(!w.hasUnsavedChanges());
  }

  // A table not applied is unsaved: closing asks; Save applies it as Ok
  // does, Discard leaves the program's table and kv.ini alone, Cancel keeps
  // the window with it.
  void unappliedTableAsksOnClose_data() { kvtestui::AddUnsavedCloseRows(false); }
  void unappliedTableAsksOnClose() {
    QFETCH(kvui::SaveChoice, answer);
    QFETCH(kvtestui::CloseMeans, means);
    Fixture f;
    ColorWindow w(*f.context, f.table);
    w.show();
    clickBox(w, ColorWindow::kBackg, 9);
    // CloseAnswering queues the answer, closes the window by the given means and returns the
    // question that was asked.
    QCOMPARE(kvtestui::CloseAnswering(f, w, answer, means),
             QStringLiteral("The colour table was changed and is not applied. Apply it (Ok) ?"));
    QCOMPARE(f.messages.texts().size(), 1);
    QCOMPARE(w.isVisible(), answer == kvui::SaveChoice::Cancel);
    const bool saved = answer == kvui::SaveChoice::Save;
    QCOMPARE(QFile::exists(f.path("kv.ini")), saved);
    // The table's indices change only on Save; otherwise they stay a default ColourIndices.
    QCOMPARE(f.table.indices(), (saved ? kv::ColourIndices{13, 16, 9} : kv::ColourIndices{}));
    if (saved) QCOMPARE(f.saved(), (kv::ColourIndices{13, 16, 9}));
    if (answer == kvui::SaveChoice::Cancel) QCOMPARE(checkedRows(w, ColorWindow::kBackg), QList<int>{9});
  }

  void importAndExportThroughTheDialogs() {
    Fixture f;
    QByteArray text = CountingPalette();
    text.replace(0, 6, "1ff00ff");  // an entry above 0xFFFFFF
    WriteBytes(f.path("in.pal"), text);
    ColorWindow w(*f.context, f.table);

    f.dialogs.push(f.path("in.pal"));
    w.button("Import")->click();
    const kvui::FileDialogRequest open = f.dialogs.lastRequest();
    QCOMPARE(open.kind, kvui::FileDialogRequest::Kind::Open);
    // Import opens in the application folder, while Export (below) saves into its "std" folder;
    // both filter on *.pal.
    QCOMPARE(open.folder, f.context->appDir());
    QCOMPARE(open.filter, QStringLiteral("*.pal (*.pal)"));
    QVERIFY(f.messages.messages().isEmpty());
    QCOMPARE(Cell(w.grid(), 0, 1), QStringLiteral("#1FF00FF"));
    QCOMPARE(Cell(w.grid(), 10, 1), QStringLiteral("#00000A"));
    // Entry 13 of the file is 0x00000D, so both the Colour cell and the transparent sample, which
    // uses index 13, become (0, 0, 13).
    QCOMPARE(colourCell(w, 13), QColor(0, 0, 13));
    QCOMPARE(w.sampleColour(ColorWindow::kTransparent), QColor(0, 0, 13));
    // The program's table takes it on Ok.
    QVERIFY(w.hasUnsavedChanges());
    // Import changes only the grid; the program's table waits for Ok.
    QCOMPARE(f.table.entries(), kv::DefaultColours());

    // Without an extension typed, Export adds ".pal".
    f.dialogs.push(f.path("out"));  // no extension typed
    w.button("Export")->click();
    const kvui::FileDialogRequest save = f.dialogs.lastRequest();
    QCOMPARE(save.kind, kvui::FileDialogRequest::Kind::Save);
    QCOMPARE(save.folder, f.path("std"));
    QCOMPARE(save.filter, QStringLiteral("*.pal (*.pal)"));
    // The export writes the same lines in upper case, which leaves digits and CRLF unchanged.
    QCOMPARE(ReadBytes(f.path("out.pal")), text.toUpper());
  }

  void refusedImportKeepsTheTableAndNamesTheLine() {
    Fixture f;
    QByteArray text = CountingPalette();
    text.replace(16 * 8, 6, "12G456");
    WriteBytes(f.path("bad.pal"), text);
    ColorWindow w(*f.context, f.table);
    f.dialogs.push(f.path("bad.pal"));
    w.importPalette();
    QCOMPARE(f.messages.messages().size(), 1);
    const kvui::RecordedMessage m = f.messages.messages().front();
    QCOMPARE(m.icon, kvui::MessageIcon::Warning);
    QCOMPARE(m.text, QString::fromLatin1(kv::kPaletteError));
    // The detail names the 1-based line number and the text that was refused.
    QVERIFY2(m.detail.contains("line 17: \"12G456\""), qPrintable(m.detail));
    QCOMPARE(f.table.entries(), kv::DefaultColours());
    // Row 16 still shows its default entry, so a refused file changes no row of the grid.
    QCOMPARE(Cell(w.grid(), 16, 1), QStringLiteral("#000000"));
    QVERIFY(!w.hasUnsavedChanges());
  }

  void cancelledDialogsDoNothing() {
    Fixture f;
    ColorWindow w(*f.context, f.table);
    // With no queued path, both dialogs return nothing and count as cancelled; each request is
    // still recorded.
    w.importPalette();
    w.exportPalette();
    QCOMPARE(f.dialogs.requests().size(), 2);
    QVERIFY(f.messages.messages().isEmpty());
    QCOMPARE(f.table.entries(), kv::DefaultColours());
    // A cancelled export writes nothing into the application folder.
    QCOMPARE(QDir(f.appDir).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
  }

  void uploadWritesIntoTheApplicationFolder() {
    Fixture f;
    QTemporaryDir elsewhere;
    const QString oldCwd = QDir::currentPath();
    // The working folder is moved elsewhere to show that Upload writes relative to the application
    // folder; it is restored before the checks, so a failing check cannot leave it changed.
    QDir::setCurrent(elsewhere.path());
    ColorWindow w(*f.context, f.table);
    w.button("Upload")->click();
    QDir::setCurrent(oldCwd);

    QCOMPARE(f.messages.lastText(), QStringLiteral("Files unpacked !"));
    QCOMPARE(f.messages.messages().front().icon, kvui::MessageIcon::Information);
    // Each carried palette must be unpacked under pal/.
    for (const auto& p : kv::CarriedPalettes()) {
      QVERIFY(QFile::exists(f.path("pal/" + QString::fromLatin1(p.fileName.data(), int(p.fileName.size())))));
    }
    // std.pal must hold exactly the text of the default colours.
    QCOMPARE(ReadBytes(f.path("pal/std.pal")), QByteArray::fromStdString(kv::PaletteText(kv::DefaultColours())));
    QVERIFY(!QDir(elsewhere.path()).exists("pal"));
  }

  void uploadFailureIsAWarningNotASuccess() {
    Fixture f;
    // A plain file named "pal" stands where the folder must go, so the upload cannot complete and
    // must say so with a warning.
    WriteBytes(f.path("pal"), "a file in the way");
    ColorWindow w(*f.context, f.table);
    w.uploadPalettes();
    QCOMPARE(f.messages.messages().size(), 1);
    QCOMPARE(f.messages.messages().front().icon, kvui::MessageIcon::Warning);
  }
};


QTEST_MAIN(ColorWindowTest)
#include "color_window_test.moc"
