// The Bitmaps.bin Editor driven through its menu and grids, without a screen.
#include <QAction>
#include <QHeaderView>
#include <QProgressBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "ui/ui_fixture.h"
#include "resources/bitmaps/bitmaps_fixtures.h"
#include "resources/colour/colour_table.h"
#include "ui/bitmaps_editor.h"
#include "ui/common/app_context.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/message_sink.h"
#include "ui/common/status_bar.h"
#include "ui/common/task_runner.h"

using kvtest::Bytes;
using kvui::BitmapsEditor;

// Qt Test runs each private slot below as one case, and each builds its own Fixture, so no state
// carries from one case to the next.
class BitmapsEditorTest : public QObject {
  Q_OBJECT

 private:
  // Rom/ and Bitmaps/ (the default folders) in the application folder.
  struct Fixture : kvtestui::EditorFixture<BitmapsEditor> {
    // The Bitmaps folder the context is set to, as a filesystem path; unpacked trees are looked
    // for under it.
    kvtest::fs::path bitmaps() const { return kvui::ToPath(context->bitmapsFolder()); }
    // Writes into the Rom folder; the default name is the lower-case one the editor's messages
    // use.
    void put(const Bytes& bytes, const char* name = "bitmaps.bin") const { kvtest::WriteFile(rom() / name, bytes); }
    // Shows the window and waits for the file to be read.
    void show() {
      window.show();
      // Pending events run first so the shown window can start its read; waitForIdle then blocks
      // until the runner is idle, and Require fails the case otherwise.
      QCoreApplication::processEvents();
      kvtest::Require(window.runner()->waitForIdle(), "the file is read");
    }
    // Row 0 of the header grid holds the titles and row 1 the values, so column c of row 1 is
    // field c.
    QString header(int column) const { return kvtestui::Cell(window.headerGrid(), 1, column); }
    QString cell(int group, int row, int column) const { return kvtestui::Cell(window.groupGrid(group), row, column); }
  };

