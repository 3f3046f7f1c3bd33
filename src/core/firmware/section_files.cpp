/*
 * Finds the file to use for a section or a ROM entry by listing the working folder, preferring a
 * .mod file over the .bin one.
 */
#include "core/firmware/section_files.h"

#include <algorithm>

#include "core/common/ascii.h"
#include "core/common/file_io.h"

namespace kv {

fs::path FindSectionFile(const fs::path& folder, const std::string& name) {
  const std::string bin = name + ".bin";
  const std::string mod = name + ".mod";
  fs::path found;
  std::error_code ec;
  // An error while opening or advancing the listing ends the loop quietly. The result is whatever
  // was found so far, which is an empty path if nothing matched.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = PathToUtf8(it->path().filename());
    // A .mod match returns at once, while a .bin match is only remembered, so the .mod wins
    // whatever order the listing gives.
    if (entry == mod) return it->path();
    if (entry == bin) found = it->path();
  }
  return found;
}

std::string FindModFile(const fs::path& folder, const std::string& relative) {
  std::string rel = relative;
  std::replace(rel.begin(), rel.end(), '\\', '/');
  size_t slash = rel.rfind('/');
  // For example, "sub\\a.bin": dirPart keeps "sub\\" as given, wanted is "a.mod", and the search
  // runs in folder/sub. A file "A.MOD" there gives "sub\\A.MOD".
  std::string dirPart = slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? rel : rel.substr(slash + 1);
  size_t dot = base.rfind('.');
  std::string wanted = (dot == std::string::npos ? base : base.substr(0, dot)) + ".mod";
  fs::path dir = folder / PathFromUtf8(slash == std::string::npos ? std::string() : rel.substr(0, slash));
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = PathToUtf8(it->path().filename());
    if (EqualNoCase(entry, wanted) && it->is_regular_file(ec)) return dirPart + entry;
  }
  return relative;
}

}  // namespace kv
