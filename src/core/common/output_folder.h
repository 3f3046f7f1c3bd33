#pragma once

#include <filesystem>
#include <string>

#include "core/common/error.h"
#include "core/common/file_io.h"

namespace kv {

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

// Turns a name read from inside a file ("res\a.bin", "dir/x") into a path
// below `folder`. Refuses with Error(message) any name that is empty, absolute,
// carries a drive letter or a root, or has an empty, "." or ".." component.
fs::path SafeJoin(const fs::path& folder, const std::string& nameFromFile, const std::string& message);

}  // namespace kv