 private slots:
  void windowLayout() {
    Fixture f;
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Bitmaps.bin Editor (ver. 4.0 \"test\")"));
    const char* titles[] = {"Name", "FileConst", "LenHdrBmp", "LenHdrPict", "Groups", "Pictures", "Format Bmp"};
    const int headerWidths[] = {98, 97, 97, 97, 65, 75, 91};
    for (int c = 0; c < 7; ++c) {
      QCOMPARE(kvtestui::Cell(f.window.headerGrid(), 0, c), QString::fromLatin1(titles[c]));
      QCOMPARE(f.window.headerGrid()->columnWidth(c), headerWidths[c]);
    }
    QCOMPARE(f.header(0), QStringLiteral("Value"));
    // Six group pages exist before any file is read; a file with more groups adds pages, and
    // hiding brings the count back to six.
    QCOMPARE(f.window.pages()->count(), 6);
    QCOMPARE(f.window.pages()->tabText(5), QStringLiteral(" Group #6 "));
    const char* headers[] = {"Num", "Offset", "Length", "Flags", "Pixel", "Width", "Heigth", "Format", "Tr.Color", "LenPicture"};
    const int widths[] = {40, 75, 75, 50, 50, 50, 50, 50, 75, 72};
    QTableView* grid = f.window.groupGrid(1);
    for (int c = 0; c < 10; ++c) {
      QCOMPARE(kvtestui::Title(grid, c), QString::fromLatin1(headers[c]));
      QCOMPARE(grid->columnWidth(c), widths[c]);
    }
    // Menu texts are matched exactly, including the spaces around Exit.
    for (const char* item : {"UnPack", "Compile", " Exit "}) QVERIFY2(f.window.menuAction(QString::fromLatin1(item)), item);
    QVERIFY(f.window.statusText().isEmpty());
  }

  void opensOnlyWithBitmapsBinInTheRomFolder() {
    Fixture f;
    QCOMPARE(BitmapsEditor::OpenRefusal(*f.context), QStringLiteral("File \"bitmaps.bin\" is not found !"));
    // An upper-case name on disk is accepted, so the name is compared without regard to case.
    f.put(kvtest::HandBuiltBitmaps(), "BITMAPS.BIN");
    QCOMPARE(BitmapsEditor::OpenRefusal(*f.context), QString());
  }

  void showListsEveryPictureWithAThumbnail() {
    Fixture f;
    f.put(kv::SampleBitmapsBin(), "Bitmaps.bin");
    f.show();
    // The counts come from the header's Groups and Pictures fields, 2 and 4 here, as the header
    // row below shows.
    QCOMPARE(f.window.statusText(), QStringLiteral("Found 2 groups  4 pictures"));
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Bitmaps.bin Editor (ver. 4.0 \"test\") - Bitmaps.bin"));
    const QStringList header = {"0x01002345", "0x0020", "0x0010", "2", "4", "0x00"};
    for (int c = 1; c <= 6; ++c) QCOMPARE(f.header(c), header[c - 1]);
    QCOMPARE(kvtestui::Rows(f.window.groupGrid(1)), 4);
    // Group 3's page exists, but the sample has only two groups, so its grid is empty.
    QCOMPARE(kvtestui::Rows(f.window.groupGrid(3)), 0);
    QCOMPARE(f.cell(1, 0, BitmapsEditor::kOffset), QStringLiteral("0x000000A0"));
    QCOMPARE(f.cell(2, 0, BitmapsEditor::kFlags), QStringLiteral("0x85"));
    QCOMPARE(f.cell(2, 2, BitmapsEditor::kFormat), QStringLiteral("0x0102"));
    QCOMPARE(f.cell(2, 3, BitmapsEditor::kFormat), QStringLiteral("0x07"));
    QCOMPARE(f.cell(1, 2, BitmapsEditor::kWidth), QStringLiteral("300"));
    for (int g = 1; g <= 2; ++g) {
      for (int row = 0; row < 4; ++row) {
        // Every row of both groups must carry a thumbnail as the decoration of its picture column.
        const QVariant thumb = kvtestui::Index(f.window.groupGrid(g), row, BitmapsEditor::kPicture).data(Qt::DecorationRole);
        QVERIFY2(!thumb.value<QPixmap>().isNull(), qPrintable(QStringLiteral("group %1 row %2").arg(g).arg(row)));
      }
    }
  }

  void everyGroupHasAPage() {
    Fixture f;
    std::vector<kv::BitmapSource> pictures(8, kvtest::SingleOf(kvtest::IndexedOf(1, 1, {3})));
    // Eight groups of one picture each: the page count follows the file, while the status reports
    // 1 picture although eight rows are listed, one per group.
    f.put(kv::BuildBitmapsFile(kvtest::HeaderOf(kv::kBitmapsRunLiteral, 8, 1), pictures));
    f.show();
    QCOMPARE(f.window.pages()->count(), 8);
    QCOMPARE(kvtestui::Rows(f.window.groupGrid(8)), 1);
    QCOMPARE(f.window.statusText(), QStringLiteral("Found 8 groups  1 pictures"));
    // Hidden, the window forgets what it showed; shown again, it reads the file afresh.
    f.window.hide();
    // Hiding drops the extra pages back to the default six and empties the grids, header and
    // status.
    QCOMPARE(f.window.pages()->count(), 6);
    QCOMPARE(kvtestui::Rows(f.window.groupGrid(1)), 0);
    QVERIFY(f.header(1).isEmpty());
    QVERIFY(f.window.statusText().isEmpty());
    f.put(kvtest::HandBuiltBitmaps());
    f.show();
    QCOMPARE(f.window.statusText(), QStringLiteral("Found 1 groups  2 pictures"));
    QCOMPARE(kvtestui::Rows(f.window.groupGrid(1)), 2);
  }

  void showWarnsAboutAMissingOrBadFile() {
    Fixture f;
    f.show();
    QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("File \"bitmaps.bin\" not found !")});
    f.window.hide();
    f.messages.clear();
    // 64 zero bytes are read as a bad file rather than an empty one.
    f.put(Bytes(64, 0));
    f.show();
    QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("File \"bitmaps.bin\" ERROR !")});
    f.window.hide();
    f.messages.clear();
    Bytes lying = kvtest::HandBuiltBitmaps();
    // Writing 1000 into picture 1's data field makes the whole file refused: the detail names the
    // picture and no rows are listed at all.
    kvtest::PutU32(lying, kvtest::hand::kPicture1Data, 1000);
    f.put(lying);
    f.show();
    QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("File \"bitmaps.bin\" ERROR !")});
    QVERIFY(f.messages.messages().back().detail.contains(QStringLiteral("Group #1 picture 001")));
    QCOMPARE(kvtestui::Rows(f.window.groupGrid(1)), 0);
  }

  void unpackThenCompileFromThePngFolder() {
    Fixture f;
    f.put(kv::SampleBitmapsBin());
    f.show();
    f.trigger("UnPack");
    QCOMPARE(f.window.statusText(), QStringLiteral("File unpacked ..."));
    QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("File \"bitmaps.bin\" unpacked ...")});
    QCOMPARE(f.messages.messages().back().icon, kvui::MessageIcon::Information);
    // Picture 001 of group 2, the one with four frames, unpacks to a folder of its own, here
    // holding _003.bmp.
    QVERIFY(kvtest::fs::exists(f.bitmaps() / "BMP" / "Group #2" / "001" / "_003.bmp"));
    QCOMPARE(f.header(4), QStringLiteral("2"));
    QCOMPARE(f.window.statusPanel()->progressBar()->value(), 0);

    f.context->setPictureFormat(kv::PictureFormat::Png);
    f.trigger("UnPack");
    // With PNG chosen, unpacking writes a PNG tree beside the BMP one.
    QVERIFY(kvtest::fs::exists(f.bitmaps() / "PNG" / "Group #1" / "003.png"));

    // Compile from the PNG folder while the options say BMP: the folder wins, and the flag follows it.
    f.context->setPictureFormat(kv::PictureFormat::Bmp);
    f.messages.clear();
    // The queued folder is what the next folder dialog returns.
    f.dialogs.push(kvui::ToQString(f.bitmaps() / "PNG"));
    f.trigger("Compile");
    const kvui::FileDialogRequest asked = f.dialogs.lastRequest();
    QCOMPARE(asked.kind, kvui::FileDialogRequest::Kind::Folder);
    QCOMPARE(asked.title, QStringLiteral("Select the folder with images\r\n\r\n( BMP or PNG )"));
    // The dialog asks for a folder, not a file, and opens at the Bitmaps folder.
    QCOMPARE(asked.folder, f.context->bitmapsFolder());
    QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("File \"bitmaps.mod\" created successfully !")});
    QCOMPARE(f.window.statusText(), QStringLiteral("Result \"OK\" !!!"));
    QCOMPARE(f.context->pictureFormat(), kv::PictureFormat::Png);
    // Compiling the unpacked PNG tree reproduces the sample file byte for byte.
    QCOMPARE(kvtest::ReadFile(f.rom() / "bitmaps.mod"), kv::SampleBitmapsBin());
  }

  void compileRefusalsAndCancel() {
    Fixture f;
    f.put(kv::SampleBitmapsBin());
    f.show();
    f.trigger("UnPack");
    f.messages.clear();
    f.dialogs.push(QString());  // cancelled: nothing happens
    f.trigger("Compile");
    QVERIFY(f.messages.texts().isEmpty());
    // Choosing the Bitmaps folder itself, rather than its BMP or PNG folder, is refused with a
    // warning.
    f.dialogs.push(f.context->bitmapsFolder());
    f.trigger("Compile");
    QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("Error !\r\nSelect folger BMP or PNG")});
    QCOMPARE(f.messages.messages().back().icon, kvui::MessageIcon::Warning);
    f.messages.clear();
    // Only the BMP tree was unpacked in this case, so the PNG folder is absent and compile stops
    // before writing bitmaps.mod.
    f.dialogs.push(kvui::ToQString(f.bitmaps() / "PNG"));
    f.trigger("Compile");
    QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("Error 01\r\nFolders can not be found !")});
    QVERIFY(f.window.statusText().isEmpty());
    QVERIFY(!kvtest::fs::exists(f.rom() / "bitmaps.mod"));
  }

  void unpackListsItsProblems() {
    Fixture f;
    Bytes b = kvtest::HandBuiltBitmaps();
    b[kvtest::hand::kPicture1Width + 2] = 3;  // three rows, data for one
    f.put(b);
    f.show();
    f.trigger("UnPack");
    // The unpack still completes; a second message lists what could not be unpacked whole, its
    // detail starting with the picture's name.
    QCOMPARE(f.messages.texts(), (QStringList{QStringLiteral("File \"bitmaps.bin\" unpacked ..."),
                                              QStringLiteral("Not every picture was unpacked whole !")}));
    QVERIFY(f.messages.messages().back().detail.startsWith(QStringLiteral("Group #1 picture 001: the data ends")));
  }

  void doubleClickShowsThePictureOrItsFrames() {
    Fixture f;
    f.put(kv::SampleBitmapsBin());
    f.show();
    QTableView* grid = f.window.groupGrid(2);
    // Emitting doubleClicked stands in for a real double-click on the picture cell.
    emit grid->doubleClicked(kvtestui::Index(grid, 0, BitmapsEditor::kPicture));
    QVERIFY(f.window.viewer()->isVisible());
    QCOMPARE(f.window.viewer()->frames().size(), 4);
    QCOMPARE(f.window.viewer()->windowTitle(), QStringLiteral("Group #2 picture 001 (4 frames)"));
    QCOMPARE(f.window.viewer()->zoom(), 12);  // two rows of two 16 x 16 frames fit 12 times enlarged
    // A double-click on the Num column also opens the viewer; a 300 x 8 picture is shown at zoom
    // 1.
    emit f.window.groupGrid(1)->doubleClicked(kvtestui::Index(f.window.groupGrid(1), 2, BitmapsEditor::kNum));
    QCOMPARE(f.window.viewer()->frames().size(), 1);
    QCOMPARE(f.window.viewer()->frames().front().size(), QSize(300, 8));
    QCOMPARE(f.window.viewer()->zoom(), 1);
    f.window.hide();
    QVERIFY(!f.window.viewer()->isVisible());
  }
};

// QTEST_MAIN supplies main; the .moc include serves the Q_OBJECT class declared in this file.
QTEST_MAIN(BitmapsEditorTest)
#include "bitmaps_editor_test.moc"
