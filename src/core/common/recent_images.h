#pragma once

#include <string>
#include <vector>

#include "core/common/ini_file.h"

namespace kv {

// The images the user opened last, newest first, kept in the settings file
// under [RECENT] as File1 .. File5 (full paths).
inline constexpr const char* kRecentSection = "RECENT";
inline constexpr size_t kRecentImagesMax = 5;

// The list as stored; empty and repeated entries are skipped.
std::vector<std::string> ReadRecentImages(const IniFile& ini);

// Puts `path` at the head of the list (taking it out of its old place) and
// keeps the newest five.
void AddRecentImage(IniFile& ini, const std::string& path);

}  // namespace kv
