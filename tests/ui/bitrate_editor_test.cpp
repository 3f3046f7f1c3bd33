// The bitrate editor driven through its menu and grid, without a screen.
#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include "ui/ui_fixture.h"
#include "core/common/crc32.h"
#include "tuning/tuning_fixtures.h"
#include "ui/bitrate_editor.h"
#include "ui/common/task_runner.h"

using kvtest::Bytes;
using kvui::BitrateEditor;

// Each private slot runs as its own case with a fresh Fixture, whose work folder holds the files
// opened and the Pri.mod written.
class BitrateEditorTest : public QObject {
  Q_OBJECT

  struct Fixture : kvtestui::EditorFixture<BitrateEditor> {
    // Writes the bytes under the work folder and returns the full path, ready to answer the open
    // dialog.
    QString put(const QString& name, const Bytes& bytes) {
      const QString path = QDir(workDir).filePath(name);
      kvtestui::WriteBytes(path, bytes);
      return path;
    }
    void open(const QString& path) {
      // The path is queued first, since Open takes its file from the next dialog answer.
      dialogs.push(path);
      trigger("Open");
    }
    QString cell(int row, int column) const { return kvtestui::Cell(window.grid(), row, column); }
    bool edit(int row, int column, const QString& text) { return kvtestui::Edit(window.grid(), row, column, text); }
    // Editability is read from the model's item flags rather than by trying an edit.
    bool editable(int row, int column) const {
      return kvtestui::Index(window.grid(), row, column).flags() & Qt::ItemIsEditable;
    }
    // Saves of Pri.bin land in Pri.mod beside it, the name ModPathFor gives.
    Bytes mod() const { return kvtest::ReadFile(kvui::ToPath(QDir(workDir).filePath("Pri.mod"))); }
  };

  // A section whose table of code 3 starts at word 200 of the payload,
  // 36 rows, the first with Mbps 12.34.
  static Bytes Pri() {
    Bytes payload = kvtest::Words(1000);
    // Word 200 of the payload is byte 800, and byte 1056 with the 256-byte header, which the
    // editor shows as 00000420 in hex.
    kvtest::PutBitrateTable(payload, 200, 3, 36);
    // Row 0's Mbps word follows its type word at 200.
    kvtest::PutU32(payload, 4 * 201, std::bit_cast<uint32_t>(12.34f));
    return kvtest::Section(payload);
  }

 private slots:
  void windowLayout() {
    Fixture f;
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Bitrate Editor (ver. 1.0 test)"));
    for (const char* item : {"Open", "Save", " Exit "}) QVERIFY2(f.window.menuAction(item), item);
    const char* headers[] = {"Quality", "Type", "Mbps", "Low Range", "High Range"};
    for (int c = 0; c < BitrateEditor::kColumnCount; ++c) {
      QCOMPARE(kvtestui::Title(f.window.grid(), c), QString::fromLatin1(headers[c]));
      QCOMPARE(f.window.grid()->columnWidth(c), 76);
    }
    QVERIFY(f.window.startEdit()->isReadOnly());
    QVERIFY(f.window.statusText().isEmpty());
  }

  void openShowsTheTable() {
    Fixture f;
    f.open(f.put("Pri.bin", Pri()));
    QVERIFY(f.messages.texts().isEmpty());
    QCOMPARE(f.window.startEdit()->text(), QStringLiteral("00000420"));
    QCOMPARE(kvtestui::Rows(f.window.grid()), 36);
    QCOMPARE(f.window.statusText(), QStringLiteral("Found 36 values."));
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Bitrate Editor (ver. 1.0 test) - Pri.bin"));
    // Mbps shows one decimal, so 12.34 reads 12.3; the ranges show three.
    const QStringList first = {"High", "3", "12.3", "8.000", "12.000"};
    for (int c = 0; c < BitrateEditor::kColumnCount; ++c) QCOMPARE(f.cell(0, c), first[c]);
    QCOMPARE(f.cell(1, BitrateEditor::kQuality), QStringLiteral("Medium"));
    QCOMPARE(f.cell(35, BitrateEditor::kQuality), QStringLiteral("Low"));
    // Row 35, the last, has the fixture's Mbps of 10 + 35.
    QCOMPARE(f.cell(35, BitrateEditor::kMbps), QStringLiteral("45.0"));
    QVERIFY(f.editable(0, BitrateEditor::kMbps));
    QVERIFY(f.editable(0, BitrateEditor::kType));
    QVERIFY(!f.editable(0, BitrateEditor::kLow));
  }

