#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

#include "core/common/error.h"
#include "core/common/progress.h"

class QProgressBar;
class QPushButton;
class QThread;

namespace kvui {

// Runs one core call at a time on a worker thread, so the window stays
// responsive. While it runs, the blocked widgets (the window's menus) are
// disabled so that no second command starts; the progress the call reports
// moves the progress bar through queued calls; the result or the kv::Error
// comes back on the window's thread.
class TaskRunner : public QObject {
  Q_OBJECT

 public:
  // `progressBar` may be null. The runner is a child of `parent`.
  explicit TaskRunner(QProgressBar* progressBar, QObject* parent = nullptr);
  // Waits for a running call to end; its result is dropped.
  ~TaskRunner() override;

  // Adds a widget that is disabled while a call runs (a menu bar, a button).
  void addBlockedWidget(QWidget* widget);

  // True while a call runs or its result has not been delivered yet.
  bool isBusy() const { return busy_; }

  // Asks the running call to stop: its Progress reports isCancelled() from
  // now on. A call that then ends with an error was cancelled: neither
  // `done` nor `failed` runs, the progress bar goes back to 0, and only
  // finished() is emitted. Does nothing while no call runs.
  void cancel();
  // A "Cancel" button that is shown only while a call runs and cancels it.
  QPushButton* createCancelButton(QWidget* parent);

  // Starts `work` on the worker thread with a Progress that feeds the
  // progress bar. When it returns, `done` runs on this object's thread; when
  // it throws, `failed` does (a std::exception other than kv::Error arrives
  // as a kv::Error carrying its text). Without `failed` the error is shown
  // through the message sink with the blocked widgets' window as parent.
  // Refuses (returns false, starts nothing) while another call is busy.
  bool run(std::function<void(kv::Progress&)> work, std::function<void()> done,
           std::function<void(const kv::Error&)> failed = {});

  // Typed form: the value `work` returns is handed to `done` (R must be
  // default-constructible).
  template <typename R>
  bool run(std::function<R(kv::Progress&)> work, std::function<void(R&)> done,
           std::function<void(const kv::Error&)> failed = {}) {
    auto result = std::make_shared<R>();
    return run([work = std::move(work), result](kv::Progress& p) { *result = work(p); },
               [done = std::move(done), result] { done(*result); }, std::move(failed));
  }

  // Processes events until no call is busy or `timeoutMs` has passed;
  // returns whether the runner is idle. For tests and shutdown.
  bool waitForIdle(int timeoutMs = 30000);

 signals:
  // A call started / its result (or error) has just been delivered.
  void started();
  void finished();

 private:
  struct Job;
  void deliver(std::shared_ptr<Job> job);
  void setBlocked(bool blocked);

  QPointer<QProgressBar> progress_;
  QList<QPointer<QWidget>> blocked_;
  QThread* thread_ = nullptr;
  std::shared_ptr<std::atomic<bool>> cancelled_;  // of the running call
  bool busy_ = false;
};

}  // namespace kvui
