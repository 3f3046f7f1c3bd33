// The main window driven through its commands: images built in the test,
// file names fed through scripted dialogs, messages read from the recorder.
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "app/about_box.h"
#include "app/calculator_window.h"
#include "app/main_window.h"
#include "app/options_dialog.h"
#include "app/section_grid.h"
#include "app_fixture.h"
#include "core/common/error.h"
#include "core/common/file_io.h"
#include "core/common/gzip.h"
#include "support/image_builder.h"
#include "ui/common/status_bar.h"
#include "ui/common/task_runner.h"

using kvtest::Bytes;
using kvtestapp::AppFixture;
using kvtestapp::ReadBytes;
using kvtestapp::WriteBytes;
using kvui::MessageIcon;

Q_DECLARE_METATYPE(Bytes)

namespace {

// A gzip member of `content` that stores `storedName`, as a camera's section holds it.
Bytes GzipOf(const QString& scratchDir, const std::string& storedName, const Bytes& content) {
  const QString plain = QDir(scratchDir).filePath(QStringLiteral("plain.tmp"));
  const QString packed = QDir(scratchDir).filePath(QStringLiteral("plain.tmp.gz"));
  WriteBytes(plain, content);
  {
    kv::InputFile in(kvui::ToPath(plain));
    kv::OutputFile out(kvui::ToPath(packed));
    kv::GzipFile(in, out, storedName, 0x5A5A0102, 3, 9, [](std::span<const uint8_t>) {});
    out.commit();
  }
  const QByteArray bytes = ReadBytes(packed);
  QFile::remove(plain);
  QFile::remove(packed);
  return Bytes(bytes.begin(), bytes.end());
}

Bytes ToBytes(const QByteArray& a) { return Bytes(a.begin(), a.end()); }

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<AppFixture> app;
  std::unique_ptr<kvapp::MainWindow> window;

  QString sectionsDir() const { return app->appPath(QStringLiteral("Sections")); }

  // Runs a command and waits until its result has been delivered.
  void run(void (kvapp::MainWindow::*command)()) {
    (window.get()->*command)();
    QVERIFY(window->runner()->waitForIdle());
  }

  QString image(const QString& name, const Bytes& bytes) {
    const QString path = QDir(app->workDir).filePath(name);
    WriteBytes(path, bytes);
    return path;
  }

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
    QStringList captions;
    for (QAction* a : window->menuBar()->actions()) captions << a->text();
    QCOMPARE(captions, (QStringList{"  Firmware ", " Editor ", " Tools  ", " Settings ", " Help"}));
    QStringList tools;
    for (QAction* a : window->menu(" Tools  ")->actions()) tools << a->text();
    QCOMPARE(tools, (QStringList{"Decompress", "Compress", "Calc Crc32", "Search Palettes", "Light Meter", "Bitrate"}));
    // Windows that do not exist yet keep their items, disabled.
    for (const char* item : {"Rom.bin", "Strings.bin", "Fonts.bin", "Bitmaps.bin", "Search Palettes", "Light Meter",
                             "Bitrate", "Color"}) {
      QVERIFY2(window->menuAction(item) && window->menuAction(item)->isVisible(), item);
      QVERIFY2(!window->menuAction(item)->isEnabled(), item);
    }
    for (const char* item : {"Fw Info", "Extract", "Compile", "Decompress", "Compress", "Calc Crc32", "Options", "About",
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
    QCOMPARE(window->centralWidget()->size(), QSize(628, 388));
  }

  void fadesIn() {
    QCOMPARE(window->windowOpacity(), 0.0);
    QTRY_COMPARE_WITH_TIMEOUT(window->windowOpacity(), 1.0, 3000);
  }

  void fwInfoFillsGrid_data() {
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<QStringList>("names");
    const Bytes s = kvtest::Section(kvtest::Pattern(300));
    std::map<size_t, Bytes> all;
    for (size_t slot = 0; slot < 8; ++slot) all[slot] = s;
    QTest::newRow("short table, eight slots")
        << kvtest::Type7Image(16, all) << QStringList{"Bst", "Bld", "Hal", "Pri", "X-5", "Rom", "Dsp", "X-8"};
    QTest::newRow("long table, slots 0 2 5 9")
        << kvtest::Type7Image(64, {{0, s}, {2, s}, {5, s}, {9, s}}) << QStringList{"Bst", "Bld", "Pri", "Rom"};
    const Bytes big = kvtest::Section(kvtest::Pattern(2100));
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
    QCOMPARE(window->grid()->cellText(1, 1), QString("0x00000064"));  // right after the 100 header bytes
  }

  // A refusal shows its message; only a damaged image clears the count.
  void fwInfoRefusals_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("status");
    QTest::newRow("not an image") << 0 << "File format is not supported !" << "Found 2 sections";
    QTest::newRow("2048 bytes") << 1 << "File firmware ERROR !" << "Found 0 sections";
    QTest::newRow("missing file") << 2 << QString(kv::kFileError) << "Found 2 sections";
  }
  void fwInfoRefusals() {
    QFETCH(int, kind);
    QFETCH(QString, message);
    QFETCH(QString, status);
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
    const QString path = kind == 2 ? QDir(app->workDir).filePath("gone.bin") : image("bad.bin", bad);
    app->dialogs.push(path);
    run(&kvapp::MainWindow::fwInfo);
    QCOMPARE(app->messages.texts(), QStringList{message});
    QCOMPARE(app->messages.messages()[0].icon, MessageIcon::Warning);
    if (kind == 2) QVERIFY(app->messages.messages()[0].detail.contains("gone.bin"));
    QCOMPARE(window->statusText(), status);
    QCOMPARE(headings(), (QStringList{"Bst", "Pri"}));  // the grid keeps what it showed
  }

