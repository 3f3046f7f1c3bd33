#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/common/file_io.h"
#include "core/common/progress.h"

namespace kv {

// The longest file name component the program writes, in bytes.
inline constexpr size_t kMaxNameBytes = 255;
// The longest host name a temporary file's name carries, in bytes (a host
// name has at most 64 on Linux).
inline constexpr size_t kMaxTemporaryHostBytes = 64;
// The most a temporary file's name adds to its target's name, in bytes:
// ".tmp-", the host name, "-", a process id of up to 10 digits, "-" and 6
// letters or digits.
inline constexpr size_t kMaxTemporarySuffix = 5 + kMaxTemporaryHostBytes + 1 + 10 + 1 + 6;

// Safe output: writes into a temporary file beside the target and renames it
// over the target only on commit(). Destroyed without commit, it removes the
// temporary file and leaves any old target untouched.
//
// Where the file system allows it, the temporary file has no name until
// commit (O_TMPFILE), so even a killed process leaves nothing behind.
// Elsewhere its name is the target's followed by ".tmp-HOST-PID-XXXXXX"
// (this host's name, this process's id); it is removed on SIGINT, SIGTERM
// and SIGHUP once main() has called InstallTemporaryCleanup, and an
// OutputFile created later beside it removes it when it carries this host's
// name, the process PID no longer runs and it is older than a minute (a
// shared folder can hold another host's live temporary files, whose
// process ids mean nothing here).
//
// The target must be a regular file or not exist: a FIFO, a device, a
// socket or a folder is refused, naming it, before anything is written and
// again before the rename. A replaced file keeps its mode bits, and its
// owner and group where the system permits.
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
  // range the file does not hold. The bytes move inside the kernel where it
  // can (copy_file_range) and both offsets lie alike within a page, else
  // from a mapping of the input, else through a buffer. With `progress`, asks it
  // between chunks of about 1 MiB whether to stop (Progress::throwIfCancelled).
  void copyFrom(InputFile& in, uint64_t offset, uint64_t length, const Progress* progress = nullptr);
  // Reads back [offset, end) of what was written, in pieces.
  template <typename Sink>
  void forEachChunkFrom(uint64_t offset, Sink&& sink);

  // For a library that opens its output by name: gives the temporary file a
  // name beside the target (where it has none yet) and returns it. What is
  // written under that name, in place of the bytes written so far, is what
  // commit() puts in place.
  const fs::path& temporaryPath();

  uint64_t position() const { return position_; }
  const fs::path& target() const { return target_; }
  void commit();

 private:
  friend class OutputSet;

  void readBackAt(uint64_t offset, std::span<uint8_t> out);
  void flush();
  void writeThrough(const void* data, size_t length, uint64_t offset);
  // copyFrom's copy from a mapping of the input, a window at a time; returns
  // how much it copied, less than `length` when the input cannot be mapped,
  // ends early or the progress asks to stop.
  uint64_t copyMapped(InputFile& in, uint64_t offset, uint64_t length, const Progress* progress);
  // Links an unnamed temporary file in under a temporary name.
  void nameTemporary();
  // commit() in two steps: the complete file gets its temporary name and is
  // closed; then it is renamed over the target.
  void prepareCommit();
  void finishCommit();
  // An unnamed file whose target does not exist is linked in under the
  // target's own name in one step; false when that does not apply.
  bool linkAsNewTarget();

  fs::path target_;
  fs::path temp_;      // the temporary file's name; empty while it has none
  int fd_ = -1;
  int liveSlot_ = -1;  // where the signal cleanup knows temp_
  uint64_t position_ = 0;
  std::vector<uint8_t> pending_;  // written, not yet handed to the system
  bool committed_ = false;
  bool targetExisted_ = false;  // something had the target's name at the start
};

// Several outputs that appear together: each is written in full as an
// OutputFile, and commit() renames them into place only when every one is
// complete, so a failure, a cancel or a kill while they are written leaves
// all the old files and none of the new ones.
class OutputSet {
 public:
  // A new output of the set; the reference stays valid as long as the set.
  OutputFile& add(fs::path target);
  // Puts every output in place, in the order they were added.
  void commit();
  size_t size() const { return files_.size(); }

 private:
  std::vector<std::unique_ptr<OutputFile>> files_;
};

// Writes a whole buffer to `target` through an OutputFile.
void WriteFileAtomically(const fs::path& target, std::span<const uint8_t> data);

// Removes this process's named temporary files on SIGINT, SIGTERM and
// SIGHUP, then ends as the signal says. Takes over only signals nobody else
// handles (one ignored on purpose, or caught by the program, stays as it
// is). Called once by main() of each program, before any output is made;
// the library itself never changes how the process handles signals.
void InstallTemporaryCleanup();

namespace detail {
// Tests only: whether OutputFile may use unnamed temporary files (the
// default); off, it always writes under a named temporary file.
void AllowUnnamedTemporaries(bool allowed);
}  // namespace detail

template <typename Sink>
void OutputFile::forEachChunkFrom(uint64_t offset, Sink&& sink) {
  std::vector<uint8_t> buf(kCopyChunk);
  while (offset < position_) {
    size_t n = size_t(std::min<uint64_t>(position_ - offset, buf.size()));
    readBackAt(offset, std::span<uint8_t>(buf.data(), n));
    sink(std::span<const uint8_t>(buf.data(), n));
    offset += n;
  }
}

}  // namespace kv
