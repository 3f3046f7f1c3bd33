/*
 * Opens files for reading only when they are regular files, reads byte ranges at absolute offsets,
 * and wraps filesystem queries so that each failure becomes an Error naming the path in UTF-8.
 * RequireRegularFile checks by name before InputFile opens the file, and the constructor checks
 * the open descriptor again. readRange and ReadWholeFile build on readAt and turn a short read
 * into a past-end error. ReadWholeFile checks the size limit before it allocates.
 */
#include "core/common/file_io.h"

#include <cerrno>

#include "core/common/error.h"
#include "core/common/file_calls.h"
#include "core/common/hex.h"

namespace kv {

using namespace sys;

namespace sys {

// What a non-regular file is, for messages.
static std::string KindOf(const StatBuf& st) {
#ifdef _WIN32
  // Only folders and character devices are told apart here; every other kind falls through to the
  // generic phrase.
  if ((st.st_mode & _S_IFMT) == _S_IFDIR) return "a folder";
  if ((st.st_mode & _S_IFMT) == _S_IFCHR) return "a device";
  return "not a regular file";
#else
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISCHR(st.st_mode)) return "a character device";
  if (S_ISBLK(st.st_mode)) return "a block device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  return "not a regular file";
#endif
}

// Builds the refusal text, e.g. "\"/tmp/p\" is a FIFO, not a regular file; it is not read".
Error NotRegular(const fs::path& path, const StatBuf& st, const char* consequence) {
  return Error(ErrorKind::FileAccess, kFileError,
               "\"" + PathToUtf8(path) + "\" is " + KindOf(st) + ", not a regular file; " + consequence);
}

}  // namespace sys

// The range is shown as start..end: offset 0x10 and length 0x20 in a file of 0x18 bytes reads
// "0x00000010..0x00000030 lies past its end (0x00000018)".
Error PastEndError(const fs::path& path, uint64_t offset, uint64_t length, uint64_t size) {
  return Error(ErrorKind::FileAccess, kFileError,
               "Cannot read \"" + PathToUtf8(path) + "\": " + HexRange(offset, offset + length) +
                   " lies past its end (" + HexOffset(size) + ")");
}

// Copying the bytes into a u8string makes fs::path read them as UTF-8 rather than in the
// platform's narrow encoding.
fs::path PathFromUtf8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string PathToUtf8(const fs::path& path) {
  auto u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

void RequireRegularFile(const fs::path& path) {
  StatBuf st{};
  // A failing stat, including one for a missing file, is reported with errno as an open failure.
  if (StatPath(path, st) != 0) throw FileError("Cannot open", PathToUtf8(path), errno);
  if (!IsRegular(st)) throw NotRegular(path, st, "it is not read");
}

// ---------------------------------------------------------------------------
// InputFile

InputFile::InputFile(const fs::path& path) : path_(path) {
  // Checked before open(): opening a FIFO waits for a writer, opening a
  // device may act on it.
  RequireRegularFile(path);
#ifdef _WIN32
  // _O_BINARY stops line-end translation, and _O_NOINHERIT keeps the descriptor out of child
  // processes.
  fd_ = _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
  // Without blocking, in case the name was swapped for a FIFO since.
  do fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  while (fd_ < 0 && errno == EINTR);
#endif
  if (fd_ < 0) throw FileError("Cannot open", PathToUtf8(path), errno);
  StatBuf st{};
  // The type and size are taken from the descriptor, so they describe the file actually opened,
  // not whatever now carries the name.
  if (StatFd(fd_, st) != 0) {
    // errno is saved first because CloseFd may overwrite it.
    const int e = errno;
    CloseFd(fd_);
    throw FileError("Cannot read the size of", PathToUtf8(path), e);
  }
  if (!IsRegular(st)) {
    CloseFd(fd_);
    throw NotRegular(path, st, "it is not read");
  }
  // The size is fixed at open: a readAt starting at or past it returns 0 even if the file has
  // grown since.
  size_ = uint64_t(st.st_size);
}

InputFile::~InputFile() {
  if (fd_ >= 0) CloseFd(fd_);
}

// Loops because pread may return fewer bytes than asked, and stops at a zero return. With size
// 100, offset 90 and 20 bytes, the loop gets 10, then 0, and returns 10.
size_t InputFile::readAt(uint64_t offset, std::span<uint8_t> out) {
  if (offset >= size_ || out.empty()) return 0;
  size_t got = 0;
  while (got < out.size()) {
    const int64_t n = PRead(fd_, out.data() + got, out.size() - got, offset + got);
    if (n < 0) throw FileError("Cannot read", PathToUtf8(path_), errno);
    if (n == 0) break;
    got += size_t(n);
  }
  return got;
}

// Any short count, whether the range passes the recorded size or the file has shrunk, becomes a
// PastEndError.
std::vector<uint8_t> InputFile::readRange(uint64_t offset, size_t length) {
  std::vector<uint8_t> buf(length);
  size_t got = readAt(offset, buf);
  if (got != length) throw PastEndError(path_, offset, length, size_);
  return buf;
}

// ---------------------------------------------------------------------------

Error TooLargeError(const fs::path& path, const Limit& limit, uint64_t size) {
  return LimitError(ErrorKind::FileAccess, kFileError, "\"" + PathToUtf8(path) + "\"", limit, size);
}

std::vector<uint8_t> ReadWholeFile(const fs::path& path, const Limit& limit) {
  InputFile in(path);
  // The size recorded at open is checked before a buffer of that size is allocated.
  if (limit.exceeded(in.size())) throw TooLargeError(path, limit, in.size());
  return in.readRange(0, size_t(in.size()));
}

uint64_t FileSize64(const fs::path& path) {
  std::error_code ec;
  uint64_t size = fs::file_size(path, ec);
  if (ec) throw FileError("Cannot read the size of", PathToUtf8(path), ec.value());
  return size;
}

void CreateFolders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw FileError("Cannot create the folder", PathToUtf8(folder), ec.value());
}

bool FolderExists(const fs::path& folder) {
  std::error_code ec;
  // Any error, including a missing path, yields false instead of throwing.
  return fs::is_directory(folder, ec);
}

}  // namespace kv
