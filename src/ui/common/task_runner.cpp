/*
 * Runs one job at a time on a QThread, carries its progress to a progress bar and brings its
 * outcome back to the owner's thread. run() packs the work, the two callbacks and a BarProgress
 * into a shared Job, disables the blocked widgets and starts a thread that stores any exception in
 * the Job. The thread's finished() signal, queued to this object, calls deliver(). deliver()
 * re-enables the widgets, clears busy_ and job_, and then calls done or failed. cancel() only sets
 * a flag in the Job's BarProgress; the work itself has to poll isCancelled() and stop.
 */
#include "ui/common/task_runner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>

#include "ui/common/message_sink.h"

namespace kvui {

namespace {

// Forwards progress from the worker to the progress bar. The worker only
// stores the latest numbers; one queued update at a time carries them over,
// so a call that reports millions of steps cannot flood the event queue.
class BarProgress final : public kv::Progress {
 public:
  // Updates run on `context`'s thread; `context` outlives the worker.
  BarProgress(QObject* context, QProgressBar* bar) : context_(context) { state_->bar = bar; }

  // The value goes back to 0 so that the bar starts empty for the new range rather than keeping a
  // fill from an earlier stage.
  void setMaximum(int64_t maximum) override {
    state_->maximum.store(maximum);
    state_->value.store(0);
    post();
  }
  void setValue(int64_t value) override {
    state_->value.store(value);
    post();
  }
  bool isCancelled() const override { return cancelled_.load(); }
  void cancel() { cancelled_.store(true); }

 private:
  struct State {
    std::atomic<int64_t> maximum{0};
    std::atomic<int64_t> value{0};
    std::atomic<bool> pending{false};
    QPointer<QProgressBar> bar;  // touched on the window's thread only
  };

  void post() {
    // exchange() returns the old flag. While an update is already queued, a report only stores its
    // numbers, and the queued call reads the latest ones when it runs.
    if (state_->pending.exchange(true)) return;
    QMetaObject::invokeMethod(
        context_,
        [state = state_] {
          // The flag is cleared before the numbers are read, so a report that arrives while this
          // runs queues a fresh update instead of being lost.
          state->pending.store(false);
          QProgressBar* bar = state->bar.data();
          if (!bar) return;
          // Scale 64-bit counts into the bar's int range.
          const int64_t max = std::max<int64_t>(state->maximum.load(), 0);
          // Example: max = 5,000,000,000 exceeds INT_MAX (2,147,483,647), so scale = 2 + 1 = 3 and
          // the range becomes 0..1,666,666,666. A value of 3,000,000,000 then shows as
          // 1,000,000,000. A negative maximum was already turned into 0 above.
          const int64_t scale = max > INT_MAX ? max / INT_MAX + 1 : 1;
          bar->setRange(0, int(max / scale));
          // The clamp keeps a negative value, or one past the maximum, inside the bar's range.
          bar->setValue(int(std::clamp<int64_t>(state->value.load() / scale, 0, max / scale)));
        },
        Qt::QueuedConnection);
  }

  QObject* context_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::atomic<bool> cancelled_{false};
};

}  // namespace

// Shared by the worker lambda and the queued delivery. The worker writes error; deliver() reads it
// only after the thread has finished.
struct TaskRunner::Job {
  std::function<void(kv::Progress&)> work;
  std::function<void()> done;
  std::function<void(const kv::Error&)> failed;
  std::unique_ptr<BarProgress> progress;
  std::exception_ptr error;
};

TaskRunner::TaskRunner(QProgressBar* progressBar, QObject* parent) : QObject(parent), progress_(progressBar) {}

// The thread is joined without running the event loop. The queued deliver() is bound to this
// object, so it does not run after destruction, and done and failed are never called.
TaskRunner::~TaskRunner() {
  cancel();
  if (thread_) {
    thread_->wait();
    delete thread_;
  }
}

void TaskRunner::addBlockedWidget(QWidget* widget) { blocked_.append(widget); }

void TaskRunner::cancel() {
  // When no call runs, job_ is null and nothing happens.
  if (job_) job_->progress->cancel();
}

bool TaskRunner::isCancelling() const { return job_ && job_->progress->isCancelled(); }

QPushButton* TaskRunner::createCancelButton(QWidget* parent) {
  auto* button = new QPushButton(QStringLiteral("Cancel"), parent);
  button->setAutoDefault(false);
  // A button created while a call is already running starts out visible.
  button->setVisible(busy_);
  connect(button, &QPushButton::clicked, this, &TaskRunner::cancel);
  connect(this, &TaskRunner::started, button, &QWidget::show);
  connect(this, &TaskRunner::finished, button, &QWidget::hide);
  return button;
}

void TaskRunner::setBlocked(bool blocked) {
  for (const auto& w : blocked_)
    if (w) w->setEnabled(!blocked);
}

bool TaskRunner::run(std::function<void(kv::Progress&)> work, std::function<void()> done,
                     std::function<void(const kv::Error&)> failed) {
  // busy_ stays true until deliver(), not just until the work returns, so a second run() is
  // refused until the result has been handed over.
  if (busy_) return false;
  busy_ = true;
  auto job = std::make_shared<Job>();
  job->work = std::move(work);
  job->done = std::move(done);
  job->failed = std::move(failed);
  job->progress = std::make_unique<BarProgress>(this, progress_.data());

  // The previous call has already been delivered, which means its finished() was emitted. wait()
  // only covers the short span until the thread really ends; after that it can be deleted.
  if (thread_) {
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
  }
  setBlocked(true);
  // job_ is set before the thread starts, so cancel() works from the first moment.
  job_ = job;
  thread_ = QThread::create([job] {
    try {
      job->work(*job->progress);
    } catch (...) {
      job->error = std::current_exception();
    }
  });
  // finished() is emitted on the worker; the queued connection brings the
  // delivery to this object's thread after the work has returned.
  connect(thread_, &QThread::finished, this, [this, job] { deliver(job); }, Qt::QueuedConnection);
  emit started();
  thread_->start();
  return true;
}

void TaskRunner::deliver(std::shared_ptr<Job> job) {
  setBlocked(false);
  // busy_ and job_ are cleared before the callbacks run, so done or failed may start the next
  // run() themselves.
  busy_ = false;
  job_.reset();
  if (!job->error) {
    if (job->done) job->done();
  } else {
    // This placeholder is replaced in every catch branch below.
    kv::Error error("");
    try {
      std::rethrow_exception(job->error);
    } catch (const kv::Error& e) {
      error = e;
    } catch (const std::exception& e) {
      error = kv::Error(kv::ErrorKind::Internal, e.what());
    } catch (...) {
      error = kv::Error(kv::ErrorKind::Internal, "Unknown error !");
    }
    if (job->failed) {
      job->failed(error);
    } else if (error.kind() != kv::ErrorKind::Cancelled) {  // a cancel was asked for: nothing to report
      // The dialog's parent is the window of the first blocked widget that still exists, or null
      // when there is none.
      QWidget* parent = nullptr;
      for (const auto& w : blocked_)
        if (w) {
          parent = w->window();
          break;
        }
      ShowError(parent, error);
    }
  }
  // Emitted after the callbacks. Anything connected to finished() therefore sees the call's
  // effects and an idle runner.
  emit finished();
}

bool TaskRunner::waitForIdle(int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  // processEvents() lets the queued deliver() run on this thread. The 1 ms sleep keeps the loop
  // from spinning while the worker is still busy.
  while (busy_ && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (busy_) QThread::msleep(1);
  }
  return !busy_;
}

}  // namespace kvui
