// The Color window driven through its grid, buttons and the scripted file
// dialogs, without a screen.
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "core/common/ini_file.h"
#include "resources/colour/carried_palettes.h"
#include "resources/colour/colour_table.h"
#include "resources/colour/palette_file.h"
#include "ui/color_window.h"
#include "ui/common/app_context.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/message_sink.h"

using kvui::ColorWindow;

Q_DECLARE_METATYPE(kv::ColourIndices)

namespace {

QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// 256 lines "000000", "000001", ... in lower case from line 11 on ("00000a").
QByteArray CountingPalette() {
  QByteArray text;
  for (int i = 0; i < 256; ++i) text += QByteArray::number(i, 16).rightJustified(6, '0') + "\r\n";
  return text;
}

}  // namespace

class ColorWindowTest : public QObject {
  Q_OBJECT

 private:
  // One temporary application folder with its kv.ini per test.
  struct Fixture {
    QTemporaryDir dir;
    kvui::AppContext context{kv::AppFolders{kvui::ToPath(dir.path()), kvui::ToPath(dir.filePath("kv.ini"))}};
    kvui::ScriptedFileDialogs dialogs;
    kvui::MessageRecorder messages;
    kv::ColourTable table;

    Fixture() { context.setFileDialogs(&dialogs); }
    kv::ColourIndices saved() const { return kv::ReadColorSettings(context.ini()); }
    QString path(const QString& name) const { return dir.filePath(name); }
  };

  // What a click on a check box does: the view sets the toggled state.
  static void clickBox(ColorWindow& w, int column, int row) {
    const QModelIndex index = w.grid()->model()->index(row, column);
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    w.grid()->model()->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
  }

  static QList<int> checkedRows(const ColorWindow& w, int column) {
    QList<int> rows;
    for (int r = 0; r < w.grid()->rowCount(); ++r) {
      if (w.grid()->item(r, column)->checkState() == Qt::Checked) rows << r;
    }
    return rows;
  }

 private slots:
  void createdWithTheDefaultTableAndTheSavedIndices() {
    Fixture f;
    kv::IniFile ini = f.context.ini();
    kv::SaveColorSettings(ini, {1, 2, 3});
    kv::ColourEntries junk{};
    f.table.setAll(junk);  // whatever the table held, the window starts from the default

    ColorWindow w(f.context, f.table);
    QCOMPARE(w.windowTitle(), QStringLiteral("Color"));
    QCOMPARE(f.table.entries(), kv::DefaultColours());
    QTableWidget* g = w.grid();
    QCOMPARE(g->rowCount(), 256);
    QCOMPARE(g->columnCount(), 7);
    const QStringList headers = {"Num", "R G B", "Color", "Trans", "Foreg", "Backg", "Alpha"};
    const int widths[] = {35, 65, 65, 45, 45, 45, 50};
    for (int c = 0; c < 7; ++c) {
      QCOMPARE(g->horizontalHeaderItem(c)->text(), headers[c]);
      QCOMPARE(g->columnWidth(c), widths[c]);
    }
    QCOMPARE(g->item(0, 0)->text(), QStringLiteral("0"));
    QCOMPARE(g->item(0, 1)->text(), QStringLiteral("#050403"));
    QCOMPARE(g->item(255, 0)->text(), QStringLiteral("255"));
    QCOMPARE(g->item(255, 1)->text(), QStringLiteral("#F26622"));
    QCOMPARE(g->item(1, 2)->background().color(), QColor(0xFD, 0x00, 0x26));
    QCOMPARE(g->item(0, 2)->text(), QString());
    QCOMPARE(g->item(7, 6)->text(), QStringLiteral("0"));
    QCOMPARE(checkedRows(w, ColorWindow::kTrans), QList<int>{1});
    QCOMPARE(checkedRows(w, ColorWindow::kForeg), QList<int>{2});
    QCOMPARE(checkedRows(w, ColorWindow::kBackg), QList<int>{3});
    QCOMPARE(w.sampleColour(ColorWindow::kTransparent), QColor(0xFD, 0x00, 0x26));
    QCOMPARE(w.sampleColour(ColorWindow::kBackground), QColor(0xBF, 0xBF, 0x00));

    for (int c = 0; c < 7; ++c) {
      const Qt::ItemFlags flags = g->item(5, c)->flags();
      QCOMPARE(bool(flags & Qt::ItemIsEditable), c == ColorWindow::kAlpha);
      QCOMPARE(bool(flags & Qt::ItemIsUserCheckable), c >= ColorWindow::kTrans && c <= ColorWindow::kBackg);
      QCOMPARE(g->item(5, c)->textAlignment(), int(Qt::AlignCenter));
    }
  }

