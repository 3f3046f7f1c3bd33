#pragma once

// The ROM entry list: the directories of the ROM files of a sections folder,
// one row per entry, as the Rom editor's grid and `kestrova-cli rom list`
// show them.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/error.h"
#include "resources/rom/rom_format.h"

namespace kv {

// One directory entry of one ROM file.
struct RomEntry {
  // 1-based index in its directory plus 1000 * variant: 1..1000 for Rom.bin,
  // 1001..2000 for Rom1.bin, 2001..3000 for Rom2.bin.
  int Num = 0;
  // The name shown and used as the path below the Rom folder: the stored
  // name with backslash separators (its bytes taken as Latin-1, in UTF-8),
  // after `marks` "#" characters that keep repeated names apart.
  std::string Name;
  // NameFile exactly as read; generation stores it back unchanged.
  std::string storedName;
  int marks = 0;
  uint32_t Offset = 0;
  uint32_t Length = 0;
  bool Selected = true;
  bool Repeated = false;  // the name occurs more than once (drawn in red)

  int variant() const { return RomVariantOfNum(Num); }
};

using RomEntryList = std::vector<RomEntry>;

// An unmarked, selected entry for a stored name.
RomEntry MakeRomEntry(int num, std::string_view storedName, uint32_t offset, uint32_t length);

// The name a stored name is shown under: "/" becomes "\", bytes from 0x80 up
// are the Latin-1 characters of the same code, encoded as UTF-8.
std::string RomDisplayName(std::string_view storedName);

// The variant's section file name ("Rom.bin", "Rom1.bin", "Rom2.bin") when
// the sections folder holds an entry of exactly that name, case included.
std::optional<std::string> FindRomFile(const std::filesystem::path& sectionsFolder, int variant);

// Appends the directory of a ROM file to `list`, numbered for `variant`,
// selects every entry of the list and marks repeated names. The directory is
// checked against the file first and refused with RomErrorText(file name),
// leaving `list` as it was: a file too short for the header block, a count
// above 1000, a directory that does not fit in the file, an entry whose data
// lies past the end of the file.
void ReadRomDirectory(const std::filesystem::path& romFile, int variant, RomEntryList& list);

// Marks repeated names over the whole list, in order: an entry whose shown
// name an earlier entry already holds gets "#" marks in front, as many as it
// takes to find a name no earlier entry holds, and it and every entry whose
// name it passed are flagged Repeated. A name that occurs three times ends as
// "x", "#x", "##x"; a stored name that begins with "#" is passed like a mark
// ("#x", "x", "x" end as "#x", "x", "##x"), so every entry unpacks to a file
// of its own. Names already distinct are left as they are, so the list can
// be marked again after more entries are appended. Runs in O(n log n) (a
// directory of thousands of equal names included) plus the marks it writes.
void MarkDuplicateNames(RomEntryList& list);

// Number of Selected entries (of every variant when `variant` is negative).
int CountSelected(const RomEntryList& list, int variant = -1);

// The ROM files found in a sections folder and their combined directory.
struct RomSet {
  // Per variant, the path of its ROM file when it is listed, else empty.
  std::array<std::filesystem::path, kRomVariantCount> files;
  RomEntryList entries;

  bool empty() const;
  std::string statusText() const;  // Found N files
};

// FindRomFile and ReadRomDirectory for variants 0, 1, 2 in that order. A
// refused file throws; when `refused` is given it is left out instead and its
// error appended there.
RomSet ListRomFiles(const std::filesystem::path& sectionsFolder, std::vector<Error>* refused = nullptr);

// The warning shown when no ROM file is present.
inline constexpr const char* kRomNotFound = "File \"Rom.bin\" not found !";

}  // namespace kv
