// The editor windows as the program plugs them into the main window's menus.
#include <QTest>
#include <QTimer>

#include "app/editor_windows.h"
#include "app/main_window.h"
#include "app_fixture.h"
#include "support/image_builder.h"
#include "resources/fonts/font_sample.h"
#include "ui/color_window.h"
#include "ui/fonts_editor.h"
#include "resources/strings/strings_sample.h"
#include "ui/rom_editor.h"
#include "ui/strings_editor.h"

using kvtestapp::AppFixture;

class EditorWindowsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<AppFixture> app;
  std::unique_ptr<kvapp::MainWindow> window;
  std::unique_ptr<kvapp::EditorWindows> editors;

 private slots:
  void init() {
    app = std::make_unique<AppFixture>();
    window = std::make_unique<kvapp::MainWindow>(*app->context);
    editors = std::make_unique<kvapp::EditorWindows>(*window, *app->context);
    window->setFadeOutDuration(0);
    window->show();
  }
  void cleanup() {
    editors.reset();
    window.reset();
    app.reset();
  }

  void builtItemsAreEnabledOthersStayDisabled() {
    for (const char* item : {"Rom.bin", "Strings.bin", "Fonts.bin", "Color"}) QVERIFY2(window->menuAction(item)->isEnabled(), item);
    for (const char* item : {"Bitmaps.bin", "Search Palettes", "Ligth Meter", "Bitrate"}) {
      QVERIFY2(window->menuAction(item)->isVisible(), item);
      QVERIFY2(!window->menuAction(item)->isEnabled(), item);
    }
  }

  void romItemNeedsARomFileInTheSectionsFolder() {
    window->menuAction("Rom.bin")->trigger();
    QCOMPARE(app->messages.texts(), QStringList{"File \"Rom.bin\" not found !"});
    QVERIFY(!editors->romEditor().isVisible());

    // Only Rom1.bin: the editor opens and lists its entries from 1001.
    const QString sections = app->context->sectionsFolder();
    kvtest::Bytes block(2048, 0xFF);
    kvtest::PutU32(block, 0, 0);           // no entries
    kvtest::PutU32(block, 4, 0x66FC328A);  // ROM header constant
    kvtestapp::WriteBytes(QDir(sections).filePath("Rom1.bin"), kvtest::Section(block));
    bool shown = false;
    QTimer::singleShot(0, &editors->romEditor(), [&] {
      shown = editors->romEditor().isVisible() && !window->isVisible();
      editors->romEditor().close();
    });
    window->menuAction("Rom.bin")->trigger();
    QVERIFY(shown);
    QVERIFY(window->isVisible());
  }

  void fontsItemNeedsFontsBinInTheRomFolder() {
    window->menuAction("Fonts.bin")->trigger();
    QCOMPARE(app->messages.texts(), QStringList{"File \"fonts.bin\" is not found !"});
    QVERIFY(!editors->fontsEditor().isVisible());

    // Found whatever the letter case; the editor shows its file.
    kvtestapp::WriteBytes(QDir(app->context->romFolder()).filePath("FONTS.BIN"), kv::SampleFontsBin());
    QString status;
    QTimer::singleShot(0, &editors->fontsEditor(), [&] {
      status = editors->fontsEditor().statusText();
      editors->fontsEditor().close();
    });
    window->menuAction("Fonts.bin")->trigger();
    QCOMPARE(status, QStringLiteral("2 dirs  4 pages"));
    QVERIFY(window->isVisible());
  }

  void stringsItemNeedsStringsBinInTheRomFolder() {
    window->menuAction("Strings.bin")->trigger();
    QCOMPARE(app->messages.texts(), QStringList{"File \"strings.bin\" is not found !"});
    QVERIFY(!editors->stringsEditor().isVisible());

    kvtestapp::WriteBytes(QDir(app->context->romFolder()).filePath("strings.bin"), kv::SampleStringsFile());
    QString status;
    QTimer::singleShot(0, &editors->stringsEditor(), [&] {
      status = editors->stringsEditor().statusText();
      editors->stringsEditor().close();
    });
    window->menuAction("Strings.bin")->trigger();
    QCOMPARE(status, QStringLiteral("5 languages  10 strings"));
    QVERIFY(window->isVisible());
  }

  void colorItemOpensTheColorWindowOverTheProgramsTable() {
    editors->colours().setIndices({1, 2, 3});
    bool shown = false;
    QTimer::singleShot(0, &editors->colorWindow(), [&] {
      shown = editors->colorWindow().isVisible();
      editors->colorWindow().close();
    });
    window->menuAction("Color")->trigger();
    QVERIFY(shown);
    QVERIFY(window->isVisible());
    QCOMPARE(app->context->ini().readInt("COLOR", "Transparent", -1), 1LL);  // closing saves the indices
  }
};

QTEST_MAIN(EditorWindowsTest)
#include "editor_windows_test.moc"
