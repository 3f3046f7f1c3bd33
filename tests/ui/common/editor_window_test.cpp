// The frame of the editor windows: its one close policy for every way of
// closing, and the caption naming the file shown. A small window with a
// switchable change and save stands for the editors.
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <QThread>

#include "core/common/error.h"
#include "ui/common/editor_window.h"
#include "ui/common/window_tools.h"
#include "ui/ui_fixture.h"

using kvtestui::CloseBy;
using kvtestui::CloseMeans;
using kvui::SaveChoice;

namespace {

// How the test window's save ends.
enum class SaveEnds { Saved, Refused, SavedOnWorker, FailsOnWorker };

// An editor whose unsaved flag and save outcome the tests set, with counters that show how often
// save and hidden ran.
class TestWindow final : public kvui::EditorWindow {
 public:
  explicit TestWindow(kvui::AppContext& context)
      : EditorWindow(context, QStringLiteral("Test Editor (ver. 1.0)"), Footer::StatusBar) {
    // A " File " menu with Save, plus the frame's Exit item, gives the tests the Exit way of
    // closing.
    addItem(addMenu(QStringLiteral(" File ")), QStringLiteral("Save"), &TestWindow::save);
    addExitItem(QStringLiteral(" Exit "));
    setContent(new QVBoxLayout);
  }

  // Reported as the unsaved state; closing asks a question only while it is true.
  bool changed = false;
  SaveEnds saveEnds = SaveEnds::Saved;
  // Counts every call to save, whatever its outcome.
  int saves = 0;
  int hides = 0;

  bool hasUnsavedChanges() const override { return changed; }

  // Saved clears the flag at once and Refused keeps it; the worker cases run on the runner, which
  // clears the flag in its done callback or reports the thrown error through failCommand.
  void save() {
    ++saves;
    switch (saveEnds) {
      case SaveEnds::Saved:
        changed = false;
        break;
      case SaveEnds::Refused:
        break;
      case SaveEnds::SavedOnWorker:
      case SaveEnds::FailsOnWorker:
        // The outcome is captured by value, so the worker body reads no member of the window.
        runner()->run([fails = saveEnds == SaveEnds::FailsOnWorker](kv::Progress&) {
          if (fails) throw kv::Error("File \"test.mod\" ERROR !");
        },
                      [this] { changed = false; }, [this](const kv::Error& e) { failCommand(e); });
        break;
    }
  }

  // A command that runs until it is cancelled.
  void runUntilCancelled() {
    // Ends only by cancellation: it polls throwIfCancelled every millisecond, so cancelling makes
    // it throw and go to the error callback.
    runner()->run(
        [](kv::Progress& progress) {
          for (;;) {
            progress.throwIfCancelled();
            QThread::msleep(1);
          }
        },
        [] {}, [this](const kv::Error& e) { failCommand(e); });
  }

 protected:
  // The close question's Save answer reaches save() through this, as the saves counts in the tests
  // show.
  void saveChanges() override { save(); }
  // Counted so that the tests can check the window was hidden exactly once.
  void hidden() override { ++hides; }
};

}  // namespace

Q_DECLARE_METATYPE(SaveEnds)

class EditorWindowTest : public QObject {
  Q_OBJECT

  struct Fixture : kvtestui::EditorFixture<TestWindow> {
    // Every fixture shows its window, so each way of closing has something to hide.
    Fixture() { window.show(); }
    // Keeps only the questions, so warnings such as a failed save are not counted as questions.
    QStringList questions() const {
      QStringList texts;
      for (const auto& m : messages.messages())
        if (m.icon == kvui::MessageIcon::Question) texts << m.text;
      return texts;
    }
  };

 private slots:
  void closesEveryWayWithoutAQuestionWhenNothingChanged_data() {
    QTest::addColumn<CloseMeans>("means");
    QTest::newRow("Exit") << CloseMeans::Exit;
    QTest::newRow("Escape") << CloseMeans::Escape;
    QTest::newRow("close box") << CloseMeans::CloseBox;
  }
  void closesEveryWayWithoutAQuestionWhenNothingChanged() {
    QFETCH(CloseMeans, means);
    Fixture f;
    CloseBy(f.window, means);
    QVERIFY(!f.window.isVisible());
    // hidden() runs once, whatever the way of closing.
    QCOMPARE(f.window.hides, 1);
    QVERIFY(f.messages.messages().isEmpty());
  }

