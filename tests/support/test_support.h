#pragma once

// Helpers every core test can use: "this call is refused with this
// message", a progress recorder that can also cancel, and a fixture check
// that stops the test instead of letting it run on half-built data.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/error.h"
#include "core/common/output_file.h"
#include "core/common/progress.h"

namespace kvtest {

// The kv::Error that `call` throws, or nothing when it returns normally.
// Any other exception passes through and fails the test.
template <typename F>
std::optional<kv::Error> ErrorOf(F&& call) {
  try {
    call();
  } catch (const kv::Error& e) {
    return e;
  }
  return std::nullopt;
}

// Passes when `call` throws a kv::Error whose message is exactly `message`
// and whose detail contains `detailPart` (when given):
//   EXPECT_TRUE(kvtest::Refuses([&] { kv::OpenImage(p); }, kv::kFirmwareError, "2048 bytes"));
template <typename F>
::testing::AssertionResult Refuses(F&& call, std::string_view message, std::string_view detailPart = {}) {
  const std::optional<kv::Error> e = ErrorOf(std::forward<F>(call));
  if (!e) return ::testing::AssertionFailure() << "not refused (expected \"" << message << "\")";
  if (e->message() != message || e->detail().find(detailPart) == std::string::npos) {
    return ::testing::AssertionFailure() << "refused with \"" << e->message() << "\" | \"" << e->detail()
                                         << "\", expected \"" << message << "\" with \"" << detailPart << "\"";
  }
  return ::testing::AssertionSuccess();
}

// The same, also requiring the error's kind.
template <typename F>
::testing::AssertionResult Refuses(F&& call, kv::ErrorKind kind, std::string_view message,
                                   std::string_view detailPart = {}) {
  const std::optional<kv::Error> e = ErrorOf(std::forward<F>(call));
  if (e && e->kind() != kind) {
    return ::testing::AssertionFailure() << "refused with \"" << e->message() << "\" of kind " << int(e->kind())
                                         << ", expected kind " << int(kind);
  }
  return Refuses([&] { if (e) throw *e; }, message, detailPart);
}

// Keeps what an operation reports as its progress. With `cancelAfter` set,
// isCancelled() turns true once that many values have been reported (0:
// from the start).
struct RecordingProgress : kv::Progress {
  int64_t maximum = -1;
  std::vector<int64_t> values;
  int cancelAfter = -1;
  mutable int cancelQueries = 0;  // how often the operation asked

  void setMaximum(int64_t m) override { maximum = m; }
  void setValue(int64_t v) override { values.push_back(v); }
  bool isCancelled() const override {
    ++cancelQueries;
    return cancelAfter >= 0 && int(values.size()) >= cancelAfter;
  }
};

// Thrown by Require: gtest reports it as a failure of the running test and
// ends that test, where an ASSERT inside a helper would only leave the helper.
struct FixtureFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Checks a step of building a fixture (a file written, a folder made); stops
// the test with `what` when it did not work.
inline void Require(bool ok, const std::string& what) {
  if (!ok) throw FixtureFailure("fixture failed: " + what);
}

// While it lives, every OutputFile writes under a named temporary file, as
// on a file system without unnamed files.
struct NamedTemporariesOnly {
  NamedTemporariesOnly() { kv::detail::AllowUnnamedTemporaries(false); }
  ~NamedTemporariesOnly() { kv::detail::AllowUnnamedTemporaries(true); }
  NamedTemporariesOnly(const NamedTemporariesOnly&) = delete;
  NamedTemporariesOnly& operator=(const NamedTemporariesOnly&) = delete;
};

}  // namespace kvtest
