#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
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
// comes back on the window's thread. cancel() sets the call's
// Progress::isCancelled(), and the call ends with the Cancelled error at its
// next check.
class TaskRunner : public QObject {
  Q_OBJECT

 public:
  // `progressBar` may be null. The runner is a child of `parent`.
  explicit TaskRunner(QProgressBar* progressBar, QObject* parent = nullptr);
  // Cancels a running call and waits for it to end, without running the
  // event loop; its result is dropped.
  ~TaskRunner() override;

  // Adds a widget that is disabled while a call runs (a menu bar, a button).
  void addBlockedWidget(QWidget* widget);

  // True while a call runs or its result has not been delivered yet.
  bool isBusy() const { return busy_; }

  // Starts `work` on the worker thread with a Progress that feeds the
  // progress bar. When it returns, `done` runs on this object's thread; when
  // it throws, `failed` does (a std::exception other than kv::Error arrives
  // as a kv::Error of kind Internal carrying its text). Without `failed` the
  // error is shown through the message sink with the blocked widgets' window
  // as parent, except a Cancelled one, which was asked for.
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

  // Asks the running call to stop (its Progress reports isCancelled()); it
  // then ends with kv::ErrorKind::Cancelled, which arrives like any error.
  // Does nothing when no call runs.
  void cancel();
  // True from cancel() until the cancelled call has been delivered.
  bool isCancelling() const;
  // A "Cancel" button that is shown only while a call runs and cancels it.
  QPushButton* createCancelButton(QWidget* parent);

  // Processes events until no call is busy or `timeoutMs` has passed;
  // returns whether the runner is idle. For tests.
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
  std::shared_ptr<Job> job_;  // the call running or not yet delivered
  bool busy_ = false;
};

}  // namespace kvui
