// The shared window pieces: task runner, message sink, status bar.
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "core/common/error.h"
#include "ui/common/message_sink.h"
#include "ui/common/status_bar.h"
#include "ui/common/task_runner.h"

using namespace kvui;

// Qt Test runs each private slot as one test case in declaration order, and a slot ending in _data
// supplies the rows for the slot of the same name.
class CommonTest : public QObject {
  Q_OBJECT

 private slots:
  // The work lambda must run off the main thread and the result lambda on it, and the Progress
  // calls must reach the bar given to the runner.
  void runnerDeliversResultOnWindowThread() {
    QProgressBar bar;
    TaskRunner runner(&bar);
    // The worker writes this and the test reads it only after waitForIdle, so the read never
    // overlaps the write.
    std::thread::id workerId;
    int got = 0;
    QVERIFY(runner.run<int>(
        [&](kv::Progress& p) {
          workerId = std::this_thread::get_id();
          p.setMaximum(10);
          p.setValue(10);
          return 42;
        },
        [&](int& v) {
          // A failing QCOMPARE here leaves only this lambda, but Qt Test still records the failure
          // against the test.
          QCOMPARE(QThread::currentThread(), qApp->thread());
          got = v;
        }));
    // The result arrives asynchronously, so `got` holds 42 only once waitForIdle has returned
    // true.
    QVERIFY(runner.waitForIdle());
    QCOMPARE(got, 42);
    QVERIFY(workerId != std::this_thread::get_id());
    QCOMPARE(bar.maximum(), 10);
    QCOMPARE(bar.value(), 10);
  }

