// The main window driven through its commands: images built in the test,
// file names fed through scripted dialogs, messages read from the recorder.
#include <QCheckBox>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QHeaderView>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/about_box.h"
#include "app/calculator_window.h"
#include "app/main_window.h"
#include "app/options_dialog.h"
#include "app/section_grid.h"
#include "app/verify_dialog.h"
#include "ui/ui_fixture.h"
#include "core/common/error.h"
#include "core/common/file_io.h"
#include "core/common/gzip.h"
#include "core/common/output_file.h"
#include "support/image_builder.h"
#include "ui/common/status_bar.h"
#include "ui/common/task_runner.h"
#include "ui/common/window_tools.h"

using kvtest::Bytes;
using kvtestui::AppFixture;
using kvtestui::ReadBytes;
using kvtestui::WriteBytes;
using kvui::MessageIcon;

// Lets Bytes serve as a QTest data column, as in fwInfoFillsGrid_data.
Q_DECLARE_METATYPE(Bytes)

namespace {

// A gzip member of `content` that stores `storedName`, as a camera's section holds it.
Bytes GzipOf(const QString& scratchDir, const std::string& storedName, const Bytes& content) {
  // Both scratch files sit in the given folder and are removed before returning, so repeated calls
  // do not collide.
  const QString plain = QDir(scratchDir).filePath(QStringLiteral("plain.tmp"));
  const QString packed = QDir(scratchDir).filePath(QStringLiteral("plain.tmp.gz"));
  WriteBytes(plain, content);
  {
    kv::InputFile in(kvui::ToPath(plain));
    kv::OutputFile out(kvui::ToPath(packed));
    // The callback writes each compressed chunk straight to `out` as it is produced.
    kv::GzipFile(in, storedName, 0x5A5A0102, 3, 9, kv::NoProgress(), [&](std::span<const uint8_t> c) { out.write(c); });
    out.commit();
  }
  const QByteArray bytes = ReadBytes(packed);
  QFile::remove(plain);
  QFile::remove(packed);
  return Bytes(bytes.begin(), bytes.end());
}

Bytes ToBytes(const QByteArray& a) { return Bytes(a.begin(), a.end()); }

}  // namespace

