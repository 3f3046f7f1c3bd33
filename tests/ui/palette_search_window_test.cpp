// The palette search window driven through its buttons, without a screen.
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "ui/ui_fixture.h"
#include "core/picture/bmp_file.h"
#include "core/picture/picture.h"
#include "resources/colour/colour_table.h"
#include "support/image_builder.h"
#include "ui/common/task_runner.h"
#include "ui/palette_search_window.h"

using kvtest::Bytes;
using kvui::PaletteSearchWindow;

// Tests the palette search window through its buttons without a screen, using a Pri.bin built in
// the sections folder and a small indexed picture. The flow is: Address Search finds where a
// colour constant occurs in Pri.bin, Read Palette saves palettes read at those addresses, and
// Create Bitmaps renders the picture once per palette. A filter then keeps the renders whose
// top-left pixel shows a given colour, and the chosen render's palette can go into the colour
// table or a .pal file. Each button runs its work on the window's task runner, so the fixture
// waits for it to go idle before any check.
class PaletteSearchWindowTest : public QObject {
  Q_OBJECT

  struct Fixture : kvtestui::EditorFixture<PaletteSearchWindow> {
    QString sections() const { return context->sectionsFolder(); }
    // Work files live in a Palette folder under the application folder, which is not the test's
    // work folder.
    QString work(const QString& name) const { return QDir(appPath("Palette")).filePath(name); }
    // Pri.bin in the sections folder: 3000 bytes of 0x11, 00 FF 00 at 1000 and 2001.
    void putPri() {
      Bytes pri(3000, 0x11);
      // The bytes 00 FF 00 are placed at 1000 (0x3E8) and 2001 (0x7D1), so a search for the
      // default colour finds two addresses.
      for (size_t at : {1000, 2001}) pri[at] = 0, pri[at + 1] = 0xFF, pri[at + 2] = 0;
      kvtestui::WriteBytes(QDir(sections()).filePath("Pri.bin"), pri);
    }
    // A 4 x 2 picture whose pixel (x, y) has index 5 + 4 y + x.
    QString putPicture() {
      const QString path = QDir(workDir).filePath("pic.bmp");
      kv::Picture picture = kv::MakeIndexedPicture(4, 2, kv::OpaquePalette(kv::DefaultColours()));
      // With a width of 4, pixel (x, y) is element 4 y + x, so index 5 + 4 y + x gives the
      // top-left pixel index 5.
      picture.indices = {5, 6, 7, 8, 9, 10, 11, 12};
      kvtestui::WriteBytes(path, kv::EncodeBmp(picture, "pic.bmp"));
      return path;
    }
    void click(const char* text) {
      QPushButton* b = window.button(QString::fromLatin1(text));
      QVERIFY2(b, text);
      b->click();
      // Waiting for the task runner to go idle makes the results of the button visible before the
      // next check.
      QVERIFY(window.runner()->waitForIdle());
    }
    int rows() const { return window.addressGrid()->model()->rowCount(); }
    QString cell(int row, int column) const {
      return window.addressGrid()->model()->index(row, column).data().toString();
    }
    int renders() const { return window.renderList()->model()->rowCount(); }
    void chooseRender(int row) {
      window.renderList()->setCurrentIndex(window.renderList()->model()->index(row, 0));
    }
  };

 private slots:
  void windowLayout() {
    Fixture f;
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Search Palettes (ver. 1.2)"));
    QTableView* grid = f.window.addressGrid();
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Num"));
    QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Address"));
    QCOMPARE(grid->columnWidth(0), 64);
    QCOMPARE(grid->columnWidth(1), 108);
    // The address grid starts with one empty row.
    QCOMPARE(f.rows(), 1);
    QCOMPARE(f.window.startEdit()->text(), QStringLiteral("00000000"));
    QCOMPARE(f.window.stepEdit()->text(), QStringLiteral("1"));
    QCOMPARE(f.window.colourEdit()->text(), QStringLiteral("00FF00"));
    QCOMPARE(f.window.colourEdit()->maxLength(), 12);
    QCOMPARE(f.window.filterEdit()->text(), QStringLiteral("FFFFFF"));
    QCOMPARE(f.window.filterEdit()->maxLength(), 6);
    for (const char* b : {"Address Search", "Read Palette", "Create Bitmaps", "Filter by Color", "Delete Dirs"})
      QVERIFY2(f.window.button(b), b);
    // Key filters: hexadecimal digits in upper case; the step is 1 or 2.
    QTest::keyClicks(f.window.colourEdit(), "zab");
    // The z is dropped and the a and b are turned into upper case and appended to the default
    // 00FF00.
    QCOMPARE(f.window.colourEdit()->text(), QStringLiteral("00FF00AB"));
    f.window.stepEdit()->clear();
    QTest::keyClicks(f.window.stepEdit(), "32");
    // The 3 is dropped because the step accepts only 1 or 2.
    QCOMPARE(f.window.stepEdit()->text(), QStringLiteral("2"));
  }

  void openNeedsPriBin() {
    Fixture f;
    QCOMPARE(PaletteSearchWindow::OpenRefusal(*f.context), QStringLiteral("File \"Pri.bin\" is not found !"));
    // A 10-byte Pri.bin in the work folder is enough for OpenRefusal to return an empty string.
    kvtestui::WriteBytes(QDir(f.workDir).filePath("Pri.bin"), Bytes(10, 0));
    QCOMPARE(PaletteSearchWindow::OpenRefusal(*f.context), QString());
    QFile::remove(QDir(f.workDir).filePath("Pri.bin"));
    f.putPri();
    QCOMPARE(PaletteSearchWindow::OpenRefusal(*f.context), QString());
    f.window.show();
    // 0xBB8 is 3000, the length of the Pri.bin that putPri writes.
    QCOMPARE(f.window.lengthLabel()->text(), QStringLiteral("Length 00000BB8"));
    // Showing the window reads Pri.bin into memory, and it also creates the Palette folder.
    QVERIFY(f.window.holdsPri());
    QVERIFY(QFileInfo(f.appPath("Palette")).isDir());
  }

