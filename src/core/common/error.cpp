#include "core/common/error.h"

#include <cstring>

namespace kv {

namespace {
std::string Compose(const std::string& message, const std::string& detail) {
  return detail.empty() ? message : message + "\n" + detail;
}
}  // namespace

Error::Error(std::string message, std::string detail)
    : std::runtime_error(Compose(message, detail)),
      message_(std::move(message)),
      detail_(std::move(detail)) {}

Error FileError(const std::string& what, const std::string& path, int errorNumber) {
  std::string reason = errorNumber != 0 ? std::strerror(errorNumber) : "unknown error";
  return Error(kFileError, what + " \"" + path + "\": " + reason);
}

Error CancelledError() { return Error(kCancelledText); }

}  // namespace kv
