/*
 * Keeps the recent-image list in the settings file. ReadFrom collects paths from File1 onward,
 * skipping empty and repeated ones, and AddRecentImage rebuilds the whole section inside one edit
 * of the document.
 */
#include "core/common/recent_images.h"

#include <algorithm>

namespace kv {

namespace {

// Keys are 1-based: index 0 is "File1".
std::string KeyOf(size_t index) { return "File" + std::to_string(index + 1); }

std::vector<std::string> ReadFrom(const IniDocument& doc) {
  std::vector<std::string> out;
  for (size_t i = 0; i < kRecentImagesMax; ++i) {
    std::string path = doc.get(kRecentSection, KeyOf(i), "");
    if (!path.empty() && std::find(out.begin(), out.end(), path) == out.end()) out.push_back(std::move(path));
  }
  return out;
}

}  // namespace

std::vector<std::string> ReadRecentImages(const IniFile& ini) { return ReadFrom(ini.load()); }

void AddRecentImage(IniFile& ini, const std::string& path) {
  ini.edit([&](IniDocument& doc) {
    std::vector<std::string> list = ReadFrom(doc);
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
    list.insert(list.begin(), path);
    if (list.size() > kRecentImagesMax) list.resize(kRecentImagesMax);
    // The section is erased before the list is written back, so no stale key survives past the new
    // list's length.
    doc.eraseSection(kRecentSection);
    for (size_t i = 0; i < list.size(); ++i) doc.set(kRecentSection, KeyOf(i), list[i]);
  });
}

}  // namespace kv
