#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kv {

// What went wrong, for front ends that react to more than the text: they
// branch on the kind, never on the message.
enum class ErrorKind : uint8_t {
  Refused,      // the request or its input is refused (the default)
  FileAccess,   // a file or folder cannot be opened, read, written or replaced
  Unsupported,  // a file that is not of a format the program reads
  Damaged,      // a file of a known format contradicts itself or ends too early
  NotFound,     // a folder or file the command needs is not there
  EmptyRange,   // a byte range of zero or negative length
  Unlisted,     // section files for slots that Hdr.bin does not list
  Cancelled,    // the user stopped the operation; the file being written was dropped
  HoldsEdits,   // an output would replace changes the user made; asked for again with force
  Internal,     // a fault of the program itself
};

// The one error type of the core. `message` is the text the user sees in the
// message box (for example "File firmware ERROR !"); `detail` says what was
// wrong and where (file name, field, offset) and may be empty.
class Error : public std::runtime_error {
 public:
  explicit Error(std::string message, std::string detail = {});
  Error(ErrorKind kind, std::string message, std::string detail = {});

  ErrorKind kind() const noexcept { return kind_; }
  const std::string& message() const noexcept { return message_; }
  const std::string& detail() const noexcept { return detail_; }

 private:
  ErrorKind kind_ = ErrorKind::Refused;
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

// "File firmware ERROR !" for an image or Hdr.bin that contradicts itself.
Error FirmwareError(const std::string& detail);

// What a cancelled operation throws.
Error CancelledError();

}  // namespace kv