  void unsavedChangesAskSaveDiscardOrCancel_data() {
    QTest::addColumn<CloseMeans>("means");
    QTest::addColumn<SaveChoice>("answer");
    QTest::addColumn<SaveEnds>("saveEnds");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("saves");
    // Three ways of closing times six outcomes give 18 rows, each with whether the window closes
    // and how many saves run.
    const std::pair<const char*, CloseMeans> means[] = {
        {"Exit", CloseMeans::Exit}, {"Escape", CloseMeans::Escape}, {"close box", CloseMeans::CloseBox}};
    for (const auto& [name, m] : means) {
      // Names each row as "<means>, <outcome>", for example "Exit, Save refused".
      auto row = [&](const char* what) -> QTestData& { return QTest::newRow(qPrintable(QString("%1, %2").arg(name, what))); };
      row("Save") << m << SaveChoice::Save << SaveEnds::Saved << true << 1;
      // save runs but leaves the flag set, so the window stays open.
      row("Save refused") << m << SaveChoice::Save << SaveEnds::Refused << false << 1;
      row("Save on the worker") << m << SaveChoice::Save << SaveEnds::SavedOnWorker << true << 1;
      // The worker throws, so the window stays open and the error text becomes the last message.
      row("Save failing on the worker") << m << SaveChoice::Save << SaveEnds::FailsOnWorker << false << 1;
      row("Discard") << m << SaveChoice::Discard << SaveEnds::Saved << true << 0;
      row("Cancel") << m << SaveChoice::Cancel << SaveEnds::Saved << false << 0;
    }
  }
  void unsavedChangesAskSaveDiscardOrCancel() {
    QFETCH(CloseMeans, means);
    QFETCH(SaveChoice, answer);
    QFETCH(SaveEnds, saveEnds);
    QFETCH(bool, closed);
    QFETCH(int, saves);
    Fixture f;
    f.window.changed = true;
    f.window.saveEnds = saveEnds;
    f.messages.answer(answer);
    CloseBy(f.window, means);
    // Lets a save running on the worker finish before the window's state is checked.
    QVERIFY(f.window.runner()->waitForIdle());
    QCOMPARE(f.questions(), QStringList{"Changes are not saved. Save them ?"});
    QCOMPARE(f.window.saves, saves);
    QCOMPARE(!f.window.isVisible(), closed);
    // A window that stays keeps its changes; one that closed was saved or dropped them.
    QCOMPARE(f.window.changed, !closed || answer == SaveChoice::Discard);
    if (saveEnds == SaveEnds::FailsOnWorker) QCOMPARE(f.messages.lastText(), QStringLiteral("File \"test.mod\" ERROR !"));
  }

  // While a command runs, closing asks to stop it: No keeps the window and
  // the command; Yes stops it and the window closes once it has ended. A
  // second request meanwhile asks nothing more.
  void closingWhileACommandRunsAsksToStopIt() {
    Fixture f;
    f.window.runUntilCancelled();
    // false answers No to the stop question, so the command goes on running.
    f.messages.answer(false);
    f.window.close();
    QCOMPARE(f.questions(), QStringList{QString::fromLatin1(kvui::kStopCommandQuestion)});
    QVERIFY(f.window.isVisible());
    QVERIFY(f.window.runner()->isBusy());
    QVERIFY(!f.window.runner()->isCancelling());

    f.messages.answer(true);
    // Escape is a second request to close; this time Yes asks the command to stop.
    QTest::keyClick(&f.window, Qt::Key_Escape);
    QVERIFY(f.window.runner()->isCancelling());
    QVERIFY(f.window.isVisible());  // until the command has stopped
    // A third request while the command is stopping asks nothing more: there are still only two
    // questions.
    f.window.close();
    QCOMPARE(f.questions().size(), 2);
    QVERIFY(f.window.runner()->waitForIdle());
    QVERIFY(!f.window.isVisible());
    QCOMPARE(f.window.hides, 1);
    // A cancel was asked for: no message, the status says so.
    QCOMPARE(f.messages.messages().size(), 2);
    QCOMPARE(f.window.statusText(), QString::fromLatin1(kv::kCancelledText));
  }

  // Stopped, the command leaves changes behind that are asked about as usual.
  void closingWhileACommandRunsThenAsksAboutChanges() {
    Fixture f;
    f.window.changed = true;
    f.window.runUntilCancelled();
    f.messages.answer(true);
    // Answers are taken in the order queued: Yes to the stop question, then Cancel to the changes
    // question.
    f.messages.answer(SaveChoice::Cancel);
    f.window.close();
    QVERIFY(f.window.runner()->waitForIdle());
    QCOMPARE(f.questions(), (QStringList{QString::fromLatin1(kvui::kStopCommandQuestion), "Changes are not saved. Save them ?"}));
    QVERIFY(f.window.isVisible());
    QVERIFY(f.window.changed);
  }

  void captionNamesTheFileShown() {
    Fixture f;
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Test Editor (ver. 1.0)"));
    // Only the file name goes into the caption, not its folder.
    f.window.setShownFile(QDir(f.appDir).filePath("Rom/strings.mod"));
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Test Editor (ver. 1.0) - strings.mod"));
    // Several files are named in the caption, joined by ", ".
    f.window.setShownFiles({"/x/Rom.bin", "/x/Rom2.bin"});
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Test Editor (ver. 1.0) - Rom.bin, Rom2.bin"));
    // An empty path takes the file name out of the caption.
    f.window.setShownFile({});
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Test Editor (ver. 1.0)"));
  }
};

QTEST_MAIN(EditorWindowTest)
#include "editor_window_test.moc"
