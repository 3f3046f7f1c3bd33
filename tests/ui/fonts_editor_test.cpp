// The Fonts.bin editor driven through its menu and grids, without a screen.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "ui/ui_fixture.h"
#include "resources/fonts/font_fixtures.h"
#include "ui/common/app_context.h"
#include "ui/common/message_sink.h"
#include "ui/common/status_bar.h"
#include "ui/common/task_runner.h"
#include "ui/fonts_editor.h"
#include "ui/glyph_views.h"

using kvtest::Bytes;
using kvtest::FxPage;
using kvui::FontsEditor;

class FontsEditorTest : public QObject {
  Q_OBJECT

 private:
  // Rom/ and Fonts/ (the default folders) in the application folder.
  struct Fixture : kvtestui::EditorFixture<FontsEditor> {
    // The fonts folder from the context, as a filesystem path.
    kvtest::fs::path fonts() const { return kvui::ToPath(context->fontsFolder()); }
    // Two fonts: "Upper" of 3 rows (0x41..0x44, 0x42 without glyph, and an
    // empty page) and "Lower" of 2 rows (0x61..0x62).
    Bytes put(const char* name = "Fonts.bin") {
      // Each page has a height, a first and last code, and glyphs given as rows of digits 0 to 3;
      // each digit is a pixel's 2-bit code, so '2' is code 10 and '0' is transparent.
      const std::vector<FxPage> pages = {
          FxPage{3, 0x41, 0x44, {{0x41, {"012", "323", "111"}}, {0x43, {"02", "20", "22"}}, {0x44, {"3", "3", "0"}}}},
          FxPage{3, 0x45, 0x4F, {}},
          FxPage{2, 0x61, 0x62, {{0x61, {"1", "2"}}, {0x62, {"22", "11"}}}},
          FxPage{2, 0x63, 0x63, {}}};
      // Each directory gives name, height, first and last font page, and first and last code, so
      // Lower covers pages 2 to 3 and codes 0x61 to 0x63.
      const Bytes file = kvtest::FontsBin({{"Upper", 3, 0, 1, 0x41, 0x4F}, {"Lower", 2, 2, 3, 0x61, 0x63}}, pages);
      kvtest::WriteFile(rom() / name, file);
      return file;
    }
    QString cell(QTableView* grid, int row, int column) const { return kvtestui::Cell(grid, row, column); }
    // Whether the Sel box of a row in the code grid is checked.
    bool checked(int row) const { return kvtestui::IsChecked(window.codeGrid(), row, FontsEditor::kCodeSel); }
    // The names of the rows the filters leave visible, in row order.
    QStringList shownNames() const {
      QStringList names;
      for (int r = 0; r < kvtestui::Rows(window.codeGrid()); ++r)
        if (!window.codeGrid()->isRowHidden(r)) names << cell(window.codeGrid(), r, FontsEditor::kCodeName);
      return names;
    }
  };

 private slots:
  void windowLayout() {
    Fixture f;
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Fonts.bin Editor (ver. 1.2)"));
    QCOMPARE(f.window.size(), QSize(721, 437));
    const struct {
      QTableView* grid;
      std::vector<int> widths;
      QStringList headers;
    } grids[] = {
        {f.window.dirGrid(), {31, 45, 55, 55, 55, 55, 125}, {"Num", "Height", "Start FP", "End FP", "Start CP", "End CP", "Name Dir"}},
        {f.window.pageGrid(), {31, 45, 45, 60, 60, 90, 89}, {"Num", "Y mat", "X mat", "Start CP", "End CP", "Offset", "Length"}},
        {f.window.codeGrid(), {43, 103, 60, 60, 60, 64, 30}, {"Num", "Name", "Char", "Height", "Width", "Num FP", "Sel"}},
    };
    for (const auto& g : grids) {
      for (int c = 0; c < g.grid->model()->columnCount(); ++c) {
        QCOMPARE(kvtestui::Title(g.grid, c), g.headers[c]);
        // Widths are minimums: a column may be wider than listed but not narrower.
        QVERIFY2(g.grid->columnWidth(c) >= g.widths[size_t(c)], qPrintable(g.headers[c]));
      }
    }
    const QStringList rows = {"Start Adr Dirs", "Length Hdr FP", "Font Pages", "Length Hdr Dirs", "Font Dirs"};
    for (int r = 0; r < 5; ++r) QCOMPARE(f.cell(f.window.headerGrid(), r, 0), rows[r]);
    QCOMPARE(f.window.tabs()->tabText(0), QStringLiteral(" FontPages "));
    QCOMPARE(f.window.tabs()->tabText(1), QStringLiteral(" CodePages "));
    // Menu actions are looked up by their text, spaces included.
    for (const char* item : {"UnPack", "Read Dirs", "Compile", "Select All", "UnSelect", " CodePages ", " Exit "})
      QVERIFY2(f.window.menuAction(QString::fromLatin1(item)), item);
    // Until a glyph is shown, the box shows its built-in 128 x 128 picture.
    QVERIFY(f.window.glyphBox()->showsBuiltIn());
    QCOMPARE(f.window.glyphBox()->size(), QSize(128, 128));
    QCOMPARE(kvui::GlyphBox::BuiltInPicture().size(), QSize(128, 128));
    QVERIFY(f.window.statusText().isEmpty());
  }