// init and cleanup give every test a fresh fixture and window, so recent lists, the ini and
// section files start empty.
class MainWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<AppFixture> app;
  std::unique_ptr<kvapp::MainWindow> window;

  QString sectionsDir() const { return app->appPath(QStringLiteral("Sections")); }

  // Runs a command and waits until its result has been delivered.
  void run(void (kvapp::MainWindow::*command)()) {
    (window.get()->*command)();
    kvtest::Require(window->runner()->waitForIdle(), "the command did not end");
  }

  // Writes the image into the work folder and returns its path for dialogs.push.
  QString image(const QString& name, const Bytes& bytes) {
    const QString path = QDir(app->workDir).filePath(name);
    WriteBytes(path, bytes);
    return path;
  }

  // Reads row 0 of columns 1 to sectionColumns: column 0 holds the field names, not a section.
  QStringList headings() const {
    QStringList out;
    for (int c = 1; c <= window->grid()->sectionColumns(); ++c) out << window->grid()->cellText(c, 0);
    return out;
  }

 private slots:
  void init() {
    app = std::make_unique<AppFixture>();
    window = std::make_unique<kvapp::MainWindow>(*app->context);
    window->setFadeOutDuration(0);
    window->show();
  }
  void cleanup() {
    window.reset();
    app.reset();
  }

  void startsWithMenusEmptyGridAndNoStatus() {
    QCOMPARE(window->windowTitle(), QString("KV") + QString::fromStdString(kv::GetVersionText()));
    QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
    // The captions as shown, each with a mnemonic (Alt+F opens "Firmware").
    QStringList captions;
    for (QAction* a : window->menuBar()->actions()) captions << a->text();
    // Captions keep their spacing and '&'; menu() is looked up by the caption with the '&'
    // removed, e.g. " Tools  ".
    QCOMPARE(captions, (QStringList{"  &Firmware ", " &Editor ", " &Tools  ", " &Settings ", " &Help"}));
    QStringList tools;
    for (QAction* a : window->menu(" Tools  ")->actions()) tools << a->text().remove('&');
    QCOMPARE(tools, (QStringList{"Decompress", "Compress", "Calc Crc32", "Search Palettes", "Light Meter", "Bitrate"}));
    // Windows that do not exist yet keep their items, disabled.
    for (const char* item : {"Rom.bin", "Strings.bin", "Fonts.bin", "Bitmaps.bin", "Search Palettes", "Light Meter",
                             "Bitrate", "Color"}) {
      QVERIFY2(window->menuAction(item) && window->menuAction(item)->isVisible(), item);
      QVERIFY2(!window->menuAction(item)->isEnabled(), item);
    }
    for (const char* item : {"Fw Info", "Extract", "Compile", "Verify", "Decompress", "Compress", "Calc Crc32", "Options", "About",
                             "KV Help"})
      QVERIFY2(window->menuAction(item)->isEnabled(), item);

    kvapp::SectionGrid* grid = window->grid();
    QCOMPARE(headings(), (QStringList{"Sec. 1", "Sec. 2", "Sec. 3", "Sec. 4", "Sec. 5", "Sec. 6"}));
    QCOMPARE(grid->cellText(0, 0), QString("Name / Sections"));
    QCOMPARE(grid->cellText(0, 11), QString("Compression"));
    QCOMPARE(grid->verticalHeader()->width(), 106);
    QCOMPARE(grid->columnWidth(0), 75);
    QCOMPARE(grid->horizontalHeader()->height(), 22);
    QCOMPARE(grid->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(window->statusText(), QString());
  }

  // The window opens wide enough for eight sections and grows as a whole.
  void resizesWithTheGridAndShowsEightSections() {
    QVERIFY(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    QCOMPARE(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    QCOMPARE(window->centralWidget()->height(), 388);
    std::map<size_t, Bytes> all;
    // Eight slots in a 16-entry table, each holding a section with 100 pattern bytes.
    for (size_t slot = 0; slot < 8; ++slot) all[slot] = kvtest::Section(kvtest::Pattern(100));
    app->dialogs.push(image("fw.bin", kvtest::Type7Image(16, all)));
    run(&kvapp::MainWindow::fwInfo);
    QCOMPARE(window->grid()->sectionColumns(), 8);
    // A horizontal scroll maximum of 0 means all eight columns fit in the initial width.
    QCOMPARE(window->grid()->horizontalScrollBar()->maximum(), 0);  // all eight in view

    const QSize before = window->grid()->size();
    window->resize(window->width() + 300, window->height() + 200);
    // QTRY because the resize reaches the grid through layout events; the grid is expected to grow
    // by exactly the window's change.
    QTRY_COMPARE(window->grid()->width(), before.width() + 300);
    QCOMPARE(window->grid()->height(), before.height() + 200);
  }

  void keyboardShortcutsAndExit() {
    QCOMPARE(window->menuAction("Fw Info")->shortcut(), QKeySequence(QKeySequence::Open));
    QCOMPARE(window->menuAction("KV Help")->shortcut(), QKeySequence(Qt::Key_F1));
    QCOMPARE(window->menuAction("Exit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QStringList firmware;
    for (QAction* a : window->menu("  Firmware ")->actions())
      if (!a->isSeparator() && a->isVisible()) firmware << a->text();
    QCOMPARE(firmware, (QStringList{"&Fw Info", "&Extract", "&Compile", "&Verify", "E&xit"}));

    window->activateWindow();
    // Key clicks go to the active window, so the test waits for activation before sending Alt+F,
    // Ctrl+O and Ctrl+Q.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(window->menu("  Firmware ")->isVisible());
    window->menu("  Firmware ")->close();
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    // No path was queued, so Fw Info only records one file request.
    QCOMPARE(app->dialogs.requests().size(), 1);  // Fw Info asked for a file
    QSignalSpy closed(window.get(), &kvapp::MainWindow::closed);
    // Ctrl+Q triggers Exit, which emits closed once.
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(closed.count(), 1);
  }

  // The caption names the image the grid shows; the Firmware menu lists the
  // last five, newest first, and runs Fw Info on the one chosen.
  void captionAndRecentImages() {
    const QString base = window->windowTitle();
    const Bytes s = kvtest::Section(kvtest::Pattern(50));
    QStringList paths;
    // Six images, fw1.bin to fw6.bin, each with one section in slot 0, opened in order.
    for (int i = 1; i <= 6; ++i) paths << image(QString("fw%1.bin").arg(i), kvtest::Type7Image(16, {{0, s}}));
    for (const QString& p : paths) {
      app->dialogs.push(p);
      run(&kvapp::MainWindow::fwInfo);
    }
    QCOMPARE(window->windowTitle(), base + " - fw6.bin");
    QCOMPARE(window->shownImage(), QFileInfo(paths[5]).absoluteFilePath());

    // Emitting aboutToShow rebuilds the recent items, as the menu does before it opens.
    emit window->menu("  Firmware ")->aboutToShow();
    const QList<QAction*> recent = window->recentImageActions();
    // Six opened and five kept: fw6.bin first and fw2.bin last, with fw1.bin dropped.
    QCOMPARE(recent.size(), 5);
    QVERIFY(recent[0]->text().startsWith("&1 ") && recent[0]->text().endsWith("fw6.bin"));
    QVERIFY(recent[4]->text().endsWith("fw2.bin"));
    QVERIFY(ReadBytes(app->iniPath()).contains("[RECENT]"));

    // The last recent item is fw2.bin; opening it makes it the caption and moves it to the front
    // of the list.
    recent[4]->trigger();
    QVERIFY(window->runner()->waitForIdle());
    QCOMPARE(window->windowTitle(), base + " - fw2.bin");
    // All six requests came from the loop; a recent image is opened with no dialog.
    QCOMPARE(app->dialogs.requests().size(), 6);  // no dialog for a recent image
    emit window->menu("  Firmware ")->aboutToShow();
    QVERIFY(window->recentImageActions()[0]->text().endsWith("fw2.bin"));

    // Extract's dialog starts at the image shown, pre-selected.
    run(&kvapp::MainWindow::extract);
    QCOMPARE(app->dialogs.lastRequest().folder, QFileInfo(paths[1]).absoluteFilePath());
  }

  // An image file dropped onto the window is shown as Fw Info shows it.
  void droppedImageRunsFwInfo() {
    const Bytes s = kvtest::Section(kvtest::Pattern(50));
    const QString path = image("dropped.bin", kvtest::Type7Image(16, {{0, s}, {3, s}}));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // A drag carrying one local file is accepted, and the drop runs Fw Info on it with no dialog.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    QVERIFY(window->runner()->waitForIdle());
    // Slots 0 and 3 are expected to appear as Bst and Pri.
    QCOMPARE(headings(), (QStringList{"Bst", "Pri"}));
    QCOMPARE(window->statusText(), QString("Found 2 sections"));
    QCOMPARE(app->dialogs.requests().size(), 0);

    // Two files, or a folder, are not taken.
    QMimeData two;
    // Two URLs, even of the same file, are refused; so is a single folder.
    two.setUrls({QUrl::fromLocalFile(path), QUrl::fromLocalFile(path)});
    QDragEnterEvent enterTwo(QPoint(10, 10), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enterTwo);
    QVERIFY(!enterTwo.isAccepted());
    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(app->workDir)});
    QDragEnterEvent enterFolder(QPoint(10, 10), Qt::CopyAction, &folder, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enterFolder);
    QVERIFY(!enterFolder.isAccepted());
  }

  // Cells are selected and copied as tab-separated text; a CRC-32 that does
  // not match its payload is shown in red.
  void gridCellsCopyAndWrongCrcInRed() {
    const Bytes good = kvtest::Section(kvtest::Pattern(64));
    Bytes damaged = good;
    // Flipping one byte of the second section leaves its stored CRC-32 unmatched, so row 9 of
    // column 2 reads "Wrong !".
    damaged[300] ^= 0xFF;
    app->dialogs.push(image("fw.bin", kvtest::Type7Image(16, {{0, good}, {1, damaged}})));
    run(&kvapp::MainWindow::fwInfo);
    kvapp::SectionGrid* grid = window->grid();
    QCOMPARE(grid->item(9, 1)->text(), QString("Wrong !"));
    QCOMPARE(grid->item(9, 1)->foreground().color(), QColor(Qt::red));
    QVERIFY(grid->item(9, 0)->foreground().color() != QColor(Qt::red));

    grid->setFocus();
    // Rows 8 and 9 across columns 0 and 1: the copied text joins cells with tabs and rows with
    // newlines.
    grid->setRangeSelected(QTableWidgetSelectionRange(8, 0, 9, 1), true);  // Magic Constant, Verify Crc32
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("0x00000000\t0x00000000\nOk !\tWrong !"));

    // Another image shows its own verdict in the usual colour.
    app->dialogs.push(image("good.bin", kvtest::Type7Image(16, {{0, good}, {1, good}})));
    run(&kvapp::MainWindow::fwInfo);
    // The same grid object is reused for the next image, and its red colour must not carry over.
    QVERIFY(grid->item(9, 1)->foreground().color() != QColor(Qt::red));
  }

  void fadesIn() {
    // Opacity is 0 right after show and must reach 1.0 within 3 s.
    QCOMPARE(window->windowOpacity(), 0.0);
    QTRY_COMPARE_WITH_TIMEOUT(window->windowOpacity(), 1.0, 3000);
  }

  void fwInfoFillsGrid_data() {
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<QStringList>("names");
    const Bytes s = kvtest::Section(kvtest::Pattern(300));
    std::map<size_t, Bytes> all;
    for (size_t slot = 0; slot < 8; ++slot) all[slot] = s;
    // A 16-entry table with all eight slots filled gives eight columns named from Bst to X-8.
    QTest::newRow("short table, eight slots")
        << kvtest::Type7Image(16, all) << QStringList{"Bst", "Bld", "Hal", "Pri", "X-5", "Rom", "Dsp", "X-8"};
    // A 64-entry table with slots 0, 2, 5 and 9 filled gives four columns; empty slots get none.
    QTest::newRow("long table, slots 0 2 5 9")
        << kvtest::Type7Image(64, {{0, s}, {2, s}, {5, s}, {9, s}}) << QStringList{"Bst", "Bld", "Pri", "Rom"};
    const Bytes big = kvtest::Section(kvtest::Pattern(2100));
    // A Type12 image with a 2100-byte and a 300-byte section gives the headings Sec1 and Rom1.
    QTest::newRow("size table, slots 0 1") << kvtest::Type12Image({{0, big}, {1, s}}) << QStringList{"Sec1", "Rom1"};
  }
  void fwInfoFillsGrid() {
    QFETCH(Bytes, bytes);
    QFETCH(QStringList, names);
    app->dialogs.push(image("fw.bin", bytes));
    run(&kvapp::MainWindow::fwInfo);
    QCOMPARE(app->messages.texts(), QStringList());
    QCOMPARE(headings(), names);
    QCOMPARE(window->statusText(), QString("Found %1 sections").arg(names.size()));
    // Checked for the first section: row 10 is the CRC verdict, row 11 the compression, row 5 the
    // date, and row 1 a hex offset.
    QCOMPARE(window->grid()->cellText(1, 10), QString("Ok !"));
    QCOMPARE(window->grid()->cellText(1, 11), QString("no"));
    QCOMPARE(window->grid()->cellText(1, 5), QString("31.12.2015"));
    QVERIFY(window->grid()->cellText(1, 1).startsWith("0x"));
    QCOMPARE(window->grid()->item(0, 0)->textAlignment(), int(Qt::AlignCenter));
  }

  void fwInfoShowsCrcAndCompressionOfEachSection() {
    const Bytes good = kvtest::Section(kvtest::Pattern(64));
    Bytes damaged = good;
    damaged[256 + 10] ^= 0xFF;  // one payload byte changed after the CRC was taken
    const Bytes gz = kvtest::Section(GzipOf(app->workDir, "dsp_fw.bin", kvtest::Pattern(500)));
    app->dialogs.push(image("fw.bin", kvtest::Type7Image(16, {{0, good}, {1, damaged}, {2, gz}})));
    run(&kvapp::MainWindow::fwInfo);
    QCOMPARE(window->grid()->cellText(1, 10), QString("Ok !"));
    QCOMPARE(window->grid()->cellText(2, 10), QString("Wrong !"));
    QCOMPARE(window->grid()->cellText(3, 11), QString("gzip"));
    // The first section starts at 0x64, i.e. 100, right after the header that Extract later writes
    // as a 100-byte Hdr.bin.
    QCOMPARE(window->grid()->cellText(1, 1), QString("0x00000064"));  // right after the 100 header bytes
  }

  // A refusal shows its message; only a damaged image clears the count, and
  // with it the grid and the image's name in the caption.
  void fwInfoRefusals_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("after");
    const QStringList kept{"Bst", "Pri"};
    // Kind 0: 4096 bytes of 0x55, an unknown format; the grid and caption from good.bin are kept.
    QTest::newRow("not an image") << 0 << "File format is not supported !" << "Found 2 sections" << kept;
    // Kind 1: a valid image cut to 2048 bytes; only this case clears the grid back to six blank
    // headings and "Found 0 sections".
    QTest::newRow("2048 bytes") << 1 << "File firmware ERROR !" << "Found 0 sections"
                                << QStringList{"Sec. 1", "Sec. 2", "Sec. 3", "Sec. 4", "Sec. 5", "Sec. 6"};
    // Kinds 2 and 3, a missing file and a FIFO, both give kv::kFileError, with a detail naming the
    // cause.
    QTest::newRow("missing file") << 2 << QString(kv::kFileError) << "Found 2 sections" << kept;
    QTest::newRow("FIFO") << 3 << QString(kv::kFileError) << "Found 2 sections" << kept;
  }
  void fwInfoRefusals() {
    QFETCH(int, kind);
    QFETCH(QString, message);
    QFETCH(QString, status);
    QFETCH(QStringList, after);
    const Bytes s = kvtest::Section(kvtest::Pattern(10));
    app->dialogs.push(image("good.bin", kvtest::Type7Image(16, {{0, s}, {3, s}})));
    run(&kvapp::MainWindow::fwInfo);
    QCOMPARE(app->messages.texts(), QStringList());
    QCOMPARE(headings(), (QStringList{"Bst", "Pri"}));

    Bytes bad;
    if (kind == 0) bad = Bytes(4096, 0x55);
    if (kind == 1) {
      bad = kvtest::Type7Image(16, {{0, kvtest::Section(kvtest::Pattern(10))}});
      bad.resize(2048);
    }
    QString path = kind == 2 ? QDir(app->workDir).filePath("gone.bin") : image("bad.bin", bad);
    if (kind == 3) {
      path = QDir(app->workDir).filePath("fifo.bin");
      // mkfifo makes a named pipe; opening it for reading blocks until a writer appears, which the
      // command must not wait for.
      QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    }
    app->dialogs.push(path);
    window->fwInfo();
    // If the command is still busy after 10 s, a non-blocking writer releases the blocked reader
    // so the runner can finish before the test fails.
    if (!window->runner()->waitForIdle(10000)) {
      // Opening a FIFO for reading waits for a writer: be one, so the window can close.
      const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
      window->runner()->waitForIdle();
      ::close(writer);
      QFAIL("the command blocked on the file");
    }
    QCOMPARE(app->messages.texts(), QStringList{message});
    QCOMPARE(app->messages.messages()[0].icon, MessageIcon::Warning);
    if (kind == 2) QVERIFY(app->messages.messages()[0].detail.contains("gone.bin"));
    if (kind == 3) QVERIFY(app->messages.messages()[0].detail.contains("is a FIFO, not a regular file"));
    QCOMPARE(window->statusText(), status);
    QCOMPARE(headings(), after);
    // The caption keeps " - good.bin" in every case except the damaged image.
    QCOMPARE(window->windowTitle().endsWith(" - good.bin"), kind != 1);
    if (kind == 1) QCOMPARE(window->grid()->cellText(1, 1), QString());
  }

  void cancelledDialogDoesNothing() {
    window->setStatusText("before");
    // With no path queued, each of the four commands makes one request and is expected to leave
    // the messages and the status text untouched.
    for (auto command : {&kvapp::MainWindow::fwInfo, &kvapp::MainWindow::extract, &kvapp::MainWindow::decompress,
                         &kvapp::MainWindow::compress})
      run(command);
    QCOMPARE(app->dialogs.requests().size(), 4);
    QCOMPARE(app->messages.texts(), QStringList());
    QCOMPARE(window->statusText(), QString("before"));
  }

  void extractWritesSectionsAndCompileRebuildsImage() {
    const Bytes bst = kvtest::Section(kvtest::Pattern(4000));
    const Bytes rom = kvtest::Section(kvtest::Pattern(300, 7));
    const Bytes fw = kvtest::Type7Image(16, {{0, bst}, {5, rom}});
    // A sections folder whose parents do not exist yet.
    kv::PathSettings paths = window->options()->paths();
    paths.sections = QDir(app->root.path()).filePath("deep/er/Sections/").toStdString();
    window->options()->setPaths(paths);

    app->dialogs.push(image("fw.bin", fw));
    run(&kvapp::MainWindow::extract);
    QCOMPARE(app->messages.texts(), QStringList{"Firmware unpacked !"});
    QCOMPARE(app->messages.messages()[0].icon, MessageIcon::Information);
    QCOMPARE(window->statusText(), QString("Extracted 2 sections"));
    QCOMPARE(headings(), (QStringList{"Bst", "Rom"}));
    // The progress bar is back at 0 once the command has finished.
    QCOMPARE(window->statusPanel()->progressBar()->value(), 0);
    const QDir sections(QString::fromStdString(paths.sections));
    QCOMPARE(ToBytes(ReadBytes(sections.filePath("Bst.bin"))), bst);
    QCOMPARE(ToBytes(ReadBytes(sections.filePath("Rom.bin"))), rom);
    // Besides each section file, Extract writes the 100-byte header as Hdr.bin.
    QCOMPARE(ReadBytes(sections.filePath("Hdr.bin")).size(), 100);

    app->messages.clear();
    run(&kvapp::MainWindow::compile);
    QCOMPARE(app->messages.texts(), QStringList{"Firmware compiled !"});
    QCOMPARE(window->statusText(), QString("Firmware file created : FW.mod"));
    // The same layout compiles back to the same bytes.
    QCOMPARE(ToBytes(ReadBytes(app->appPath("FW.mod"))), fw);
  }

  void extractWithApplyDecompressUnpacksGzipSections() {
    const Bytes content = kvtest::Pattern(5000, 3);
    const Bytes dsp = kvtest::Section(GzipOf(app->workDir, "dsp_fw.bin", content));
    // With the decompress box ticked, a gzip section is also written out unpacked, under the name
    // stored in it.
    window->options()->decompressBox()->setChecked(true);
    app->dialogs.push(image("fw.bin", kvtest::Type7Image(16, {{0, kvtest::Section(kvtest::Pattern(10))}, {6, dsp}})));
    run(&kvapp::MainWindow::extract);
    QCOMPARE(app->messages.texts(), QStringList{"Firmware unpacked !"});
    QCOMPARE(ToBytes(ReadBytes(QDir(sectionsDir()).filePath("dsp_fw.bin"))), content);
  }

  // Section files another image left behind are compiled in only when the
  // user answers Yes to the question that names them.
  void compileAsksBeforeTakingUnlistedSectionFiles_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("No") << false;
    QTest::newRow("Yes") << true;
  }
  void compileAsksBeforeTakingUnlistedSectionFiles() {
    QFETCH(bool, yes);
    const Bytes s = kvtest::Section(kvtest::Pattern(500));
    // other.bin fills slots 0, 1 and 6; extracting fw.bin, with slot 0 only, over it leaves
    // Bld.bin and Dsp.bin in the folder, unlisted in its Hdr.bin.
    const Bytes all = kvtest::Type7Image(16, {{0, s}, {1, s}, {6, s}});
    app->dialogs.push(image("other.bin", all));
    run(&kvapp::MainWindow::extract);
    app->dialogs.push(image("fw.bin", kvtest::Type7Image(16, {{0, s}})));
    run(&kvapp::MainWindow::extract);
    app->messages.clear();
    window->setStatusText("before");

    // The answer is queued before Compile, which asks its question while it runs.
    app->messages.answer(yes);
    run(&kvapp::MainWindow::compile);
    // value(0) gives a default message if none was recorded, so a missing question fails the
    // comparison instead of crashing.
    const auto& question = app->messages.messages().value(0);
    QCOMPARE(question.icon, MessageIcon::Question);
    QCOMPARE(question.text, QString("Section files not listed in Hdr.bin !"));
    QVERIFY2(question.detail.contains("Bld.bin, Dsp.bin"), qPrintable(question.detail));
    if (yes) {
      QCOMPARE(app->messages.texts().mid(1), QStringList{"Firmware compiled !"});
      // With Yes, all three sections are compiled, and the result equals other.bin byte for byte.
      QCOMPARE(ToBytes(ReadBytes(app->appPath("FW.mod"))), all);
      QCOMPARE(window->statusText(), QString("Firmware file created : FW.mod"));
    } else {
      QCOMPARE(app->messages.messages().size(), 1);
      QVERIFY(!QFile::exists(app->appPath("FW.mod")));
      QCOMPARE(window->statusText(), QString("Section files not listed in Hdr.bin !"));
    }
  }


  // A failed Compile or Extract says so in the status bar too.
  void compileAndExtractFailuresShowInStatus() {
    // Compile in a fresh fixture is expected to fail with "Specified path was not found !", shown
    // both as a message and in the status bar.
    run(&kvapp::MainWindow::compile);
    QCOMPARE(app->messages.texts(), QStringList{"Specified path was not found !"});
    QCOMPARE(window->statusText(), QString("Specified path was not found !"));
    QVERIFY(!QFile::exists(app->appPath("FW.mod")));

    // A sections folder that cannot be made: a file stands in its way.
    WriteBytes(app->appPath("blocker"), Bytes{1});
    kv::PathSettings paths = window->options()->paths();
    paths.sections = app->appPath("blocker/Sections/").toStdString();
    window->options()->setPaths(paths);
    app->messages.clear();
    app->dialogs.push(image("fw.bin", kvtest::Type7Image(16, {{0, kvtest::Section(kvtest::Pattern(10))}})));
    run(&kvapp::MainWindow::extract);
    QCOMPARE(app->messages.texts().size(), 1);
    QCOMPARE(window->statusText(), app->messages.texts()[0]);
    QCOMPARE(headings(), QStringList{"Bst"});  // the image was read before the folder failed
  }

  // Verify asks for the image (FW.mod first), asks whether to compare it with
  // the original, runs on the worker and shows the report in its window.
  void verifyShowsTheReport() {
    const Bytes boot = kvtest::Section(kvtest::Pattern(3000));
    const Bytes original = kvtest::Type7Image(16, {{0, boot}, {3, kvtest::Section(kvtest::Pattern(9000))}});
    // A 9100-byte section with one bit flipped replaces the 9000-byte slot-3 section of the
    // original: a CRC problem on its own, plus "grown" when the original is compared.
    Bytes edited = kvtest::Section(kvtest::Pattern(9100));
    edited[300] ^= 1;
    const QString orig = image("orig.bin", original);
    WriteBytes(app->appPath("FW.mod"), kvtest::Type7Image(16, {{0, boot}, {3, edited}}));

    // No answer is queued, so the comparison question is recorded and no second file is asked for;
    // the report shows only the CRC problem.
    app->dialogs.push(app->appPath("FW.mod"));
    run(&kvapp::MainWindow::verify);
    QCOMPARE(app->dialogs.lastRequest().folder, app->appPath("FW.mod"));
    QCOMPARE(app->messages.texts(), QStringList{"Compare with the original image ?"});
    kvapp::VerifyDialog* report = window->verifyDialog();
    QVERIFY(report->isVisible());
    QCOMPARE(report->statusLabel()->text(), QString("1 problems found"));
    QCOMPARE(window->statusText(), QString("1 problems found"));
    QCOMPARE(report->grid()->rowCount(), 1);
    QCOMPARE(report->grid()->item(0, 0)->text(), QString("Pri"));
    QCOMPARE(report->grid()->item(0, 1)->text(), QString("crc"));
    QVERIFY(report->grid()->item(0, 2)->text().startsWith("stored 0x"));
    report->copyButton()->click();
    QCOMPARE(QApplication::clipboard()->text(), report->reportText());
    QVERIFY(report->reportText().startsWith("Pri: crc: stored 0x"));
    QVERIFY(report->reportText().endsWith("\n1 problems found\n"));
    report->close();

    app->messages.clear();
    // Yes, then two queued paths: FW.mod to verify and orig.bin to compare with.
    app->messages.answer(true);
    app->dialogs.push(app->appPath("FW.mod"));
    app->dialogs.push(orig);
    run(&kvapp::MainWindow::verify);
    QCOMPARE(report->statusLabel()->text(), QString("2 problems found"));
    QCOMPARE(report->grid()->item(1, 1)->text(), QString("grown"));

    app->messages.clear();
    app->dialogs.push(orig);
    run(&kvapp::MainWindow::verify);
    // The original on its own, with no answer queued, has no problems and reports its 2 sections.
    QCOMPARE(report->statusLabel()->text(), QString("Image verified: 2 sections"));
    QCOMPARE(report->grid()->rowCount(), 0);

    app->messages.clear();
    app->dialogs.push(image("junk.bin", Bytes(4096, 0x55)));
    run(&kvapp::MainWindow::verify);
    // The comparison question comes before the image is read, so junk.bin is refused only after
    // it.
    QCOMPARE(app->messages.texts(), (QStringList{"Compare with the original image ?", "File format is not supported !"}));
  }

  void decompressAndCompressRoundTrip() {
    const Bytes content = kvtest::Pattern(3000, 9);
    kvtest::HeaderFields fields;
    // This Version is recorded in the section header and must survive the round trip, at offset 4
    // of Dsp.mod.
    fields.version = 0x00020003;
    const Bytes dsp = kvtest::Section(GzipOf(app->workDir, "dsp_fw.bin", content), fields);
    const QString dspPath = QDir(sectionsDir()).filePath("Dsp.bin");
    WriteBytes(dspPath, dsp);

    app->dialogs.push(dspPath);
    run(&kvapp::MainWindow::decompress);
    const kvui::FileDialogRequest asked = app->dialogs.lastRequest();
    QCOMPARE(asked.filter, QString("Section files (*.bin)"));
    // Decompress asks in the sections folder, filtered to .bin files.
    QCOMPARE(QDir(asked.folder).absolutePath(), QDir(sectionsDir()).absolutePath());
    QCOMPARE(app->messages.texts(), QStringList{"Section unpacked !"});
    QCOMPARE(window->statusText(), QString("File \"dsp_fw.bin\" unpacked"));
    const QString unpacked = QDir(sectionsDir()).filePath("dsp_fw.bin");
    QCOMPARE(ToBytes(ReadBytes(unpacked)), content);

    // Filter and folder stay for every later command of the shared dialog.
    app->messages.clear();
    app->dialogs.push(unpacked);
    run(&kvapp::MainWindow::compress);
    QCOMPARE(app->dialogs.lastRequest().filter, QString("Section files (*.bin)"));
    QCOMPARE(app->dialogs.lastRequest().folder, asked.folder);
    QCOMPARE(app->messages.texts(), QStringList{"File is packed !"});
    QCOMPARE(window->statusText(), QString("File \"dsp_fw.bin\" compressed"));
    const QByteArray mod = ReadBytes(QDir(sectionsDir()).filePath("Dsp.mod"));
    // Dsp.mod must hold more than the 256 bytes checked as its minimum.
    QVERIFY(mod.size() > 256);
    QCOMPARE(kvtest::U32At(ToBytes(mod), 4), 0x00020003u);  // the recorded Version

    // No path is queued; the call only shows that Fw Info, too, keeps the shared filter.
    run(&kvapp::MainWindow::fwInfo);
    QCOMPARE(app->dialogs.lastRequest().filter, QString("Section files (*.bin)"));
  }

  void decompressRefusesPlainSection() {
    const QString path = QDir(sectionsDir()).filePath("Pri.bin");
    WriteBytes(path, kvtest::Section(kvtest::Pattern(100)));
    app->dialogs.push(path);
    run(&kvapp::MainWindow::decompress);
    QCOMPARE(app->messages.texts(), QStringList{"File firmware ERROR !"});
    QCOMPARE(window->statusText(), QString());
  }

  // While a command runs, the menus are off and no second command starts.
  void busyWindowStartsNoSecondCommand() {
    std::atomic<bool> release{false};
    // Occupies the runner until release is set, so the commands below find it busy.
    QVERIFY(window->runner()->run([&](kv::Progress&) { while (!release) std::this_thread::yield(); }, [] {}));
    QVERIFY(!window->menuBar()->isEnabled());
    window->fwInfo();
    window->compile();
    // A busy window asks for no file, so neither command started.
    QCOMPARE(app->dialogs.requests().size(), 0);
    release = true;
    QVERIFY(window->runner()->waitForIdle());
    QVERIFY(window->menuBar()->isEnabled());
    QCOMPARE(app->messages.texts(), QStringList());
  }

  // Closing the program in the middle of a command cancels it: the window
  // goes at once, runs no event loop on the way and delivers nothing.
  void destroyingTheWindowCancelsTheRunningCommand() {
    std::atomic<bool> sawCancel{false};
    bool delivered = false;
    QVERIFY(window->runner()->run(
        [&](kv::Progress& p) {
          while (!p.isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          sawCancel = true;
          p.throwIfCancelled();
        },
        [&] { delivered = true; }, [&](const kv::Error&) { delivered = true; }));
    bool eventRan = false;
    // Posted with zero delay, this runs only if something processes events.
    QTimer::singleShot(0, [&] { eventRan = true; });
    // Destroying the window must cancel and wait for the worker at once: sawCancel is already true
    // when reset() returns.
    window.reset();
    QVERIFY(sawCancel);
    QVERIFY2(!eventRan, "the destructor ran the event loop");
    // Anything queued for delivery would run now; nothing must.
    QCoreApplication::processEvents();
    QVERIFY(!delivered);
    QCOMPARE(app->messages.texts(), QStringList());
  }

  // An editor's item checks the editor's precondition, then opens the
  // window modally with the main window hidden.
  void pluggedEditorOpensModallyWithMainWindowHidden() {
    // A plain QDialog is plugged in as the Rom.bin editor, which enables its menu item.
    QDialog editor(window.get());
    const kvapp::EditorEntry* rom = kvapp::FindEditorEntry("Rom.bin");
    QVERIFY(rom);
    window->setEditorWindow(*rom, &editor);
    QVERIFY(window->menuAction("Rom.bin")->isEnabled());

    window->menuAction("Rom.bin")->trigger();
    QCOMPARE(app->messages.texts(), QStringList{"File \"Rom.bin\" not found !"});
    QCOMPARE(app->messages.messages()[0].icon, MessageIcon::Warning);

    // 64 zero bytes named Rom.bin meet the item's precondition; their content is not checked.
    WriteBytes(QDir(sectionsDir()).filePath("Rom.bin"), Bytes(64, 0));
    bool mainVisibleInside = true;
    QTimer::singleShot(0, &editor, [&] {
      // A second start of the program must not bring the hidden window back
      // over the open editor.
      window->bringToFront();
      mainVisibleInside = window->isVisible();
      editor.accept();
    });
    window->menuAction("Rom.bin")->trigger();
    QVERIFY(!mainVisibleInside);
    QVERIFY(window->isVisible());
  }

  // Closing while a command runs asks to stop it, as the editors do: No
  // keeps the window and the command; Yes stops it, and the window closes
  // (ending the program) once it has.
  void closingWhileACommandRunsAsksToStopIt() {
    QSignalSpy closed(window.get(), &kvapp::MainWindow::closed);
    QVERIFY(window->runner()->run(
        [](kv::Progress& p) {
          for (;;) {
            p.throwIfCancelled();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        },
        [] {}, [](const kv::Error&) {}));
    // No is queued first: the close is refused, the command keeps running, and closed is not
    // emitted.
    app->messages.answer(false);
    window->close();
    QCOMPARE(app->messages.texts(), QStringList{QString::fromLatin1(kvui::kStopCommandQuestion)});
    QVERIFY(window->runner()->isBusy());
    QCOMPARE(closed.count(), 0);

    app->messages.answer(true);
    // With Yes, the command is cancelled, throwIfCancelled ends its loop, and the window closes
    // once the runner is idle.
    window->close();
    QVERIFY(window->runner()->waitForIdle());
    QTRY_COMPARE(closed.count(), 1);
    // One stop question was asked per close attempt.
    QCOMPARE(app->messages.texts().size(), 2);
  }

  void trayClickClosesSmallWindowsButNotEditors() {
    QDialog editor(window.get());
    window->setEditorWindow(*kvapp::FindEditorEntry("Rom.bin"), &editor);
    window->calculator()->show();
    editor.show();
    window->hide();
    // While an editor is visible, a tray click leaves the calculator shown and the main window
    // hidden.
    window->trayClicked();
    QVERIFY(window->calculator()->isVisible());
    QVERIFY(!window->isVisible());

    editor.hide();
    // With the editor hidden, the click hides the calculator and shows the main window.
    window->trayClicked();
    QVERIFY(!window->calculator()->isVisible());
    QVERIFY(window->isVisible());
  }

  void helpWritesGuideWhenMissingAndOpensIt() {
    window->openHelp();
    QCOMPARE(app->messages.texts(), QStringList());
    // With no guide anywhere, Help.pdf is written next to the program and opened through the
    // fixture's opener, which records each path.
    QCOMPARE(app->opened, QStringList{QFileInfo(app->appPath("Help.pdf")).absoluteFilePath()});
    const QByteArray pdf = ReadBytes(app->appPath("Help.pdf"));
    QVERIFY(pdf.startsWith("%PDF"));
    // Counts page objects by the character after "/Type /Page", which also leaves out "/Type
    // /Pages"; the guide has two pages.
    QCOMPARE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 2);

    // A guide in the working folder is opened as it is.
    WriteBytes(QDir(app->workDir).filePath("Help.pdf"), Bytes{'%', 'P', 'D', 'F'});
    window->openHelp();
    QCOMPARE(app->opened.last(), QDir(app->workDir).absoluteFilePath("Help.pdf"));
  }

  // Without a program for PDF files the guide is still there: the message
  // says so and where it is, whether it was written just now or found.
  void helpWithoutViewerSaysWhereTheGuideIs() {
    // An opener that always fails makes openHelp report where the guide lies.
    app->context->setDocumentOpener([](const QString&) { return false; });
    window->openHelp();
    const QString written = QFileInfo(app->appPath("Help.pdf")).absoluteFilePath();
    QVERIFY(ReadBytes(written).startsWith("%PDF"));
    QCOMPARE(app->messages.texts(), QStringList{"No viewer could be started for Help.pdf !"});
    QCOMPARE(app->messages.messages()[0].icon, MessageIcon::Warning);
    QCOMPARE(app->messages.messages()[0].detail, QString("The user guide was written to %1").arg(written));
    QVERIFY(window->isVisible());

    app->messages.clear();
    window->openHelp();
    // On the second call the guide already exists, so the detail wording changes from "was written
    // to" to "is".
    QCOMPARE(app->messages.messages()[0].detail, QString("The user guide is %1").arg(written));
  }

  void aboutBoxUncoversItsLabels() {
    kvapp::AboutBox* about = window->aboutBox();
    QCOMPARE(about->windowTitle(), QString("About KV"));
    QCOMPARE(about->versionLabel()->text(), QString("Version ") + QString::fromStdString(kv::GetVersionNumber()));
    about->show();
    // The cover starts at y 60, between 100 and 158 high, and shrinks to 0 by the time its timer
    // stops.
    QCOMPARE(about->cover()->y(), 60);
    QVERIFY(about->cover()->height() <= 158 && about->cover()->height() > 100);
    QTRY_VERIFY_WITH_TIMEOUT(!about->coverTimer()->isActive(), 10000);
    QCOMPARE(about->cover()->height(), 0);
    about->hide();
    about->show();  // every showing starts the cover again
    QCOMPARE(about->cover()->y(), 60);
    QVERIFY(about->coverTimer()->isActive());
    about->hide();
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