  void cancelledDialogDoesNothing() {
    window->setStatusText("before");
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
    QCOMPARE(window->statusPanel()->progressBar()->value(), 0);
    const QDir sections(QString::fromStdString(paths.sections));
    QCOMPARE(ToBytes(ReadBytes(sections.filePath("Bst.bin"))), bst);
    QCOMPARE(ToBytes(ReadBytes(sections.filePath("Rom.bin"))), rom);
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
    window->options()->decompressBox()->setChecked(true);
    app->dialogs.push(image("fw.bin", kvtest::Type7Image(16, {{0, kvtest::Section(kvtest::Pattern(10))}, {6, dsp}})));
    run(&kvapp::MainWindow::extract);
    QCOMPARE(app->messages.texts(), QStringList{"Firmware unpacked !"});
    QCOMPARE(ToBytes(ReadBytes(QDir(sectionsDir()).filePath("dsp_fw.bin"))), content);
  }

  void compileRefusesMissingSectionsFolder() {
    run(&kvapp::MainWindow::compile);
    QCOMPARE(app->messages.texts(), QStringList{"Specified path was not found !"});
    QCOMPARE(window->statusText(), QString());
    QVERIFY(!QFile::exists(app->appPath("FW.mod")));
  }

  void decompressAndCompressRoundTrip() {
    const Bytes content = kvtest::Pattern(3000, 9);
    kvtest::HeaderFields fields;
    fields.version = 0x00020003;
    const Bytes dsp = kvtest::Section(GzipOf(app->workDir, "dsp_fw.bin", content), fields);
    const QString dspPath = QDir(sectionsDir()).filePath("Dsp.bin");
    WriteBytes(dspPath, dsp);

    app->dialogs.push(dspPath);
    run(&kvapp::MainWindow::decompress);
    const kvui::FileDialogRequest asked = app->dialogs.lastRequest();
    QCOMPARE(asked.filter, QString("Section files (*.bin)"));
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
    QVERIFY(mod.size() > 256);
    QCOMPARE(kvtest::U32At(ToBytes(mod), 4), 0x00020003u);  // the recorded Version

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
    QVERIFY(window->runner()->run([&](kv::Progress&) { while (!release) std::this_thread::yield(); }, [] {}));
    QVERIFY(!window->menuBar()->isEnabled());
    window->fwInfo();
    window->compile();
    QCOMPARE(app->dialogs.requests().size(), 0);
    release = true;
    QVERIFY(window->runner()->waitForIdle());
    QVERIFY(window->menuBar()->isEnabled());
    QCOMPARE(app->messages.texts(), QStringList());
  }

  void pluggedEditorOpensModallyWithMainWindowHidden() {
    QDialog editor(window.get());
    QString refusal = "File \"Rom.bin\" not found !";
    QVERIFY(!window->setEditorWindow("Calc Crc32", &editor));
    QVERIFY(window->setEditorWindow("Rom.bin", &editor, [&] { return refusal; }));
    QVERIFY(window->menuAction("Rom.bin")->isEnabled());

    window->menuAction("Rom.bin")->trigger();
    QCOMPARE(app->messages.texts(), QStringList{refusal});
    QCOMPARE(app->messages.messages()[0].icon, MessageIcon::Warning);

    refusal.clear();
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

  void trayClickClosesSmallWindowsButNotEditors() {
    QDialog editor(window.get());
    window->setEditorWindow("Rom.bin", &editor);
    window->calculator()->show();
    editor.show();
    window->hide();
    window->trayClicked();
    QVERIFY(window->calculator()->isVisible());
    QVERIFY(!window->isVisible());

    editor.hide();
    window->trayClicked();
    QVERIFY(!window->calculator()->isVisible());
    QVERIFY(window->isVisible());
  }

  void helpWritesGuideWhenMissingAndOpensIt() {
    window->openHelp();
    QCOMPARE(app->messages.texts(), QStringList());
    QCOMPARE(app->opened, QStringList{QFileInfo(app->appPath("Help.pdf")).absoluteFilePath()});
    const QByteArray pdf = ReadBytes(app->appPath("Help.pdf"));
    QVERIFY(pdf.startsWith("%PDF"));
    QCOMPARE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 2);

    // A guide in the working folder is opened as it is.
    WriteBytes(QDir(app->workDir).filePath("Help.pdf"), Bytes{'%', 'P', 'D', 'F'});
    window->openHelp();
    QCOMPARE(app->opened.last(), QDir(app->workDir).absoluteFilePath("Help.pdf"));
  }

  void helpThatCannotOpenIsReported() {
    app->context->setDocumentOpener([](const QString&) { return false; });
    window->openHelp();
    QCOMPARE(app->messages.texts(), QStringList{"File \"Help.pdf\" is not found !"});
  }

  void aboutBoxUncoversItsLabels() {
    kvapp::AboutBox* about = window->aboutBox();
    QCOMPARE(about->windowTitle(), QString("About KV"));
    QCOMPARE(about->versionLabel()->text(), QString("Version ") + QString::fromStdString(kv::GetVersionNumber()));
    about->show();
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