  // The worker must not hold up the window: events keep flowing while the
  // call runs, the menus are disabled, and a second call is refused.
  void runnerBlocksSecondCallAndKeepsWindowResponsive() {
    QMenuBar menus;
    QProgressBar bar;
    TaskRunner runner(&bar);
    runner.addBlockedWidget(&menus);
    // Atomic because the worker polls it while the test thread sets it; a plain bool would be a
    // data race.
    std::atomic<bool> release{false};
    bool done = false;
    QVERIFY(runner.run([&](kv::Progress&) { while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1)); },
                       [&] { done = true; }));
    QVERIFY(runner.isBusy());
    QVERIFY(!menus.isEnabled());
    // A refused call returns false, and its result callback must never run; the QFAIL would fail
    // the test if it did.
    QVERIFY(!runner.run([](kv::Progress&) {}, [] { QFAIL("second call ran"); }));

    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // A 5 ms timer on the main thread: three ticks under QTRY_VERIFY, which spins the event loop,
    // show events being handled while the worker still loops.
    timer.start(5);
    QTRY_VERIFY(ticks >= 3);
    QVERIFY(!done);

    release = true;
    QVERIFY(runner.waitForIdle());
    QVERIFY(done);
    QVERIFY(menus.isEnabled());
  }

  // Kind 0 throws kv::Error with its own detail; kind 1 throws std::runtime_error, which is
  // expected to arrive with an empty detail.
  void runnerHandsErrorsBack_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("detail");
    QTest::newRow("kv::Error keeps text and detail") << 0 << "File firmware ERROR !" << "x.bin: too short";
    QTest::newRow("std::exception becomes its text") << 1 << "disk on fire" << "";
  }
  void runnerHandsErrorsBack() {
    QFETCH(int, kind);
    QFETCH(QString, message);
    QFETCH(QString, detail);
    QWidget window;
    QMenuBar menus(&window);
    TaskRunner runner(nullptr);
    runner.addBlockedWidget(&menus);
    // While alive, the recorder becomes the current sink and collects what ShowMessage would
    // display, as recorderRestoresPreviousSink shows.
    MessageRecorder recorder;
    bool done = false;
    QVERIFY(runner.run(
        [&](kv::Progress&) {
          if (kind == 0) throw kv::Error(message.toStdString(), detail.toStdString());
          throw std::runtime_error(message.toStdString());
        },
        [&] { done = true; }));
    QVERIFY(runner.waitForIdle());
    // A call that throws never reaches its result callback, yet the blocked menus are enabled
    // again afterwards.
    QVERIFY(!done);
    // Without a handler of its own the error goes to the message sink.
    QCOMPARE(recorder.messages().size(), 1);
    QCOMPARE(recorder.messages()[0].icon, MessageIcon::Warning);
    QCOMPARE(recorder.messages()[0].text, message);
    QCOMPARE(recorder.messages()[0].detail, detail);
    QVERIFY(menus.isEnabled());
  }

  // The Cancel button reaches the call through its Progress; the call ends
  // with the Cancelled error, which the runner does not report itself.
  void runnerCancelStopsTheCallQuietly() {
    QWidget window;
    QProgressBar bar(&window);
    TaskRunner runner(&bar);
    QPushButton* cancel = runner.createCancelButton(&window);
    window.show();
    MessageRecorder recorder;
    // The Cancel button stays hidden while idle and appears only while a call runs.
    QVERIFY(!cancel->isVisible());
    bool done = false;
    QVERIFY(runner.run(
        [](kv::Progress& p) {
          p.setMaximum(100);
          p.setValue(40);
          while (!p.isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          p.throwIfCancelled();
        },
        [&] { done = true; }));
    QVERIFY(cancel->isVisible());
    // QTRY_COMPARE because the worker's progress values reach the bar through the event loop.
    QTRY_COMPARE(bar.value(), 40);
    // The click sets the call's cancelled flag: the worker's loop ends and throwIfCancelled
    // throws, which the runner swallows without a message.
    cancel->click();
    QVERIFY(runner.waitForIdle());
    QVERIFY(!done);
    QVERIFY(recorder.messages().isEmpty());
    QVERIFY(!cancel->isVisible());

    // The next call starts uncancelled; one that completes despite a cancel
    // delivers its result.
    std::atomic<bool> started{false}, release{false}, cancelledAtStart{true};
    QVERIFY(runner.run(
        [&](kv::Progress& p) {
          cancelledAtStart = p.isCancelled();
          started = true;
          while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        [&] { done = true; }));
    // Waiting for `started` makes the cancel land while this call runs, not before it begins.
    QTRY_VERIFY(started);
    runner.cancel();
    release = true;
    QVERIFY(runner.waitForIdle());
    QVERIFY(!cancelledAtStart);
    QVERIFY(done);
  }

  void recorderRestoresPreviousSink() {
    // Recorders nest like a stack: each restores the sink that was current when it was created.
    MessageSink* before = &CurrentMessageSink();
    {
      MessageRecorder outer;
      {
        MessageRecorder inner;
        ShowMessage(nullptr, MessageIcon::Information, "inner");
        QCOMPARE(inner.texts(), QStringList{"inner"});
      }
      ShowMessage(nullptr, MessageIcon::Information, "outer");
      QCOMPARE(outer.texts(), QStringList{"outer"});
    }
    QCOMPARE(&CurrentMessageSink(), before);
  }

  void statusBarCarriesProgressInFirstPanel() {
    StatusBar bar;
    // A fixed width of 628 keeps the panel layout predictable; the progress bar is expected at x
    // 0, y 2, 250 wide, with the bar's height less 2.
    bar.resize(628, bar.sizeHint().height());
    bar.show();
    QCOMPARE(bar.statusText(), QString());
    QCOMPARE(bar.progressBar()->geometry(), QRect(0, 2, 250, bar.height() - 2));
    bar.setStatusText("Found 3 sections");
    QCOMPARE(bar.statusText(), QString("Found 3 sections"));
  }
};

// QTEST_MAIN supplies main(); the moc include provides the Q_OBJECT code for a class defined in a
// .cpp file.
QTEST_MAIN(CommonTest)
#include "common_test.moc"