  // The grid shows more rows as the window grows; cells copy as
  // tab-separated text; Escape closes the window.
  void resizesCopiesAndClosesOnEscape() {
    Fixture f;
    ColorWindow w(f.context, f.table);
    w.show();
    QVERIFY(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    QCOMPARE(w.grid()->height(), 420);
    const int width = w.grid()->width();
    w.resize(w.width() + 100, w.height() + 200);
    QTRY_COMPARE(w.grid()->height(), 620);
    QCOMPARE(w.grid()->width(), width);

    w.grid()->setFocus();
    w.grid()->setRangeSelected(QTableWidgetSelectionRange(0, ColorWindow::kNum, 1, ColorWindow::kRgb), true);
    QTest::keyClick(w.grid(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("0\t#050403\n1\t#FD0026"));

    QTest::keyClick(w.grid(), Qt::Key_Escape);
    QVERIFY(!w.isVisible());
  }

  void checkBoxRules_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<kv::ColourIndices>("expected");
    // From 13, 16, 15.
    QTest::newRow("another row moves the index") << int(ColorWindow::kTrans) << 200 << kv::ColourIndices{200, 16, 15};
    QTest::newRow("the set box stays set") << int(ColorWindow::kForeg) << 16 << kv::ColourIndices{13, 16, 15};
    QTest::newRow("first row") << int(ColorWindow::kBackg) << 0 << kv::ColourIndices{13, 16, 0};
  }
  void checkBoxRules() {
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(kv::ColourIndices, expected);
    Fixture f;
    ColorWindow w(f.context, f.table);
    QVERIFY(!QFile::exists(f.path("kv.ini")));

    clickBox(w, column, row);
    QCOMPARE(checkedRows(w, column), QList<int>{row});
    QCOMPARE(f.table.indices(), expected);
    QVERIFY2(QFile::exists(f.path("kv.ini")), "every click saves, also on a box that was already set");
    QCOMPARE(f.saved(), expected);
    QCOMPARE(w.sampleColour(ColorWindow::Sample(column - ColorWindow::kTrans)),
             ColorWindow::ScreenColour(f.table.entry(row)));
  }

  // The same through the mouse: a click anywhere in the cell toggles it.
  void mouseClickOnABox() {
    Fixture f;
    ColorWindow w(f.context, f.table);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTableWidgetItem* item = w.grid()->item(4, ColorWindow::kForeg);
    w.grid()->scrollToItem(item);
    QTest::mouseClick(w.grid()->viewport(), Qt::LeftButton, {}, w.grid()->visualItemRect(item).center());
    QCOMPARE(f.saved().foreground, 4);
    QTest::mouseClick(w.grid()->viewport(), Qt::LeftButton, {}, w.grid()->visualItemRect(item).center());
    QCOMPARE(checkedRows(w, ColorWindow::kForeg), QList<int>{4});
    w.close();
  }

  void resetThenCloseKeepsTheDefaults() {
    Fixture f;
    WriteBytes(f.path("ramp.pal"), CountingPalette());
    ColorWindow w(f.context, f.table);
    clickBox(w, ColorWindow::kTrans, 1);
    clickBox(w, ColorWindow::kForeg, 2);
    clickBox(w, ColorWindow::kBackg, 3);
    f.dialogs.push(f.path("ramp.pal"));
    w.importPalette();
    QCOMPARE(f.table.entry(15), 15u);

    w.button("Reset")->click();
    QCOMPARE(f.table.entries(), kv::DefaultColours());
    QCOMPARE(w.grid()->item(15, 1)->text(), QStringLiteral("#FFFFFF"));
    QCOMPARE(f.saved(), (kv::ColourIndices{13, 16, 15}));
    QCOMPARE(checkedRows(w, ColorWindow::kTrans), QList<int>{13});
    QCOMPARE(w.sampleColour(ColorWindow::kTransparent), QColor(0xFF, 0x00, 0xFF));

    w.show();
    QFile::remove(f.path("kv.ini"));
    w.close();  // the close box
    QCOMPARE(f.saved(), (kv::ColourIndices{13, 16, 15}));
    QVERIFY2(QFile::exists(f.path("kv.ini")), "closing saves the indices");
  }

  void okSavesAndCloses() {
    Fixture f;
    ColorWindow w(f.context, f.table);
    clickBox(w, ColorWindow::kBackg, 9);
    QFile::remove(f.path("kv.ini"));
    w.show();
    w.button("Ok")->click();
    QVERIFY(!w.isVisible());
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(f.saved(), (kv::ColourIndices{13, 16, 9}));
  }

  void importAndExportThroughTheDialogs() {
    Fixture f;
    QByteArray text = CountingPalette();
    text.replace(0, 6, "1ff00ff");  // an entry above 0xFFFFFF
    WriteBytes(f.path("in.pal"), text);
    ColorWindow w(f.context, f.table);

    f.dialogs.push(f.path("in.pal"));
    w.button("Import")->click();
    const kvui::FileDialogRequest open = f.dialogs.lastRequest();
    QCOMPARE(open.kind, kvui::FileDialogRequest::Kind::Open);
    QCOMPARE(open.folder, f.context.appDir());
    QCOMPARE(open.filter, QStringLiteral("*.pal (*.pal)"));
    QVERIFY(f.messages.messages().isEmpty());
    QCOMPARE(w.grid()->item(0, 1)->text(), QStringLiteral("#1FF00FF"));
    QCOMPARE(w.grid()->item(10, 1)->text(), QStringLiteral("#00000A"));
    QCOMPARE(w.grid()->item(13, 2)->background().color(), QColor(0, 0, 13));
    QCOMPARE(w.sampleColour(ColorWindow::kTransparent), QColor(0, 0, 13));

    f.dialogs.push(f.path("out"));  // no extension typed
    w.button("Export")->click();
    const kvui::FileDialogRequest save = f.dialogs.lastRequest();
    QCOMPARE(save.kind, kvui::FileDialogRequest::Kind::Save);
    QCOMPARE(save.folder, f.path("std"));
    QCOMPARE(save.filter, QStringLiteral("*.pal (*.pal)"));
    QCOMPARE(ReadBytes(f.path("out.pal")), text.toUpper());
  }

  void refusedImportKeepsTheTableAndNamesTheLine() {
    Fixture f;
    QByteArray text = CountingPalette();
    text.replace(16 * 8, 6, "12G456");
    WriteBytes(f.path("bad.pal"), text);
    ColorWindow w(f.context, f.table);
    f.dialogs.push(f.path("bad.pal"));
    w.importPalette();
    QCOMPARE(f.messages.messages().size(), 1);
    const kvui::RecordedMessage m = f.messages.messages().front();
    QCOMPARE(m.icon, kvui::MessageIcon::Warning);
    QCOMPARE(m.text, QString::fromLatin1(kv::kPaletteError));
    QVERIFY2(m.detail.contains("line 17: \"12G456\""), qPrintable(m.detail));
    QCOMPARE(f.table.entries(), kv::DefaultColours());
    QCOMPARE(w.grid()->item(16, 1)->text(), QStringLiteral("#000000"));
  }

  void cancelledDialogsDoNothing() {
    Fixture f;
    ColorWindow w(f.context, f.table);
    w.importPalette();
    w.exportPalette();
    QCOMPARE(f.dialogs.requests().size(), 2);
    QVERIFY(f.messages.messages().isEmpty());
    QCOMPARE(f.table.entries(), kv::DefaultColours());
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
  }

  void uploadWritesIntoTheApplicationFolder() {
    Fixture f;
    QTemporaryDir elsewhere;
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());
    ColorWindow w(f.context, f.table);
    w.button("Upload")->click();
    QDir::setCurrent(oldCwd);

    QCOMPARE(f.messages.lastText(), QStringLiteral("Files unpacked !"));
    QCOMPARE(f.messages.messages().front().icon, kvui::MessageIcon::Information);
    for (const auto& p : kv::CarriedPalettes()) {
      QVERIFY(QFile::exists(f.path("pal/" + QString::fromLatin1(p.fileName.data(), int(p.fileName.size())))));
    }
    QCOMPARE(ReadBytes(f.path("pal/std.pal")), QByteArray::fromStdString(kv::PaletteText(kv::DefaultColours())));
    QVERIFY(!QDir(elsewhere.path()).exists("pal"));
  }

  void uploadFailureIsAWarningNotASuccess() {
    Fixture f;
    WriteBytes(f.path("pal"), "a file in the way");
    ColorWindow w(f.context, f.table);
    w.uploadPalettes();
    QCOMPARE(f.messages.messages().size(), 1);
    QCOMPARE(f.messages.messages().front().icon, kvui::MessageIcon::Warning);
  }
};


QTEST_MAIN(ColorWindowTest)
#include "color_window_test.moc"
