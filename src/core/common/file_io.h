#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/error.h"
#include "core/common/limits.h"
#include "core/common/progress.h"

namespace kv {

namespace fs = std::filesystem;

// UTF-8 text <-> path, the same on every platform.
fs::path PathFromUtf8(const std::string& text);
std::string PathToUtf8(const fs::path& path);

// The pieces in which files are streamed.
inline constexpr size_t kCopyChunk = size_t(1) << 20;

// A file opened read-only. Reads at absolute offsets; throws Error with the
// system's reason and the file name when the file cannot be opened or read.
// Only regular files are opened: a FIFO, a device or a socket is refused
// before it is opened (opening a FIFO for reading would wait for a writer).
class InputFile {
 public:
  explicit InputFile(const fs::path& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  uint64_t size() const { return size_; }
  const fs::path& path() const { return path_; }
  std::string name() const { return PathToUtf8(path_.filename()); }

  // Reads up to out.size() bytes at `offset`; returns how many were there.
  size_t readAt(uint64_t offset, std::span<uint8_t> out);
  // Reads exactly `length` bytes at `offset` (the caller has checked the
  // range against size()).
  std::vector<uint8_t> readRange(uint64_t offset, size_t length);
  // Streams [offset, offset + length) to `sink` in pieces.
  template <typename Sink>
  void forEachChunk(uint64_t offset, uint64_t length, Sink&& sink);

 private:
  friend class OutputFile;
  friend class FileMapping;

  fs::path path_;
  int fd_ = -1;
  uint64_t size_ = 0;
};

// The error of a read that a file of `size` bytes cannot satisfy.
Error PastEndError(const fs::path& path, uint64_t offset, uint64_t length, uint64_t size);

// The refusal of a file of `size` bytes, more than `limit` allows.
Error TooLargeError(const fs::path& path, const Limit& limit, uint64_t size);

// Reads a whole file; throws Error when it cannot, or when it is larger than `limit`.
std::vector<uint8_t> ReadWholeFile(const fs::path& path, const Limit& limit = limits::kWholeFile);

// Size of a file in bytes; throws Error when it cannot be determined.
uint64_t FileSize64(const fs::path& path);

// Refuses, naming `path`, anything there that is not a regular file (a FIFO,
// a device, a socket, a folder); a missing file is refused as well. Used
// before a file is opened for reading or its size is relied upon.
void RequireRegularFile(const fs::path& path);

// Creates a folder with all missing parents; throws Error when it cannot.
void CreateFolders(const fs::path& folder);

// Whether a folder exists.
bool FolderExists(const fs::path& folder);

template <typename Sink>
void InputFile::forEachChunk(uint64_t offset, uint64_t length, Sink&& sink) {
  std::vector<uint8_t> buf(size_t(std::min<uint64_t>(length, kCopyChunk)));
  while (length > 0) {
    size_t n = size_t(std::min<uint64_t>(length, buf.size()));
    size_t got = readAt(offset, std::span<uint8_t>(buf.data(), n));
    if (got == 0) break;
    sink(std::span<const uint8_t>(buf.data(), got));
    offset += got;
    length -= got;
  }
}

}  // namespace kv