  void otherFileNamesShowNoTable() {
    Fixture f;
    f.open(f.put("Pri.bin", Pri()));
    // Same bytes as Pri.bin, yet refused: the file name decides here, and the earlier rows and
    // start address are cleared.
    f.open(f.put("Bak.bin", Pri()));
    QCOMPARE(f.messages.texts(), QStringList{"Not found Bitrate Table!"});
    QCOMPARE(kvtestui::Rows(f.window.grid()), 0);
    QVERIFY(f.window.startEdit()->text().isEmpty());
    QDir().mkpath(QDir(f.workDir).filePath("x"));
    // Sec1.bin is a name the editor opens, but these words hold no table, so the same message
    // comes a second time.
    f.open(f.put("x/Sec1.bin", kvtest::Words(1000)));
    QCOMPARE(f.messages.texts().size(), 2);
    QCOMPARE(f.messages.lastText(), QStringLiteral("Not found Bitrate Table!"));
  }

  void saveWritesEveryRowWithTheCrc() {
    Fixture f;
    const Bytes pri = Pri();
    f.open(f.put("Pri.bin", pri));
    QVERIFY(f.edit(2, BitrateEditor::kMbps, QStringLiteral("30.5")));
    QVERIFY(f.edit(2, BitrateEditor::kType, QStringLiteral("3")));
    f.trigger("Save");
    QCOMPARE(f.messages.texts(), QStringList{"Pri.mod file created !"});
    QVERIFY(f.window.statusText().isEmpty());
    const Bytes mod = f.mod();
    QCOMPARE(mod.size(), pri.size());
    QCOMPARE(kvtest::U32At(mod, 0), kv::Crc32Buf(std::span(mod).subspan(256)));
    auto f32 = [&](size_t word) { return std::bit_cast<float>(kvtest::U32At(mod, 256 + 4 * word)); };
    QCOMPARE(f32(201), 12.3f);  // shown rounded, saved so
    // Row 2 starts at word 200 + 8, so its Mbps is word 209; word 202 is row 0's low range.
    QCOMPARE(f32(209), 30.5f);
    QCOMPARE(f32(202), 8.0f);
    // The grid stays, read-only: a further Save needs a new Open.
    QCOMPARE(kvtestui::Rows(f.window.grid()), 36);
    QVERIFY(!f.editable(0, BitrateEditor::kMbps));
    QVERIFY(!f.window.hasUnsavedChanges());
    QFile::remove(QDir(f.workDir).filePath("Pri.mod"));
    // The second Save must neither recreate Pri.mod nor add a message, so the count stays at 1.
    f.trigger("Save");
    QVERIFY(!QFileInfo::exists(QDir(f.workDir).filePath("Pri.mod")));
    QCOMPARE(f.messages.texts().size(), 1);
  }

  void aCellThatIsNotANumberStopsSave() {
    Fixture f;
    f.open(f.put("Pri.bin", Pri()));
    // The grid takes the text as typed; the check happens only on Save.
    QVERIFY(f.edit(1, BitrateEditor::kMbps, QStringLiteral("12,5")));
    f.trigger("Save");
    QCOMPARE(f.messages.texts(), QStringList{"Not a valid number !"});
    // Grid row 1 is reported as Row 2, because rows in messages are counted from 1.
    QCOMPARE(f.messages.messages()[0].detail, QStringLiteral("Row 2, column \"Mbps\": \"12,5\" is not a number"));
    QVERIFY(!QFileInfo::exists(QDir(f.workDir).filePath("Pri.mod")));
    QVERIFY(f.edit(1, BitrateEditor::kMbps, QStringLiteral("12.5")));
    // An empty Type cell is reported with empty quotes, on Row 4 for grid row 3.
    QVERIFY(f.edit(3, BitrateEditor::kType, QString()));
    f.trigger("Save");
    QCOMPARE(f.messages.messages().back().detail, QStringLiteral("Row 4, column \"Type\": \"\" is not a number"));
  }

