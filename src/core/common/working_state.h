#pragma once

// Where the user's work stands. Three questions every command that reads a
// resource or writes outputs asks before it touches anything:
// - which file does the work continue from (the user's last save, NAME.mod,
//   wins over the original NAME.bin);
// - would a save drop changes that an earlier save holds;
// - would an output replace a file the user changed after this program
//   wrote it (or a file this program never wrote).
// And one thing it says afterwards: where every output went.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kv {

// The CRC-32 and length of a file's bytes: enough to tell whether it changed.
struct FileDigest {
  uint32_t crc = 0;
  uint64_t size = 0;

  static FileDigest of(std::span<const uint8_t> bytes);
  // The digest of a file on disk; nothing when it cannot be read.
  static std::optional<FileDigest> ofFile(const std::filesystem::path& path);
  std::string text() const;  // "0x1234ABCD 1078"
  static std::optional<FileDigest> parse(const std::string& text);
  bool operator==(const FileDigest&) const = default;
};

// The file a piece of work starts from and the file its save writes.
struct WorkingFile {
  std::filesystem::path source;  // the file that is read
  std::filesystem::path target;  // NAME.mod beside it: where a save goes

  // Whether `target` exists and is not the file the work started from, so
  // that a save would replace the changes it holds.
  bool saveDropsEdits() const;
  // Whether the work continues from an earlier save.
  bool continuesMod() const { return source == target; }
};

// A resource of the Rom folder (`binName` is "strings.bin", "fonts.bin", ...):
// NAME.mod when it exists, else NAME.bin; with `fromOriginal`, NAME.bin.
// Both names are looked up without regard to the letter case of A-Z (an exact
// match first); the paths are those on disk where the files exist, else the
// names as given. The source may not exist: the caller refuses that with its
// own message.
WorkingFile FindWorkingFile(const std::filesystem::path& folder, const std::string& binName, bool fromOriginal);

// A file given by the user (Pri.bin or Pri.mod): the work reads exactly that
// file and saves NAME.mod beside it (the file itself when it is NAME.mod).
WorkingFile WorkingFileOf(const std::filesystem::path& given);

// The refusal of a save that would replace NAME.mod while the work started
// from another file; nothing when the save keeps every earlier change or
// `force` is set. The message reads "Pri.mod holds earlier changes: work on
// Pri.mod, or give --force to start again from Pri.bin".
void RequireSaveKeepsEdits(const WorkingFile& file, bool force);

// The files this program wrote into one output folder (a tree of glyph or
// menu pictures, the folder of a workbook), each with the digest of what was
// written, kept in the file ".kestrova-written" of that folder. A later run
// tells from it a file it wrote and nobody changed (replaced freely) from a
// file the user edited or that it never wrote (replaced only when asked to).
class WrittenRecord {
 public:
  static constexpr const char* kFileName = ".kestrova-written";

  // The record of `folder`; empty when the folder has none or it cannot be read.
  explicit WrittenRecord(std::filesystem::path folder);

  const std::filesystem::path& folder() const { return folder_; }
  // `relative` is a path below the folder with "/" separators ("Arial/0041.bmp").
  std::optional<FileDigest> find(const std::string& relative) const;
  void set(const std::string& relative, const FileDigest& digest);
  void erase(const std::string& relative);
  const std::map<std::string, FileDigest>& files() const { return files_; }
  // Writes the record through a temporary file renamed into place.
  void save() const;

 private:
  std::filesystem::path folder_;
  std::map<std::string, FileDigest> files_;
};

// An output about to be written into the record's folder: its relative path
// ("/" separators) and the digest of its new bytes.
struct PlannedOutput {
  std::string relative;
  FileDigest next;
};

// The planned outputs whose replacement would lose the user's work: the file
// exists, its bytes differ from the new ones, and they are not what the
// record says this program wrote there (changed since, or never written by
// this program). A file is read only when its size does not decide.
std::vector<std::string> EditedOutputs(const WrittenRecord& record, std::span<const PlannedOutput> planned);

// The message of an output refused because it holds the user's changes.
inline constexpr const char* kEditedFilesText = "Files changed since they were written !";

// Refuses (ErrorKind::HoldsEdits, kEditedFilesText) naming the first 20 of
// `edited`, the count and the folder; nothing when `edited` is empty or
// `force` is set.
void RequireNoEditedOutputs(const std::vector<std::string>& edited, const std::filesystem::path& folder, bool force);

// Where an operation's outputs went, for the front ends to say: single files
// by full path, trees of pictures or glyphs by their folder and count.
struct WrittenPaths {
  struct Tree {
    std::filesystem::path folder;
    size_t count = 0;
  };
  std::vector<std::filesystem::path> files;
  std::vector<Tree> trees;

  void addFile(std::filesystem::path path);
  void addTree(std::filesystem::path folder, size_t count);
  void append(const WrittenPaths& other);
  bool empty() const { return files.empty() && trees.empty(); }
  // One line each, files first: "/home/u/kv/FW.mod", "/home/u/kv/Fonts (412 files)".
  std::vector<std::string> lines() const;
};

}  // namespace kv
