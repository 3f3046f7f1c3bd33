/*
 * Turns names into checked paths below one resolved folder, and creates the folders those paths
 * need. The constructor creates the folder and resolves it to its real path once. join runs
 * SafeJoin on a name read from a file and passes the result, made relative to the root, to check;
 * below and makeFolder pass a relative path the program chose. check walks the path one component
 * at a time before anything is created, and createFolders refuses a symbolic link again while it
 * creates each folder.
 */
#include "core/common/output_folder.h"

#include <cerrno>

#include "core/common/output_file.h"

namespace kv {

// ---------------------------------------------------------------------------
// OutputFolder

namespace {

// The longest path the program writes (PATH_MAX with its terminating zero,
// less what a temporary name may add).
constexpr size_t kMaxPathBytes = 4095 - kMaxTemporarySuffix;

}  // namespace

// The folder is created first because fs::canonical fails on a path that does not exist. root_
// then holds the real path with links resolved, and every later path is built on it.
OutputFolder::OutputFolder(const fs::path& folder, std::string message) : message_(std::move(message)) {
  CreateFolders(folder);
  std::error_code ec;
  root_ = fs::canonical(folder, ec);
  if (ec) throw FileError("Cannot open the folder", PathToUtf8(folder), ec.value());
}

fs::path OutputFolder::check(const fs::path& relative, const std::string& shown, bool isFolder) const {
  // refuse always throws; its fs::path return type only lets callers write "return refuse(...)". A
  // name longer than 60 bytes is shown as its first 40 bytes plus "...".
  auto refuse = [&](const std::string& why) -> fs::path {
    const std::string name = shown.size() > 60 ? shown.substr(0, 40) + "..." : shown;
    throw Error(message_, "\"" + name + "\" is not written: " + why);
  };
  // An empty, absolute or root-named path is refused before the walk, so `full` can only grow
  // below root_.
  if (relative.empty() || relative.is_absolute() || relative.has_root_name()) {
    return refuse("it does not name a file below \"" + PathToUtf8(root_) + "\"");
  }
  fs::path full = root_;
  // Once a component is missing, nothing after it can exist. The remaining components still get
  // their name checks but no file system lookup.
  bool exists = true;  // whether `full` exists so far
  // left counts the components after the current one: for "a/b/c" it is 2, then 1, then 0. So left
  // == 0 marks the last component.
  auto left = std::distance(relative.begin(), relative.end());
  for (const fs::path& part : relative) {
    --left;
    const std::string name = PathToUtf8(part);
    if (name.empty() || name == "." || name == "..") return refuse("it does not name a file below the folder");
    if (name.size() > kMaxNameBytes) {
      return refuse("the name \"" + name.substr(0, 40) + "...\" is " + std::to_string(name.size()) +
                    " bytes long, more than the " + std::to_string(kMaxNameBytes) + " a file system takes");
    }
    full /= part;
    if (!exists) continue;
    std::error_code ec;
    // symlink_status does not follow a link, so the link itself is seen and refused. A failing
    // lookup counts as not found.
    const fs::file_status st = fs::symlink_status(full, ec);
    if (ec || st.type() == fs::file_type::not_found) {
      exists = false;
      continue;
    }
    if (st.type() == fs::file_type::symlink) {
      return refuse("\"" + PathToUtf8(full) + "\" is a symbolic link, and nothing is written through it");
    }
    // Every component before the last must be a folder, and with isFolder the last one must be
    // too. An existing folder is therefore accepted for makeFolder.
    if ((left > 0 || isFolder) && st.type() != fs::file_type::directory) {
      return refuse("\"" + PathToUtf8(full) + "\" is a file where a folder is needed");
    }
    if (left == 0 && !isFolder && st.type() == fs::file_type::directory) {
      return refuse("\"" + PathToUtf8(full) + "\" is a folder");
    }
  }
  // The length is measured on the whole path after the walk, root included. kMaxPathBytes already
  // leaves room for a temporary file's suffix.
  if (full.native().size() > kMaxPathBytes) {
    return refuse("its path is " + std::to_string(full.native().size()) + " bytes long, more than the " +
                  std::to_string(kMaxPathBytes) + " the program writes");
  }
  return full;
}

fs::path OutputFolder::join(const std::string& nameFromFile) const {
  // SafeJoin refuses unsafe names first. lexically_relative(root_) turns its result back into the
  // components below the root, and refusals show the name as it was read.
  return check(SafeJoin(root_, nameFromFile, message_).lexically_relative(root_), nameFromFile);
}

fs::path OutputFolder::below(const fs::path& relative) const {
  return check(relative, PathToUtf8(relative));
}

void OutputFolder::createFoldersFor(const fs::path& target) const {
  // Only paths below root_ are accepted. For any other path, lexically_relative yields an empty
  // path or one starting with "..", and that is reported as an internal error.
  const fs::path relative = target.lexically_relative(root_);
  if (relative.empty() || *relative.begin() == "..") {
    throw Error(ErrorKind::Internal, message_, "\"" + PathToUtf8(target) + "\" lies outside " + PathToUtf8(root_));
  }
  createFolders(relative.parent_path());
}

fs::path OutputFolder::makeFolder(const fs::path& relative) const {
  // check runs with isFolder set before anything is created. It returns the full path, while
  // createFolders takes the relative one.
  const fs::path full = check(relative, PathToUtf8(relative), true);
  createFolders(relative);
  return full;
}

void OutputFolder::createFolders(const fs::path& relativeFolder) const {
  fs::path full = root_;
  for (const fs::path& part : relativeFolder) {
    full /= part;
    std::error_code ec;
    // create_directory returns true only when it made the folder. Otherwise the loop looks at what
    // already stands under that name.
    if (fs::create_directory(full, ec)) continue;
    const fs::file_status st = fs::symlink_status(full, ec);
    if (st.type() == fs::file_type::symlink) {
      throw Error(message_, "\"" + PathToUtf8(full) + "\" is a symbolic link, and nothing is written through it");
    }
    // An existing folder passes. The error code here comes from symlink_status; when that lookup
    // succeeded, a non-folder holds the name and ENOTDIR is reported.
    if (st.type() != fs::file_type::directory) {
      throw FileError("Cannot create the folder", PathToUtf8(full), ec ? ec.value() : ENOTDIR);
    }
  }
}

fs::path SafeJoin(const fs::path& folder, const std::string& nameFromFile, const std::string& message) {
  auto refuse = [&](const char* why) -> fs::path {
    throw Error(message, "Name \"" + nameFromFile + "\" " + why + "; it is not written outside \"" +
                             PathToUtf8(folder) + "\"");
  };
  // Whole-name checks come before splitting. A zero byte would cut the name short at the system's
  // level.
  if (nameFromFile.empty()) return refuse("is empty");
  if (nameFromFile.find('\0') != std::string::npos) return refuse("contains a zero byte");
  // A second character of ':', as in "C:x", is a drive letter. A ':' anywhere else is refused per
  // component below.
  if (nameFromFile.size() >= 2 && nameFromFile[1] == ':') return refuse("carries a drive letter");
  if (nameFromFile.front() == '/' || nameFromFile.front() == '\\') return refuse("is absolute");
  fs::path result = folder;
  size_t start = 0;
  // The name is split on both '/' and '\\'. Looping while start <= size makes a trailing separator
  // produce a last empty component: "dir/" gives "dir", then "", which is refused.
  while (start <= nameFromFile.size()) {
    size_t end = nameFromFile.find_first_of("/\\", start);
    if (end == std::string::npos) end = nameFromFile.size();
    std::string part = nameFromFile.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return refuse("has an empty, \".\" or \"..\" component");
    if (part.find(':') != std::string::npos) return refuse("contains \":\"");
    result /= PathFromUtf8(part);
    // This skips the separator. After the last component end equals the size, so start passes it
    // and the loop ends.
    start = end + 1;
  }
  return result;
}

}  // namespace kv
