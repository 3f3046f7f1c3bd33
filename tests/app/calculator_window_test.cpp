// The CRC-32 calculator: the order of its checks, what each leaves behind,
// and the key filters of its two fields.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/calculator_window.h"
#include "ui/ui_fixture.h"
#include "core/common/crc32.h"
#include "support/image_builder.h"
#include "ui/common/task_runner.h"

using kvtest::Bytes;
using kvtestui::AppFixture;
using kvtestui::WriteBytes;

namespace {

// Only the digits are padded and uppercased, while the "Crc = 0x" prefix is not; for example,
// 0xabc gives "Crc = 0x00000ABC". This must match the label text exactly.
QString CrcLabel(uint32_t crc) { return "Crc = 0x" + QString::number(crc, 16).rightJustified(8, '0').toUpper(); }
// The expected label for a range is the CRC-32 of the whole buffer passed in. Each row therefore
// supplies exactly the bytes the window should have read.
QString CrcLabel(const Bytes& bytes) { return CrcLabel(kv::Crc32Buf(bytes.data(), bytes.size())); }

// "Result", and the wait for the worker's answer.
void Compute(kvapp::CalculatorWindow& calc) {
  // computeResult only starts the work on the worker thread, so the label is not final until the
  // runner is idle.
  calc.computeResult();
  // A calculation that never ends stops the test run instead of letting the comparisons read a
  // stale label.
  kvtest::Require(calc.runner()->waitForIdle(), "the calculation did not end");
}

}  // namespace

class CalculatorWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void result_data() {
    QTest::addColumn<int>("select");  // 0 nothing, 1 "File", 2 "Section"
    QTest::addColumn<QString>("start");  // null: as the selection left it
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("message");
    QTest::addColumn<Bytes>("range");  // the bytes whose CRC-32 is shown
    QTest::addColumn<bool>("fileStays");