  void addressSearchAppendsRows() {
    Fixture f;
    f.putPri();
    f.window.show();
    f.click("Address Search");
    QCOMPARE(f.messages.texts(), QStringList{"Addresses found !"});
    QCOMPARE(f.rows(), 3);
    QCOMPARE(f.cell(0, 0), QStringLiteral("1"));
    QCOMPARE(f.cell(0, 1), QStringLiteral("000003E8"));
    QCOMPARE(f.cell(1, 1), QStringLiteral("000007D1"));
    // The two found addresses take the first rows, and an empty row follows them.
    QCOMPARE(f.cell(2, 1), QString());
    // The search releases the bytes it read, which is why the second search has to read Pri.bin
    // again.
    QVERIFY(!f.window.holdsPri());
    // A second search reads Pri.bin again and appends.
    f.window.startEdit()->setText(QStringLiteral("400"));
    f.click("Address Search");
    QCOMPARE(f.rows(), 4);
    // The new find is numbered 3 and takes the empty row, so the grid grows by one row to four.
    QCOMPARE(f.cell(2, 0), QStringLiteral("3"));
    QCOMPARE(f.cell(2, 1), QStringLiteral("000007D1"));
    // address.txt holds only the latest search, one address per line with CRLF line ends.
    QCOMPARE(kvtest::ReadText(kvui::ToPath(f.work("address.txt"))), std::string("000007D1\r\n"));
  }

  void invalidColoursConstantIsRefused() {
    Fixture f;
    f.putPri();
    f.window.show();
    // Five hex digits are refused before any search, the field is cleared and no address.txt is
    // written.
    f.window.colourEdit()->setText(QStringLiteral("00FF0"));
    f.click("Address Search");
    QCOMPARE(f.messages.texts(), QStringList{"Colors constant select please ..."});
    QVERIFY(f.window.colourEdit()->text().isEmpty());
    QVERIFY(!QFileInfo::exists(f.work("address.txt")));
    f.window.colourEdit()->setText(QStringLiteral("00FF00"));
    f.window.stepEdit()->clear();
    f.click("Address Search");
    QCOMPARE(f.messages.lastText(), QStringLiteral("Step select please ..."));
  }

  void readRenderFilterAndChoose() {
    Fixture f;
    f.putPri();
    f.window.show();
    f.click("Address Search");
    f.click("Read Palette");
    QCOMPARE(f.messages.lastText(), QStringLiteral("The combination of saved palettes !"));
    // The saved size is 2 addresses x 256 x 1538 bytes.
    QCOMPARE(QFileInfo(f.work("palette.plt")).size(), qint64(2 * 256 * 1538));

    f.dialogs.push(f.putPicture());
    f.click("Create Bitmaps");
    QCOMPARE(f.messages.lastText(), QStringLiteral("Create Bitmaps OK !"));
    QCOMPARE(f.dialogs.lastRequest().filter, QStringLiteral("Bitmaps files (.bmp) (*.bmp)"));
    // 512 is 256 renders for each of the 2 addresses.
    QCOMPARE(f.renders(), 512);
    QCOMPARE(int(f.window.pixelIndex()), 5);
    QVERIFY(!f.window.renderList()->model()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>().isNull());

    // A click into "Filter Color" runs the filter: the top-left index 5
    // shows 00FF00 in palette 256 - 5 of each address.
    f.window.filterEdit()->setText(QStringLiteral("00FF00"));
    QTest::mouseClick(f.window.filterEdit(), Qt::LeftButton);
    QVERIFY(f.window.runner()->waitForIdle());
    QCOMPARE(f.messages.lastText(), QStringLiteral("Filter by Color OK !"));
    QCOMPARE(f.renders(), 2);
    // The second survivor is named 507: the first address's 256 renders come first, then palette
    // 256 - 5 = 251 of the second address, and 256 + 251 is 507.
    QCOMPARE(f.window.renderList()->model()->index(1, 0).data().toString(), QStringLiteral("507"));

    // The chosen render's palette goes into the colour table or a file.
    f.chooseRender(0);
    f.window.loadIntoColourTable();
    // Only entry 5 comes from the matched bytes; its neighbours hold the 0x11 filler bytes of
    // Pri.bin.
    QCOMPARE(f.colours.entry(5), 0x00FF00u);
    QCOMPARE(f.colours.entry(4), 0x111111u);
    QCOMPARE(f.colours.entry(6), 0x111111u);
    f.dialogs.push(QDir(f.workDir).filePath("chosen"));
    f.window.exportPalette();
    const std::string pal = kvtest::ReadText(kvui::ToPath(QDir(f.workDir).filePath("chosen.pal")));
    // Each line of the .pal file is six hex digits plus CRLF, eight characters in all, so entry 5
    // starts at character 40.
    QCOMPARE(QString::fromStdString(pal.substr(5 * 8, 8)), QStringLiteral("00FF00\r\n"));

    f.click("Delete Dirs");
    QCOMPARE(f.messages.lastText(), QStringLiteral("Directories deleted !"));
    QCOMPARE(f.renders(), 0);
    QVERIFY(!QFileInfo::exists(f.work("_Bmp")));
    const int before = f.messages.texts().size();
    f.click("Filter by Color");
    // With every render deleted, filtering shows no message at all.
    QCOMPARE(f.messages.texts().size(), before);  // nothing rendered: no message
  }
};

QTEST_MAIN(PaletteSearchWindowTest)
#include "palette_search_window_test.moc"