  void openRefusedWithoutFontsBin() {
    Fixture f;
    // An empty string means the editor may open; a file named in lower case is enough to open it.
    QCOMPARE(FontsEditor::OpenRefusal(*f.context), QStringLiteral("File \"fonts.bin\" is not found !"));
    f.put("fonts.bin");
    QCOMPARE(FontsEditor::OpenRefusal(*f.context), QString());
  }

  // Showing reads the file into the grids and records its layout; a
  // numbered section beyond the first gap stays.
  void showFillsTheGridsAndRecordsTheLayout() {
    Fixture f;
    f.put();
    f.context->ini().write("0004", "DirName", "older");
    f.window.show();
    // 2 dirs and 4 pages match the fixture's two directories and four pages.
    QCOMPARE(f.window.statusText(), QStringLiteral("2 dirs  4 pages"));
    const QStringList header = {"0x0092", "0x0018", "4", "0x0030", "2"};
    for (int r = 0; r < 5; ++r) QCOMPARE(f.cell(f.window.headerGrid(), r, 1), header[r]);
    QCOMPARE(kvtestui::Rows(f.window.dirGrid()), 2);
    const QStringList lower = {"2", "2", "2", "3", "0x0061", "0x0063", "Lower"};
    for (int c = 0; c < FontsEditor::kDirColumns; ++c) QCOMPARE(f.cell(f.window.dirGrid(), 1, c), lower[c]);
    QCOMPARE(kvtestui::Rows(f.window.pageGrid()), 4);
    QCOMPARE(f.cell(f.window.pageGrid(), 3, FontsEditor::kPageNum), QStringLiteral("3"));
    // Offsets are shown as eight hex digits, the header values as four.
    QCOMPARE(f.cell(f.window.pageGrid(), 0, FontsEditor::kPageOffset), QStringLiteral("0x00000152"));
    // Showing the file records each directory's name in a numbered section.
    QCOMPARE(f.context->ini().read("0002", "DirName", ""), std::string("Lower"));
    QCOMPARE(f.context->ini().read("0004", "DirName", ""), std::string("older"));
    // The code grid stays empty until UnPack.
    QCOMPARE(kvtestui::Rows(f.window.codeGrid()), 0);
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Fonts.bin Editor (ver. 1.2) - Fonts.bin"));
  }

  void notAFontFileLeavesGridsAndSettings() {
    Fixture f;
    Bytes file = f.put();
    // Changing byte 8 makes the file fail the check for a font file.
    file[8] = 'F';
    kvtest::WriteFile(f.rom() / "Fonts.bin", file);
    f.window.show();
    // QTRY because the error message arrives after show() has returned.
    QTRY_COMPARE(f.messages.lastText(), QStringLiteral("File \"fonts.bin\" ERROR !"));
    QCOMPARE(f.messages.messages().back().icon, kvui::MessageIcon::Warning);
    QCOMPARE(kvtestui::Rows(f.window.dirGrid()), 0);
    // A refused file writes no FONTS section.
    QVERIFY(!f.context->ini().hasSection("FONTS"));
    f.trigger("UnPack");
    QCOMPARE(f.messages.lastText(), QStringLiteral("File \"fonts.bin\" ERROR !"));
    // UnPack on the same file fails the same way and creates no fonts folder.
    QVERIFY(!kvtest::fs::exists(f.fonts()));
  }

