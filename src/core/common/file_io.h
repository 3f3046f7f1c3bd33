#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/progress.h"

namespace kv {

namespace fs = std::filesystem;

// UTF-8 text <-> path, the same on every platform.
fs::path PathFromUtf8(const std::string& text);
std::string PathToUtf8(const fs::path& path);

// A file opened read-only. Reads at absolute offsets; throws Error with the
// system's reason and the file name when the file cannot be opened or read.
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
  fs::path path_;
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
};

// Safe output: writes into a temporary file beside the target and renames it
// over the target only on commit(). Destroyed without commit, it removes the
// temporary file and leaves any old target untouched.
class OutputFile {
 public:
  explicit OutputFile(fs::path target);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(std::span<const uint8_t> data);
  void write(const void* data, size_t length);
  void fill(uint64_t count, uint8_t value);
  // Overwrites bytes at an earlier position; the write position stays at the end.
  void writeAt(uint64_t offset, std::span<const uint8_t> data);
  // Copies [offset, offset + length) of an input file to the end; refuses a
  // range the file does not hold. With `progress`, asks it between chunks of
  // about 1 MiB whether to stop (Progress::throwIfCancelled).
  void copyFrom(InputFile& in, uint64_t offset, uint64_t length, const Progress* progress = nullptr);
  // Reads back [offset, end) of what was written, in pieces.
  template <typename Sink>
  void forEachChunkFrom(uint64_t offset, Sink&& sink);

  uint64_t position() const { return position_; }
  const fs::path& target() const { return target_; }
  void commit();

 private:
  void readBackAt(uint64_t offset, std::span<uint8_t> out);

  fs::path target_;
  fs::path temp_;
  std::FILE* file_ = nullptr;
  uint64_t position_ = 0;
  bool committed_ = false;
};

// The error of a read that a file of `size` bytes cannot satisfy.
Error PastEndError(const fs::path& path, uint64_t offset, uint64_t length, uint64_t size);

// Writes a whole buffer to `target` through an OutputFile.
void WriteFileAtomically(const fs::path& target, std::span<const uint8_t> data);
// Reads a whole file; throws Error when it cannot, or when it is larger than `limit`.
std::vector<uint8_t> ReadWholeFile(const fs::path& path, uint64_t limit = uint64_t(1) << 31);

// Size of a file in bytes; throws Error when it cannot be determined.
uint64_t FileSize64(const fs::path& path);

// Creates a folder with all missing parents; throws Error when it cannot.
void CreateFolders(const fs::path& folder);

// The path of `name` + ".mod" in `folder` if such an entry exists, else of
// `name` + ".bin", else an empty path. Names are compared exactly, case
// included, against the folder listing.
fs::path FindSectionFile(const fs::path& folder, const std::string& name);

// Whether two names are equal without regard to the letter case of A-Z.
bool EqualNoCase(std::string_view a, std::string_view b);

// For a name relative to `folder` (which may contain subfolders, with "\" or
// "/" separators): if that subfolder holds a file named like it with the
// extension ".mod", compared without regard to letter case, returns the
// relative name of that file (folder part as given, file name as on disk);
// otherwise returns `relative` unchanged.
std::string FindModFile(const fs::path& folder, const std::string& relative);

// Turns a name read from inside a file ("res\a.bin", "dir/x") into a path
// below `folder`. Refuses with Error(message) any name that is empty, absolute,
// carries a drive letter or a root, or has an empty, "." or ".." component.
fs::path SafeJoin(const fs::path& folder, const std::string& nameFromFile, const std::string& message);

// Whether a folder exists.
bool FolderExists(const fs::path& folder);

}  // namespace kv

#include "core/common/file_io_inl.h"
