#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/error.h"
#include "core/common/progress.h"

namespace kv {

namespace fs = std::filesystem;

// UTF-8 text <-> path, the same on every platform.
fs::path PathFromUtf8(const std::string& text);
std::string PathToUtf8(const fs::path& path);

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

  fs::path path_;
  int fd_ = -1;
  uint64_t size_ = 0;
};

// Safe output: writes into a temporary file beside the target and renames it
// over the target only on commit(). Destroyed without commit, it removes the
// temporary file and leaves any old target untouched.
//
// Where the file system allows it, the temporary file has no name until
// commit (O_TMPFILE), so even a killed process leaves nothing behind.
// Elsewhere its name is the target's followed by ".tmp-PID-XXXXXX"; it is
// removed on SIGINT, SIGTERM and SIGHUP, and an OutputFile created later
// beside it removes it once the process PID no longer runs.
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

// The folder that a tree of outputs is written into: unpacked ROM entries,
// the carried palettes, glyph and menu pictures, palette working folders.
// Every writer of such a tree turns names into paths through it. The folder
// is created when missing and resolved to its real path once; a path handed
// out lies below that real path, and is refused, before anything is written,
// when a symbolic link stands anywhere between the folder and the output
// (so nothing lands outside the folder the user chose), when a file stands
// where a folder is needed, or when a name component is longer than 255
// bytes or the whole path longer than the system takes.
class OutputFolder {
 public:
  // Refusals carry `message` (the caller's own text, File "Rom.bin" ERROR !
  // for instance) and a detail naming the path.
  explicit OutputFolder(const fs::path& folder, std::string message = kFileError);

  // The folder's real path.
  const fs::path& path() const { return root_; }
  // A name read from a file ("res\a.bin"): SafeJoin's rules, then the checks above.
  fs::path join(const std::string& nameFromFile) const;
  // A relative path the program chose itself ("pal/std.pal"), checked the same way.
  fs::path below(const fs::path& relative) const;
  // Creates the folders between path() and `target` (a path from join or
  // below), refusing a symbolic link or a file met on the way.
  void createFoldersFor(const fs::path& target) const;
  // A folder below path() ("PNG/Group #1"), checked as below() does, a
  // folder already there included; created with the folders before it.
  fs::path makeFolder(const fs::path& relative) const;

 private:
  fs::path check(const fs::path& relative, const std::string& shown, bool isFolder = false) const;
  void createFolders(const fs::path& relativeFolder) const;

  fs::path root_;
  std::string message_;
};

// The error of a read that a file of `size` bytes cannot satisfy.
Error PastEndError(const fs::path& path, uint64_t offset, uint64_t length, uint64_t size);

// Writes a whole buffer to `target` through an OutputFile.
void WriteFileAtomically(const fs::path& target, std::span<const uint8_t> data);
// Reads a whole file; throws Error when it cannot, or when it is larger than `limit`.
std::vector<uint8_t> ReadWholeFile(const fs::path& path, uint64_t limit = uint64_t(1) << 31);

// Size of a file in bytes; throws Error when it cannot be determined.
uint64_t FileSize64(const fs::path& path);

// Refuses, naming `path`, anything there that is not a regular file (a FIFO,
// a device, a socket, a folder); a missing file is refused as well. Used
// before a file is opened for reading or its size is relied upon.
void RequireRegularFile(const fs::path& path);

// The longest file name component the program writes, in bytes.
inline constexpr size_t kMaxNameBytes = 255;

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

namespace detail {
// Tests only: whether OutputFile may use unnamed temporary files (the
// default); off, it always writes under a named temporary file.
void AllowUnnamedTemporaries(bool allowed);
}  // namespace detail

}  // namespace kv

#include "core/common/file_io_inl.h"