  void unpackReadDirsAndCompileGiveTheFileBack() {
    Fixture f;
    const Bytes file = f.put();
    f.window.show();
    f.trigger("UnPack");
    QCOMPARE(f.window.statusText(), QStringLiteral("File \"fonts.bin\" unpacked ..."));
    QCOMPARE(f.messages.lastText(), QStringLiteral("File \"fonts.bin\" unpacked ..."));
    // Five rows, one per glyph (0x41, 0x43, 0x44, 0x61, 0x62); 0x42 and the empty pages give none.
    QCOMPARE(kvtestui::Rows(f.window.codeGrid()), 5);
    // Each glyph becomes a picture named by its four-digit hex code in the folder of its
    // directory.
    QVERIFY(kvtest::fs::exists(f.fonts() / "Lower" / "0062.bmp"));
    // The progress bar is back at 0 once the command has ended.
    QCOMPARE(f.window.statusPanel()->progressBar()->value(), 0);

    f.trigger("Read Dirs");
    // The status text and the message text differ in their spacing before the dots.
    QCOMPARE(f.window.statusText(), QStringLiteral("Found 5 files ..."));
    QCOMPARE(f.messages.lastText(), QStringLiteral("Found 5 files..."));
    QCOMPARE(f.messages.messages().back().icon, kvui::MessageIcon::Information);
    QCOMPARE(f.window.tabs()->currentIndex(), int(FontsEditor::kCodePagesTab));
    // Row 1 is 0x43: number 2, character "C", height 3, width 2, page 0; its Sel box is checked on
    // its own.
    const QStringList row = {"2", "0043.bmp", "C", "3", "2", "0"};
    for (int c = 0; c < row.size(); ++c) QCOMPARE(f.cell(f.window.codeGrid(), 1, c), row[c]);
    QVERIFY(f.checked(1));

    f.trigger("Compile");
    QCOMPARE(f.window.statusText(), QStringLiteral("Result \"OK\" !!!"));
    QCOMPARE(f.messages.lastText(), QStringLiteral("File \"fonts.mod\" created successfully !"));
    // Compiling the unchanged pictures gives back a fonts.mod identical to Fonts.bin.
    QCOMPARE(kvtest::ReadFile(f.rom() / "fonts.mod"), file);

    // A cleared box leaves its glyph out.
    kvtestui::SetChecked(f.window.codeGrid(), 1, FontsEditor::kCodeSel, false);
    f.trigger("Compile");
    // With 0x43's box cleared, page 0 of the new file holds only 0x41 and 0x44.
    QCOMPARE(kv::DecodeFontPage(kvtest::ReadFile(f.rom() / "fonts.mod"),
                                kv::ReadFontTables(kvtest::ReadFile(f.rom() / "fonts.mod")).pages[0], 0)
                 .NumberSym,
             (std::vector<uint16_t>{0x41, 0x44}));
  }

  void readDirsWithoutPicturesWarns() {
    Fixture f;
    f.put();
    f.window.show();
    f.trigger("Read Dirs");
    QCOMPARE(f.window.statusText(), QStringLiteral("Files not found ..."));
    QCOMPARE(f.messages.lastText(), QStringLiteral("Error ! Files not found..."));
    QCOMPARE(f.messages.messages().back().icon, kvui::MessageIcon::Warning);
    // A failed Read Dirs stays on the FontPages tab and leaves CodePages enabled.
    QCOMPARE(f.window.tabs()->currentIndex(), int(FontsEditor::kFontPagesTab));
    QVERIFY(f.window.tabs()->isTabEnabled(FontsEditor::kCodePagesTab));
  }