    // The header takes 0x100 bytes, so the payload is the last 0x20 bytes. The same 0x120-byte
    // pattern is written to data.bin in result().
    const Bytes file = kvtest::Pattern(0x120);  // a section header and 32 bytes
    const Bytes none;
    QTest::newRow("no file") << 0 << QString() << QString() << "No file selected !" << none << false;
    QTest::newRow("empty start") << 1 << "" << QString() << "Numeric field can not be empty !" << none << true;
    QTest::newRow("empty end") << 1 << QString() << "" << "Numeric field can not be empty !" << none << true;
    // The fields are hexadecimal, so "121" means 0x121, one byte past the end of the 0x120-byte
    // file.
    QTest::newRow("longer than the file") << 1 << "0" << "121" << "Invalid file size !" << none << true;
    // Unlike the empty-field and size rows, the negative-size rows expect the selected file to be
    // dropped.
    QTest::newRow("start equals end") << 1 << "10" << "10" << "File size is negative !" << none << false;
    QTest::newRow("start above end") << 1 << "20" << "10" << "File size is negative !" << none << false;
    QTest::newRow("whole file") << 1 << QString() << QString() << "" << file << false;
    // selectSection puts 00000100 in the start field, so the range runs from byte 256 to byte 288.
    QTest::newRow("section payload") << 2 << QString() << QString() << "" << Bytes(file.begin() + 256, file.end())
                                     << false;
    // Past the end of the file, zeros stand in for the missing bytes.
    Bytes tail(file.begin() + 0x110, file.end());
    // Bytes 0x110 to 0x120 are 16 real bytes, and 0x128 - 0x110 = 0x18 is 24. The last 8 expected
    // bytes are therefore zeros.
    tail.resize(0x18, 0);
    QTest::newRow("range past the end") << 1 << "110" << "128" << "" << tail << false;
  }
  void result() {
    QFETCH(int, select);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, message);
    QFETCH(Bytes, range);
    QFETCH(bool, fileStays);
    AppFixture app;
    kvapp::CalculatorWindow calc(*app.context);
    const QString path = QDir(app.workDir).filePath("data.bin");
    WriteBytes(path, kvtest::Pattern(0x120));
    // This queues the answer for the next file dialog. In the "no file" row nothing opens a
    // dialog, so the answer is never used.
    app.dialogs.push(path);
    if (select == 1) calc.selectFile();
    if (select == 2) calc.selectSection();
    // Both kinds of selection set the end field to the file length, written as 8 hex digits.
    if (select) QCOMPARE(calc.endField()->text(), QString("00000120"));
    if (!start.isNull()) calc.startField()->setText(start);
    if (!end.isNull()) calc.endField()->setText(end);

    Compute(calc);
    // Each row expects at most one message, and every message must be a warning.
    QCOMPARE(app.messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    for (const auto& m : app.messages.messages()) QCOMPARE(m.icon, kvui::MessageIcon::Warning);
    // When no CRC is computed, the label keeps the bare "Crc = 0x" prefix with no digits.
    QCOMPARE(calc.resultLabel()->text(), range.empty() ? QString("Crc = 0x") : CrcLabel(range));
    // A successful result drops the selected file, just as a negative size does. The next Result
    // then needs a new selection.
    QCOMPARE(calc.selectedFile().isEmpty(), !fileStays);
  }

  void secondResultNeedsANewFile() {
    AppFixture app;
    kvapp::CalculatorWindow calc(*app.context);
    const QString path = QDir(app.workDir).filePath("Pri.bin");
    const Bytes section = kvtest::Section(kvtest::Pattern(1000));
    WriteBytes(path, section);
    app.dialogs.push(path);
    calc.selectSection();
    QCOMPARE(calc.startField()->text(), QString("00000100"));
    Compute(calc);
    // The range after the header is what the header's Crc32 covers.
    QCOMPARE(calc.resultLabel()->text(), CrcLabel(kvtest::U32At(section, 0)));
    // The first result dropped the file, so repeating Result without selecting again warns and
    // resets the label.
    Compute(calc);
    QCOMPARE(app.messages.texts(), QStringList{"No file selected !"});
    QCOMPARE(calc.resultLabel()->text(), QString("Crc = 0x"));
  }

  // A file of gigabytes is read on the worker: the window keeps handling
  // events, its controls are off meanwhile, and hiding it stops the reading
  // without a message.
  void largeFileComputesOnTheWorkerAndHidingCancels() {
    AppFixture app;
    kvapp::CalculatorWindow calc(*app.context);
    const QString path = QDir(app.workDir).filePath("huge.bin");
    WriteBytes(path, Bytes{1});
    // The qint64 cast keeps 5 << 30 from overflowing int. Resizing the file extends its length
    // without writing data.
    QVERIFY(QFile::resize(path, qint64(5) << 30));  // sparse: nothing is written
    app.dialogs.push(path);
    calc.show();
    calc.selectFile();
    // FFFFFFFF is the largest value 8 hex digits hold. A read of about 4 GiB is still running when
    // the checks below look at the window.
    calc.endField()->setText("FFFFFFFF");  // the 4 GiB the field can take
    calc.computeResult();
    // computeResult returned while the read goes on, and the Result button stays off until it
    // ends.
    QVERIFY(calc.runner()->isBusy());
    QVERIFY(!calc.resultButton()->isEnabled());
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    // QTRY_VERIFY keeps processing events while it waits. The timer ticking shows the event loop
    // runs during the read.
    QTRY_VERIFY(ticks >= 3);
    // Hiding must stop the read, and waitForIdle then confirms the worker has ended.
    calc.hide();
    QVERIFY(calc.runner()->waitForIdle());
    QCOMPARE(app.messages.texts(), QStringList());
    // "0x" is the text hiding leaves, as hidingResetsEverything also shows, not the "Crc = 0x" of
    // a refused Result.
    QCOMPARE(calc.resultLabel()->text(), QString("0x"));
    QVERIFY(calc.selectedFile().isEmpty());
    QVERIFY(calc.resultButton()->isEnabled());
  }

  void cancelledSelectionKeepsNoFile() {
    AppFixture app;
    kvapp::CalculatorWindow calc(*app.context);
    // No dialog answer is pushed, so the selection is cancelled.
    calc.endField()->setText("123");
    calc.selectSection();
    // The start field is set even though no file was chosen, while the end field keeps its text.
    QCOMPARE(calc.startField()->text(), QString("00000100"));
    QCOMPARE(calc.endField()->text(), QString("123"));
    QVERIFY(calc.selectedFile().isEmpty());
  }

  void hidingResetsEverything() {
    AppFixture app;
    kvapp::CalculatorWindow calc(*app.context);
    const QString path = QDir(app.workDir).filePath("x.bin");
    WriteBytes(path, kvtest::Pattern(50));
    app.dialogs.push(path);
    calc.show();
    calc.selectSection();
    // The label is set by hand so the test shows that hiding resets it whatever it holds.
    calc.resultLabel()->setText("Crc = 0x12345678");
    calc.hide();
    QVERIFY(calc.selectedFile().isEmpty());
    QCOMPARE(calc.startField()->text(), QString("00000000"));
    QCOMPARE(calc.endField()->text(), QString("00000000"));
    QCOMPARE(calc.resultLabel()->text(), QString("0x"));
  }

  void keyFilters_data() {
    QTest::addColumn<bool>("endField");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    // Characters that are not hex digits are dropped one by one as they are typed.
    QTest::newRow("start takes hex digits") << false << "12abCDgz!-" << "12abCD";
    QTest::newRow("end takes hex digits") << true << "12abCD9g x" << "12abCD9";
    // The ninth and tenth characters are refused because the field holds at most 8.
    QTest::newRow("at most 8 characters") << false << "0123456789" << "01234567";
  }
  void keyFilters() {
    QFETCH(bool, endField);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    AppFixture app;
    kvapp::CalculatorWindow calc(*app.context);
    calc.show();
    QLineEdit* field = endField ? calc.endField() : calc.startField();
    field->clear();
    field->setFocus();
    QTest::keyClicks(field, typed);
    QCOMPARE(field->text(), expected);
  }

  // Keys that type no digit keep their work in both fields: Delete removes
  // the character after the cursor, Tab and Shift+Tab move between the
  // fields. Each key comes with the text an X11 desktop sends with it.
  void editingAndFocusKeysPass_data() {
    QTest::addColumn<bool>("endField");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("keyText");
    QTest::addColumn<QString>("text");  // the field's text afterwards
    QTest::addColumn<bool>("focusOnEnd");
    // 0x7F is the text that comes with the Delete key on X11, as the comment above says.
    const QString del(QChar(0x7F));
    QTest::newRow("Delete in start") << false << int(Qt::Key_Delete) << 0 << del << "234" << false;
    QTest::newRow("Delete in end") << true << int(Qt::Key_Delete) << 0 << del << "234" << true;
    QTest::newRow("Tab to end") << false << int(Qt::Key_Tab) << 0 << "\t" << "1234" << true;
    QTest::newRow("Shift+Tab to start") << true << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "\t" << "1234"
                                        << false;
  }
  void editingAndFocusKeysPass() {
    QFETCH(bool, endField);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, keyText);
    QFETCH(QString, text);
    QFETCH(bool, focusOnEnd);
    AppFixture app;
    kvapp::CalculatorWindow calc(*app.context);
    calc.show();
    QLineEdit* field = endField ? calc.endField() : calc.startField();
    field->setText("1234");
    field->setFocus();
    // With the cursor at the start, Delete removes the "1" and leaves "234". Tab leaves the text
    // as it was.
    field->home(false);
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key(key), keyText, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(field->text(), text);
    QCOMPARE(calc.focusWidget(), focusOnEnd ? calc.endField() : calc.startField());
  }

  // Backspace deletes; a paste takes hexadecimal text, also with a "0x"
  // prefix or blanks around it, and refuses anything else whole.
  void backspaceAndPaste_data() {
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("hex") << "aBc9" << "12" << "12aBc9";
    QTest::newRow("prefix and blanks") << " 0x0000ABCD\n" << "" << "0000ABCD";
    QTest::newRow("not hex") << "zz99" << "12" << "12";
    // "0x" with no digits after it counts as not hexadecimal, so the field keeps "12".
    QTest::newRow("prefix alone") << "0x" << "12" << "12";
    // Pasting "1234567" after "12" would make 9 characters, one over the limit, so the whole paste
    // is refused.
    QTest::newRow("too long for the field") << "1234567" << "12" << "12";
  }
  void backspaceAndPaste() {
    QFETCH(QString, clipboard);
    QFETCH(QString, before);
    QFETCH(QString, after);
    AppFixture app;
    kvapp::CalculatorWindow calc(*app.context);
    calc.show();
    QApplication::clipboard()->setText(clipboard);
    // Both fields share the same Backspace and paste rules, so each is checked in turn with the
    // same clipboard.
    for (QLineEdit* field : {calc.startField(), calc.endField()}) {
      field->setText("1234");
      field->setFocus();
      field->end(false);
      // The cursor was moved to the end, so Backspace removes the last character, "4".
      QTest::keyClick(field, Qt::Key_Backspace);
      QCOMPARE(field->text(), QString("123"));
      field->setText(before);
      field->end(false);
      QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
      QCOMPARE(field->text(), after);
    }
  }

  // Escape closes the calculator, also from inside a field.
  void escapeCloses() {
    AppFixture app;
    kvapp::CalculatorWindow calc(*app.context);
    calc.show();
    calc.startField()->setFocus();
    // The key goes to the field, not the window, so the field must let Escape through to close the
    // calculator.
    QTest::keyClick(calc.startField(), Qt::Key_Escape);
    QVERIFY(!calc.isVisible());
  }
};

QTEST_MAIN(CalculatorWindowTest)
#include "calculator_window_test.moc"