  void aTypedCommaBecomesThePoint() {
    Fixture f;
    f.open(f.put("Pri.bin", Pri()));
    f.window.show();
    QTableView* grid = f.window.grid();
    grid->setCurrentIndex(kvtestui::Index(grid, 0, BitrateEditor::kMbps));
    grid->edit(kvtestui::Index(grid, 0, BitrateEditor::kMbps));
    auto* editor = grid->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->clear();
    // The cell editor drops the letter and turns the comma into a point as the keys arrive.
    QTest::keyClicks(editor, "2x4,5");
    QCOMPARE(editor->text(), QStringLiteral("24.5"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(f.cell(0, BitrateEditor::kMbps), QStringLiteral("24.5"));  // committed by a queued call
  }

  // Edited rows are unsaved: closing asks; Save writes Pri.mod, Discard
  // drops them, Cancel keeps the window with them.
  void editedRowsAskOnClose_data() { kvtestui::AddUnsavedCloseRows(); }
  void editedRowsAskOnClose() {
    // The rows come from AddUnsavedCloseRows in the _data slot; QFETCH reads this row's answer and
    // what closing means.
    QFETCH(kvui::SaveChoice, answer);
    QFETCH(kvtestui::CloseMeans, means);
    Fixture f;
    f.open(f.put("Pri.bin", Pri()));
    f.window.show();
    QVERIFY(f.edit(0, BitrateEditor::kMbps, QStringLiteral("30.5")));
    // CloseAnswering closes the window giving the answer, and returns the question that was asked.
    QCOMPARE(kvtestui::CloseAnswering(f, f.window, answer, means),
             QStringLiteral("The bitrate table was changed and is not saved. Save it to Pri.mod ?"));
    QCOMPARE(f.window.isVisible(), answer == kvui::SaveChoice::Cancel);
    QCOMPARE(QFileInfo::exists(QDir(f.workDir).filePath("Pri.mod")), answer == kvui::SaveChoice::Save);
    // Only Save writes Pri.mod, with the edit at row 0's Mbps, word 201.
    if (answer == kvui::SaveChoice::Save) QCOMPARE(std::bit_cast<float>(kvtest::U32At(f.mod(), 256 + 4 * 201)), 30.5f);
    if (answer == kvui::SaveChoice::Cancel) QCOMPARE(f.cell(0, BitrateEditor::kMbps), QStringLiteral("30.5"));
  }

  // Open replaces the rows shown: edits not saved are asked about first;
  // Cancel keeps them, Save writes them before the other file is shown.
  void openAsksAboutEditsFirst() {
    Fixture f;
    f.open(f.put("Pri.bin", Pri()));
    QVERIFY(f.edit(0, BitrateEditor::kMbps, QStringLiteral("30.5")));
    const QString other = f.put("x/Sec1.bin", Pri());
    // With Cancel, the edited rows and the old file stay in place and the other file is not
    // opened.
    f.messages.answer(kvui::SaveChoice::Cancel);
    f.open(other);
    QCOMPARE(f.messages.texts(), QStringList{"The bitrate table was changed and is not saved. Save it to Pri.mod ?"});
    QCOMPARE(f.cell(0, BitrateEditor::kMbps), QStringLiteral("30.5"));
    f.messages.answer(kvui::SaveChoice::Save);
    f.open(other);
    // Waits for the runner before checking the saved copy and the newly opened file.
    QVERIFY(f.window.runner()->waitForIdle());
    QCOMPARE(std::bit_cast<float>(kvtest::U32At(f.mod(), 256 + 4 * 201)), 30.5f);
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Bitrate Editor (ver. 1.0 test) - Sec1.bin"));
    // Sec1.bin holds the same table, so its first Mbps reads 12.3 again rather than the edit.
    QCOMPARE(f.cell(0, BitrateEditor::kMbps), QStringLiteral("12.3"));
    QVERIFY(!f.window.hasUnsavedChanges());
  }

  void closingEmptiesTheWindow() {
    Fixture f;
    f.open(f.put("Pri.bin", Pri()));
    f.window.show();
    // Closing with nothing edited unloads the file: the grid, start address and status all end up
    // empty.
    f.window.close();
    QCOMPARE(kvtestui::Rows(f.window.grid()), 0);
    QVERIFY(f.window.startEdit()->text().isEmpty());
    QVERIFY(f.window.statusText().isEmpty());
    QVERIFY(!f.window.isLoaded());
  }
};

// QTEST_MAIN supplies main; the .moc include serves the Q_OBJECT class declared in this file.
QTEST_MAIN(BitrateEditorTest)
#include "bitrate_editor_test.moc"
