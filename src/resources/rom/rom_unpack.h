#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/common/ini_file.h"
#include "core/common/progress.h"
#include "resources/rom/rom_directory.h"

namespace kv {

// Writes the Selected entries of `variant` from `romFile` into `romFolder`
// (which must exist): each under its shown name, backslashes as folder
// levels, missing folders created, an empty entry as an empty file. Then
// records the ROM file's header fields under the variant's settings section
// ("ROM", "ROM1", "ROM2"), also when no entry is selected.
//
// Every selected entry is checked before the first file is written, and the
// whole call refused with RomErrorText(file name) when one fails: a name that
// would lead outside the Rom folder (absolute, drive letter, "..", empty
// component), data past the end of the file, or two entries that would land on
// the same file or on each other's folder.
//
// The progress value runs from `progressBase` + 1, one step per file.
// Returns the number of files written.
int UnpackRom(const std::filesystem::path& romFile, const std::filesystem::path& romFolder, int variant,
              const RomEntryList& list, IniFile& ini, Progress& progress, int64_t progressBase = 0);

// The whole "UnPack" command: creates the Rom folder when missing, checks the
// selected entries of every listed ROM file, then unpacks them in variant
// order. The progress maximum is the number of selected entries. A cancel
// stops between files; files written before stay.
struct RomUnpackResult {
  int files = 0;                   // entries written
  std::string statusText() const;  // N unpacked file(s)
};
RomUnpackResult UnpackRomFiles(const RomSet& set, const std::filesystem::path& romFolder, IniFile& ini,
                               Progress& progress);

}  // namespace kv