  void readDirsNamesSkippedPictures() {
    Fixture f;
    f.put();
    f.window.show();
    f.trigger("UnPack");
    // A 3-row picture copied into Lower, whose height is 2, is skipped; the detail gives its path
    // and both heights.
    kvtest::fs::copy_file(f.fonts() / "Upper" / "0041.bmp", f.fonts() / "Lower" / "0063.bmp");
    f.trigger("Read Dirs");
    QCOMPARE(f.messages.lastText(), QStringLiteral("Found 5 files..."));
    QCOMPARE(f.messages.messages().back().detail,
             QStringLiteral("Skipped pictures:\nLower/0063.bmp: its height 3 differs from the font's height 2"));
  }

  void compileWithACheckThatFails() {
    Fixture f;
    f.put();
    kv::PathSettings paths = f.context->paths();
    // With checkDir set and the provider returning these settings, Compile fails its check and
    // writes no fonts.mod.
    paths.checkDir = true;
    f.context->setPathsProvider([paths] { return paths; });
    f.window.show();
    f.trigger("UnPack");
    f.trigger("Compile");
    QCOMPARE(f.window.statusText(), QStringLiteral("ERROR !"));
    QCOMPARE(f.messages.lastText(), QStringLiteral("Error directory !"));
    QVERIFY(!kvtest::fs::exists(f.rom() / "fonts.mod"));
  }

  void selectAllAndUnselectActOnTheRowsShown() {
    Fixture f;
    f.put();
    f.window.show();
    // UnSelect on an empty list must do nothing and report nothing.
    f.trigger("UnSelect");  // nothing listed: nothing to do
    f.trigger("UnPack");
    f.trigger("UnSelect");
    for (int r = 0; r < 5; ++r) QVERIFY(!f.checked(r));
    // The Lower filter leaves rows 3 and 4 visible, so Select All checks only those and row 0
    // stays cleared.
    f.window.setFilter(QStringLiteral("Lower"), QString());
    QCOMPARE(f.shownNames(), (QStringList{"0061.bmp", "0062.bmp"}));
    f.trigger("Select All");
    QVERIFY(!f.checked(0) && f.checked(3) && f.checked(4));
    // While Read Dirs runs the tab is disabled, and the boxes stay.
    f.window.tabs()->setTabEnabled(FontsEditor::kCodePagesTab, false);
    f.trigger("UnSelect");
    QVERIFY(f.checked(3));
  }

  void filtersByFontAndCharacter() {
    Fixture f;
    f.put();
    f.window.show();
    f.trigger("UnPack");
    // After UnPack with two fonts, the font filter has three entries.
    QCOMPARE(f.window.fontFilter()->count(), 3);
    // "C" matches the character of 0043; "006" matches the names 0061 and 0062; and with Upper
    // chosen, "b" matches nothing, since 'b' is 0x62 in Lower: the two filters must both match.
    f.window.setFilter(QString(), QStringLiteral("C"));
    QCOMPARE(f.shownNames(), QStringList{"0043.bmp"});
    f.window.setFilter(QString(), QStringLiteral("006"));
    QCOMPARE(f.shownNames(), (QStringList{"0061.bmp", "0062.bmp"}));
    f.window.setFilter(QStringLiteral("Upper"), QStringLiteral("b"));
    QVERIFY(f.shownNames().isEmpty());
    // Clearing the character filter leaves only the font filter, so all three Upper rows show.
    f.window.charFilter()->clear();
    QCOMPARE(f.shownNames(), (QStringList{"0041.bmp", "0043.bmp", "0044.bmp"}));
  }

