// The Options dialog: kv.ini at start, saving on every close, folder
// buttons and the picture format flag.
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "app/options_dialog.h"
#include "ui/ui_fixture.h"
#include "core/common/ini_file.h"

using kvtestui::AppFixture;
using kvtestui::WriteBytes;

namespace {

// Returns std::string so it compares directly with the results of IniFile::read; the trailing
// separator is added the same way the dialog adds it to its default folders.
std::string Folder(const QString& appDir, const char* name) {
  return kv::WithTrailingSeparator(QDir(appDir).filePath(QString::fromLatin1(name)).toStdString());
}

// QByteArray holds char data, so it is reinterpreted as bytes and its signed size is cast, to fit
// the fixture's byte writer.
void WriteText(const QString& path, const QByteArray& text) {
  WriteBytes(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), size_t(text.size())));
}

QByteArray ReadText(const QString& path) { return kvtestui::ReadBytes(path); }

}  // namespace

class OptionsDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // No kv.ini exists before the dialog is built, so building it alone must write every PATH key:
  // four folders under the application folder, and "0" for each flag.
  void firstStartCreatesIniWithDefaults() {
    AppFixture app;
    kvapp::OptionsDialog dialog(*app.context);
    kv::IniFile ini(kvui::ToPath(app.iniPath()));
    QVERIFY(ini.exists());
    QCOMPARE(ini.read("PATH", "Sections", ""), Folder(app.appDir, "Sections"));
    QCOMPARE(ini.read("PATH", "Rom", ""), Folder(app.appDir, "Rom"));
    QCOMPARE(ini.read("PATH", "Fonts", ""), Folder(app.appDir, "Fonts"));
    QCOMPARE(ini.read("PATH", "Bitmaps", ""), Folder(app.appDir, "Bitmaps"));
    QCOMPARE(ini.read("PATH", "Decompress", ""), std::string("0"));
    QCOMPARE(ini.read("PATH", "CheckDir", ""), std::string("0"));
    // Field indices follow the ini keys: 0 Sections, 1 Rom, 2 Fonts, 3 Bitmaps.
    QCOMPARE(dialog.folderField(0)->text().toStdString(), Folder(app.appDir, "Sections"));
    // Other windows read the dialog's current values through the context.
    dialog.folderField(1)->setText("/elsewhere/Rom/");
    // Nothing is saved before this check, so the new Rom text reaches the context straight from
    // the field.
    QCOMPARE(app.context->paths().rom, std::string("/elsewhere/Rom/"));
  }

  void existingIniIsReadAndCompletedOnClose() {
    AppFixture app;
    // Fonts is missing here and must come from the defaults, while the COLOR section belongs to no
    // field of the dialog.
    WriteText(app.iniPath(), "[PATH]\nSections=/data/Sec/\nDecompress=5\n[COLOR]\nTransparent=13\n");
    kvapp::OptionsDialog dialog(*app.context);
    QCOMPARE(dialog.folderField(0)->text(), QString("/data/Sec/"));
    QCOMPARE(dialog.folderField(2)->text().toStdString(), Folder(app.appDir, "Fonts"));
    // Decompress=5 turns the box on, and the close below writes it back as "1", so stored flags
    // are kept to 0 or 1.
    QVERIFY(dialog.decompressBox()->isChecked());  // any non-zero number is on
    QVERIFY(!dialog.checkDirBox()->isChecked());
    // Reading does not write.
    QVERIFY(!ReadText(app.iniPath()).contains("Fonts"));

    // Closing is what writes: the missing Fonts key is filled in, and the COLOR section must
    // survive the rewrite.
    dialog.show();
    dialog.close();
    kv::IniFile ini(kvui::ToPath(app.iniPath()));
    QCOMPARE(ini.read("PATH", "Fonts", ""), Folder(app.appDir, "Fonts"));
    QCOMPARE(ini.read("PATH", "Decompress", ""), std::string("1"));
    QCOMPARE(ini.read("COLOR", "Transparent", ""), std::string("13"));  // other sections stay
  }

  // kv.ini in the working folder counts as found; the values come from the
  // application folder's file, which is then not created until the dialog closes.
  void iniInWorkingFolderCountsAsFound() {
    AppFixture app;
    WriteText(QDir(app.workDir).filePath("kv.ini"), "[PATH]\nSections=/from/work/\n");
    kvapp::OptionsDialog dialog(*app.context);
    // Sections shows the default, not "/from/work/", so the working-folder file only counts as
    // found and is never read.
    QCOMPARE(dialog.folderField(0)->text().toStdString(), Folder(app.appDir, "Sections"));
    // Because a file was found, the first-start write from the first test does not happen.
    QVERIFY(!QFile::exists(app.iniPath()));
  }

  // Rows: 0 closes with the close box, 1 presses Escape (a reject), 2 accepts.
  void everyWayOfClosingSaves_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("close box") << 0;
    QTest::newRow("Escape") << 1;
    QTest::newRow("accept") << 2;
  }
  void everyWayOfClosingSaves() {
    QFETCH(int, how);
    AppFixture app;
    kvapp::OptionsDialog dialog(*app.context);
    // The zero-delay timer runs the edits and the close after exec() has entered its event loop;
    // run earlier, the dialog would be closed before exec() shows it, and the test would hang.
    QTimer::singleShot(0, &dialog, [&] {
      dialog.folderField(3)->setText("/pictures/");
      dialog.checkDirBox()->setChecked(true);
      if (how == 0) dialog.close();
      if (how == 1) QTest::keyClick(&dialog, Qt::Key_Escape);
      if (how == 2) dialog.accept();
    });
    dialog.exec();
    // Every row must leave the edited Bitmaps folder and CheckDir "1" in the file, Escape
    // included.
    kv::IniFile ini(kvui::ToPath(app.iniPath()));
    QCOMPARE(ini.read("PATH", "Bitmaps", ""), std::string("/pictures/"));
    QCOMPARE(ini.read("PATH", "CheckDir", ""), std::string("1"));
  }

  void unwritableIniIsReported() {
    AppFixture app;
    kvapp::OptionsDialog dialog(*app.context);
    // Construction has already written kv.ini; clearing the messages leaves only what the close
    // reports.
    app.messages.clear();
    // A folder where the file should be: the write must fail, loudly.
    QFile::remove(app.iniPath());
    // A folder at the file's path makes the close-time write fail, and exactly one Warning is
    // expected.
    QDir().mkpath(app.iniPath());
    dialog.show();
    dialog.close();
    QCOMPARE(app.messages.messages().size(), 1);
    QCOMPARE(app.messages.messages()[0].icon, kvui::MessageIcon::Warning);
  }

  void unreadableIniIsReportedAndDefaultsKept() {
    AppFixture app;
    // Larger than any settings file the program reads: refused, not loaded.
    QFile big(app.iniPath());
    QVERIFY(big.open(QIODevice::WriteOnly));
    // 65 << 20 is 68,157,440 bytes, 65 MiB.
    QVERIFY(big.resize(qint64(65) << 20));
    big.close();
    kvapp::OptionsDialog dialog(*app.context);
    // Construction reports a single Warning, and the fields keep their defaults instead of loading
    // anything.
    QCOMPARE(app.messages.messages().size(), 1);
    QCOMPARE(app.messages.messages()[0].icon, kvui::MessageIcon::Warning);
    QCOMPARE(dialog.folderField(0)->text().toStdString(), Folder(app.appDir, "Sections"));
  }

  void folderButtonSetsFieldWithTrailingSeparator() {
    AppFixture app;
    kvapp::OptionsDialog dialog(*app.context);
    const QString before = dialog.folderField(1)->text();
    // app.dialogs queues the folder picker's answers, one per chooseFolder call, in order.
    app.dialogs.push("");  // cancelled
    dialog.chooseFolder(1);
    QCOMPARE(dialog.folderField(1)->text(), before);
    app.dialogs.push("/chosen/rom");
    dialog.chooseFolder(1);
    // The chosen folder gets its trailing separator: "/chosen/rom" becomes "/chosen/rom/".
    QCOMPARE(dialog.folderField(1)->text(), QString("/chosen/rom/"));
    // lastRequest records how the picker was asked: a folder pick titled "Select dir".
    const kvui::FileDialogRequest r = app.dialogs.lastRequest();
    QCOMPARE(r.kind, kvui::FileDialogRequest::Kind::Folder);
    QCOMPARE(r.title, QString("Select dir"));
  }

  void radioButtonsSetPictureFormatWhichIsNotKept() {
    {
      AppFixture app;
      kvapp::OptionsDialog dialog(*app.context);
      QVERIFY(dialog.bmpButton()->isChecked());
      dialog.show();
      // Each click changes the context's picture format at once, without any close; clicks need
      // the shown dialog.
      QTest::mouseClick(dialog.pngButton(), Qt::LeftButton);
      QCOMPARE(app.context->pictureFormat(), kv::PictureFormat::Png);
      QTest::mouseClick(dialog.bmpButton(), Qt::LeftButton);
      QCOMPARE(app.context->pictureFormat(), kv::PictureFormat::Bmp);
      QTest::mouseClick(dialog.pngButton(), Qt::LeftButton);
      dialog.close();
      // The file holds no "png" after the close, so the format is never saved.
      QVERIFY(!kvtestui::ReadBytes(app.iniPath()).contains("png"));
    }
    // A fresh fixture and dialog start again at Bmp.
    AppFixture restarted;
    kvapp::OptionsDialog dialog(*restarted.context);
    QVERIFY(dialog.bmpButton()->isChecked());
    QCOMPARE(restarted.context->pictureFormat(), kv::PictureFormat::Bmp);
    // Compiling bitmaps from a PNG folder sets the flag; the dialog shows it when it opens.
    restarted.context->setPictureFormat(kv::PictureFormat::Png);
    dialog.show();
    QVERIFY(dialog.pngButton()->isChecked());
  }
};

QTEST_MAIN(OptionsDialogTest)
#include "options_dialog_test.moc"
