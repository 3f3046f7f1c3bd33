#pragma once

// Where the file of a section or of a ROM entry is found in a working
// folder: the user's last save (.mod) before what was extracted (.bin).

#include <filesystem>
#include <string>

namespace kv {

namespace fs = std::filesystem;

// The path of `name` + ".mod" in `folder` if such an entry exists, else of
// `name` + ".bin", else an empty path. Names are compared exactly, case
// included, against the folder listing.
fs::path FindSectionFile(const fs::path& folder, const std::string& name);

// For a name relative to `folder` (which may contain subfolders, with "\" or
// "/" separators): if that subfolder holds a file named like it with the
// extension ".mod", compared without regard to letter case, returns the
// relative name of that file (folder part as given, file name as on disk);
// otherwise returns `relative` unchanged.
std::string FindModFile(const fs::path& folder, const std::string& relative);

}  // namespace kv
