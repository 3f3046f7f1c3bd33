/*
 * Builds the core's single error type. The runtime_error text is the message with the detail on a
 * second line, or the message alone when the detail is empty, while kind, message and detail stay
 * separately readable. The helpers build the common errors for file access, damaged firmware and
 * cancellation.
 */
#include "core/common/error.h"

#include <cstring>

namespace kv {

namespace {
std::string Compose(const std::string& message, const std::string& detail) {
  return detail.empty() ? message : message + "\n" + detail;
}
}  // namespace

Error::Error(std::string message, std::string detail)
    : Error(ErrorKind::Refused, std::move(message), std::move(detail)) {}

Error::Error(ErrorKind kind, std::string message, std::string detail)
    : std::runtime_error(Compose(message, detail)),
      kind_(kind),
      message_(std::move(message)),
      detail_(std::move(detail)) {}

Error FileError(const std::string& what, const std::string& path, int errorNumber) {
  // An error number of 0 gives "unknown error" instead of strerror's text.
  std::string reason = errorNumber != 0 ? std::strerror(errorNumber) : "unknown error";
  return Error(ErrorKind::FileAccess, kFileError, what + " \"" + path + "\": " + reason);
}

Error FirmwareError(const std::string& detail) { return Error(ErrorKind::Damaged, kFirmwareError, detail); }

Error CancelledError() { return Error(ErrorKind::Cancelled, kCancelledText); }

}  // namespace kv
