#pragma once

#include <stdexcept>
#include <string>

namespace kv {

// The one error type of the core. `message` is the text the user sees in the
// message box (for example "File firmware ERROR !"); `detail` says what was
// wrong and where (file name, field, offset) and may be empty.
class Error : public std::runtime_error {
 public:
  explicit Error(std::string message, std::string detail = {});

  const std::string& message() const noexcept { return message_; }
  const std::string& detail() const noexcept { return detail_; }

 private:
  std::string message_;
  std::string detail_;
};

// Message texts shared by several operations.
inline constexpr const char* kFirmwareError = "File firmware ERROR !";
inline constexpr const char* kFormatNotSupported = "File format is not supported !";
inline constexpr const char* kPathNotFound = "Specified path was not found !";
inline constexpr const char* kCancelledText = "Operation cancelled !";

// Text used when a file cannot be opened, read or written; the detail names
// the file and carries the system's own reason.
inline constexpr const char* kFileError = "File access ERROR !";

// Builds the error for a failed file operation from errno-style information.
Error FileError(const std::string& what, const std::string& path, int errorNumber);

// What a cancelled operation throws.
Error CancelledError();

}  // namespace kv