  // A double click shows the glyph magnified, pixels sharp, a checkerboard
  // where it is transparent; on the box column it only toggles the box.
  void doubleClickShowsTheGlyphMagnified() {
    Fixture f;
    f.put();
    f.window.show();
    f.trigger("UnPack");
    f.window.showGlyph(0);  // 0041.bmp: 3 x 3, top-left transparent
    kvui::GlyphBox* box = f.window.glyphBox();
    QVERIFY(!box->showsBuiltIn());
    QCOMPARE(box->glyph().size(), QSize(3, 3));
    // The 128-pixel box less a 1-pixel border leaves 126, and 126 / 3 = 42 screen pixels per glyph
    // pixel.
    QCOMPARE(box->glyphRect(), QRect(1, 1, 126, 126));  // 42 times
    QCOMPARE(qAlpha(box->glyph().pixel(0, 0)), 0);
    const QImage shot = box->grab().toImage();
    const QColor foreground = QColor::fromRgb(kv::DefaultColours()[16]);
    // Glyph pixel (2, 0) starts at x = 1 + 2 * 42 = 85.
    QCOMPARE(shot.pixelColor(1 + 84, 1), foreground);  // pixel (2, 0): code 10
    // x = 126 and y = 42 are the last screen pixel of glyph pixel (2, 0), so an equal colour at
    // both corners shows no smoothing.
    QCOMPARE(shot.pixelColor(1 + 126 - 1, 42), foreground);  // its opposite corner: no smoothing
    // Two points 21 pixels apart under the transparent pixel differ, which the checkerboard gives.
    QVERIFY(shot.pixelColor(3, 3) != shot.pixelColor(3 + 21, 3));  // checkerboard under pixel (0, 0)

    f.window.showGlyph(1);
    QCOMPARE(box->glyph().size(), QSize(2, 3));
    const QRect rect = f.window.codeGrid()->visualRect(kvtestui::Index(f.window.codeGrid(), 0, FontsEditor::kCodeSel));
    QTest::mouseDClick(f.window.codeGrid()->viewport(), Qt::LeftButton, {}, rect.center());
    // A double click on the Sel column does not change the glyph: the box still shows row 1's 2 x
    // 3 picture.
    QCOMPARE(box->glyph().size(), QSize(2, 3));

    // The picture for row 2 is removed, so showing that row must keep the glyph already shown.
    kvtest::fs::remove(f.fonts() / "Upper" / "0044.bmp");
    f.window.showGlyph(2);
    QCOMPARE(box->glyph().size(), QSize(2, 3));  // a missing picture changes nothing
  }

  void pageIsShownWholeAsAStrip() {
    Fixture f;
    f.put();
    f.window.show();
    f.window.pageGrid()->setCurrentIndex(kvtestui::Index(f.window.pageGrid(), 0, 0));
    kvui::PageStrip* strip = f.window.pageStrip();
    QCOMPARE(strip->page().size(), QSize(8, 3));  // X_Table 2: 8 columns, 3 rows
    // The glyphs start at 0, 3 and 5 because 0x41 is 3 wide and 0x43 is 2 wide.
    QCOMPARE(strip->glyphStarts(), (QVector<int>{0, 3, 5}));
    QCOMPARE(qAlpha(strip->page().pixel(0, 0)), 0);
    QCOMPARE(strip->page().pixelColor(1, 0), QColor::fromRgb(kv::DefaultColours()[15]));  // code 01
    QCOMPARE(strip->page().pixelColor(0, 1), QColor::fromRgb(kv::DefaultColours()[17]));  // code 11
    // The strip is at least as wide as the page multiplied by its zoom.
    QVERIFY(strip->size().width() >= 8 * strip->zoom());
  }

  void hidingEmptiesTheLists() {
    Fixture f;
    f.put();
    f.window.show();
    f.trigger("UnPack");
    f.window.showGlyph(0);
    // Hiding empties the code list, puts the built-in picture back and clears the status; showing
    // again does not refill the list.
    f.window.hide();
    QCOMPARE(kvtestui::Rows(f.window.codeGrid()), 0);
    QVERIFY(f.window.glyphBox()->showsBuiltIn());
    QVERIFY(f.window.statusText().isEmpty());
    f.window.show();
    QCOMPARE(kvtestui::Rows(f.window.codeGrid()), 0);
    f.messages.clear();
    // With nothing listed, Compile reports nothing and writes no file.
    f.trigger("Compile");  // nothing listed: nothing happens
    QVERIFY(f.messages.messages().isEmpty());
    QVERIFY(!kvtest::fs::exists(f.rom() / "fonts.mod"));
  }
};

QTEST_MAIN(FontsEditorTest)
#include "fonts_editor_test.moc"
