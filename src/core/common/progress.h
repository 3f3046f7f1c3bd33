#pragma once

#include <cstdint>

#include "core/common/error.h"

namespace kv {

// Receives the progress of a long operation and tells it whether to stop.
// The desktop application forwards it to a progress bar across threads; the
// command line draws on a terminal; tests record it.
//
// Cancelling: a long operation asks isCancelled() between its steps (a file,
// an entry, a chunk of about 1 MiB) and, when it is set, throws
// CancelledError() (ErrorKind::Cancelled). The file it was writing is
// dropped, as on any failure (OutputFile without commit); files it completed
// before stay, as they do when a later step fails.
class Progress {
 public:
  virtual ~Progress() = default;
  virtual void setMaximum(int64_t maximum) = 0;
  virtual void setValue(int64_t value) = 0;
  // Whether the user has asked the operation to stop; may be called from
  // the operation's thread at any time.
  virtual bool isCancelled() const { return false; }

  void throwIfCancelled() const {
    if (isCancelled()) throw CancelledError();
  }
};

// Discards everything and never cancels; for callers that show no progress.
class NoProgress final : public Progress {
 public:
  void setMaximum(int64_t) override {}
  void setValue(int64_t) override {}
};

}  // namespace kv
