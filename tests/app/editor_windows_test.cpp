// The editor windows as the program plugs them into the main window's menus.
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "app/editor_windows.h"
#include "app/main_window.h"
#include "ui/ui_fixture.h"
#include "resources/fonts/font_sample.h"
#include "resources/strings/strings_sample.h"
#include "support/image_builder.h"
#include "resources/bitmaps/bitmaps_sample.h"
#include "ui/bitmaps_editor.h"
#include "ui/bitrate_editor.h"
#include "ui/color_window.h"
#include "ui/fonts_editor.h"
#include "ui/light_meter_editor.h"
#include "ui/palette_search_window.h"
#include "ui/rom_editor.h"
#include "ui/strings_editor.h"

using kvtestui::AppFixture;

// init and cleanup build a fresh fixture, main window and EditorWindows for every test, so files
// written by one test do not reach the next.
class EditorWindowsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<AppFixture> app;
  std::unique_ptr<kvapp::MainWindow> window;
  std::unique_ptr<kvapp::EditorWindows> editors;

 private slots:
  void init() {
    app = std::make_unique<AppFixture>();
    window = std::make_unique<kvapp::MainWindow>(*app->context);
    // Building EditorWindows over the window plugs the editors into its menus; without it those
    // items stay disabled, as main_window_test checks.
    editors = std::make_unique<kvapp::EditorWindows>(*window, *app->context);
    // A zero fade-out keeps the visibility checks below from depending on an animation's timing.
    window->setFadeOutDuration(0);
    window->show();
  }
  void cleanup() {
    // Torn down in reverse order: the editors before the window they were plugged into, and the
    // window before the fixture whose context it uses.
    editors.reset();
    window.reset();
    app.reset();
  }

  void everyEditorItemIsEnabledOncePluggedIn() {
    for (const char* item : {"Rom.bin", "Strings.bin", "Fonts.bin", "Bitmaps.bin", "Color", "Light Meter", "Bitrate", "Search Palettes"})
      QVERIFY2(window->menuAction(item)->isVisible() && window->menuAction(item)->isEnabled(), item);
  }

  void romItemNeedsARomFileInTheSectionsFolder() {
    window->menuAction("Rom.bin")->trigger();
    // Without a Rom file the item shows only a warning, and the editor stays hidden.
    QCOMPARE(app->messages.texts(), QStringList{"File \"Rom.bin\" not found !"});
    QVERIFY(!editors->romEditor().isVisible());

    // Only Rom1.bin: the editor opens and lists its entries from 1001.
    const QString sections = app->context->sectionsFolder();
    // A 2048-byte block of 0xFF with an entry count of 0 at offset 0 and the header constant at
    // offset 4, wrapped by kvtest::Section into Rom1.bin.
    kvtest::Bytes block(2048, 0xFF);
    kvtest::PutU32(block, 0, 0);           // no entries
    kvtest::PutU32(block, 4, 0x66FC328A);  // ROM header constant
    kvtestui::WriteBytes(QDir(sections).filePath("Rom1.bin"), kvtest::Section(block));
    bool shown = false;
    // The zero-delay timer fires once the editor's modal loop is running, so the lambda sees it
    // open; closing it lets trigger() return. The tests below repeat this pattern.
    QTimer::singleShot(0, &editors->romEditor(), [&] {
      // Passes only if the editor is shown while the main window is hidden; the main window must
      // be visible again after trigger() returns.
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
    kvtestui::WriteBytes(QDir(app->context->romFolder()).filePath("FONTS.BIN"), kv::SampleFontsBin());
    QString status;
    QTimer::singleShot(0, &editors->fontsEditor(), [&] {
      status = editors->fontsEditor().statusText();
      editors->fontsEditor().close();
    });
    window->menuAction("Fonts.bin")->trigger();
    QCOMPARE(status, QStringLiteral("2 dirs  4 pages"));
    QVERIFY(window->isVisible());
  }

  void bitmapsItemNeedsBitmapsBinInTheRomFolder() {
    window->menuAction("Bitmaps.bin")->trigger();
    QCOMPARE(app->messages.texts(), QStringList{"File \"bitmaps.bin\" is not found !"});
    QVERIFY(!editors->bitmapsEditor().isVisible());

    // Found whatever its letter case; the editor lists it and gives the main window back on close.
    kvtestui::WriteBytes(QDir(app->context->romFolder()).filePath("BitMaps.BIN"), kv::SampleBitmapsBin());
    QString status;
    QTimer::singleShot(0, &editors->bitmapsEditor(), [&] {
      kvui::BitmapsEditor& editor = editors->bitmapsEditor();
      (void)QTest::qWaitFor([&] { return !editor.statusText().isEmpty(); }, 10000);
      status = editor.statusText();
      editor.close();
    });
    window->menuAction("Bitmaps.bin")->trigger();
    QCOMPARE(status, QStringLiteral("Found 2 groups  4 pictures"));
    QVERIFY(window->isVisible());
  }

  // The tuning editors open without a precondition, with the main window hidden.
  void tuningItemsOpenTheirEditors() {
    // Both tuning editors open with no file present, and neither produces a message.
    const std::pair<const char*, QDialog*> items[] = {{"Light Meter", &editors->lightMeterEditor()},
                                                      {"Bitrate", &editors->bitrateEditor()}};
    for (const auto& [item, dialog] : items) {
      bool shown = false;
      // The init-capture copies the pointer, because a structured binding cannot be captured
      // directly before C++20.
      QTimer::singleShot(0, dialog, [&, dialog = dialog] {
        shown = dialog->isVisible() && !window->isVisible();
        dialog->close();
      });
      window->menuAction(item)->trigger();
      QVERIFY2(shown, item);
      QVERIFY(window->isVisible());
    }
    QVERIFY(app->messages.texts().isEmpty());
  }

  // Search Palettes needs Pri.bin; a palette it loads into the colour table
  // is what the Color window shows next.
  void searchPalettesNeedsPriAndSharesTheColourTable() {
    window->menuAction("Search Palettes")->trigger();
    QCOMPARE(app->messages.texts(), QStringList{"File \"Pri.bin\" is not found !"});
    QVERIFY(!editors->paletteSearch().isVisible());

    // 3000 zero bytes under the name Pri.bin are enough for the item to open the window; the
    // contents are not checked here.
    kvtestui::WriteBytes(QDir(app->context->sectionsFolder()).filePath("Pri.bin"), kvtest::Bytes(3000, 0));
    bool shown = false;
    QTimer::singleShot(0, &editors->paletteSearch(), [&] {
      shown = editors->paletteSearch().isVisible() && !window->isVisible();
      editors->paletteSearch().close();
    });
    window->menuAction("Search Palettes")->trigger();
    QVERIFY(shown);

    // Entry 7 set to 0x123456 must appear as "#123456" in row 7 of the Color window, which shows
    // the same table that setAll wrote to.
    kv::ColourEntries loaded = kv::DefaultColours();
    loaded[7] = 0x123456;
    editors->colours().setAll(loaded);
    QString shownText;
    QTimer::singleShot(0, &editors->colorWindow(), [&] {
      shownText = kvtestui::Cell(editors->colorWindow().grid(), 7, kvui::ColorWindow::kRgb);
      editors->colorWindow().close();
    });
    window->menuAction("Color")->trigger();
    QCOMPARE(shownText, QStringLiteral("#123456"));
  }

  void stringsItemNeedsStringsBinInTheRomFolder() {
    window->menuAction("Strings.bin")->trigger();
    QCOMPARE(app->messages.texts(), QStringList{"File \"strings.bin\" is not found !"});
    QVERIFY(!editors->stringsEditor().isVisible());

    kvtestui::WriteBytes(QDir(app->context->romFolder()).filePath("strings.bin"), kv::SampleStringsFile());
    QString status;
    QTimer::singleShot(0, &editors->stringsEditor(), [&] {
      status = editors->stringsEditor().statusText();
      editors->stringsEditor().close();
    });
    window->menuAction("Strings.bin")->trigger();
    QCOMPARE(status, QStringLiteral("5 languages  10 strings"));
    QVERIFY(window->isVisible());
  }

  // The Color window shows the program's table; Ok applies what it shows.
  void colorItemOpensTheColorWindowOverTheProgramsTable() {
    // With indices {1, 2, 3}, row 0 is expected to read "#050403". Ticking the Trans box of row 4
    // and pressing Ok is expected to make the first index 4 and store 4 under COLOR/Transparent in
    // the ini.
    editors->colours().setIndices({1, 2, 3});
    QString shown;
    QTimer::singleShot(0, &editors->colorWindow(), [&] {
      kvui::ColorWindow& color = editors->colorWindow();
      shown = kvtestui::Cell(color.grid(), 0, kvui::ColorWindow::kRgb);
      kvtestui::ClickBox(color.grid(), 4, kvui::ColorWindow::kTrans);
      color.ok();
    });
    window->menuAction("Color")->trigger();
    QCOMPARE(shown, QStringLiteral("#050403"));
    QVERIFY(window->isVisible());
    QCOMPARE(editors->colours().indices(), (kv::ColourIndices{4, 2, 3}));
    QCOMPARE(app->context->ini().readInt("COLOR", "Transparent", -1), 4LL);
  }

  // Closing the main window closes an open editor by its close policy
  // first: while it keeps its unsaved edits, the program goes on.
  void closingTheProgramAsksAnOpenEditorFirst() {
    kvtestui::WriteBytes(QDir(app->context->romFolder()).filePath("strings.bin"), kv::SampleStringsFile());
    // `closed` records each emission of the window's closed signal; it must stay empty while the
    // editor refuses to go.
    QSignalSpy closed(window.get(), &kvapp::MainWindow::closed);
    bool editorStayed = false;
    QTimer::singleShot(0, &editors->stringsEditor(), [&] {
      kvui::StringsEditor& strings = editors->stringsEditor();
      // An edit to cell (0, 1) leaves unsaved changes, so closing will ask the save question.
      QVERIFY(kvtestui::Edit(strings.stringGrid(), 0, 1, QStringLiteral("edited")));
      // The Cancel answer is queued before close() asks: the editor keeps its edit, stays open,
      // and the main window does not close.
      app->messages.answer(kvui::SaveChoice::Cancel);
      window->close();
      editorStayed = strings.isVisible() && closed.isEmpty();
      // With Discard, the editor closes without writing strings.mod, and the main window then
      // closes as well.
      app->messages.answer(kvui::SaveChoice::Discard);
      window->close();
    });
    window->menuAction("Strings.bin")->trigger();
    QVERIFY(editorStayed);
    QVERIFY(!editors->stringsEditor().isVisible());
    // QTRY_COMPARE because the closed signal may come only after the editor's modal loop has
    // ended.
    QTRY_COMPARE(closed.count(), 1);
    QVERIFY(!QFileInfo::exists(QDir(app->context->romFolder()).filePath("strings.mod")));
  }
};

QTEST_MAIN(EditorWindowsTest)
#include "editor_windows_test.moc"
