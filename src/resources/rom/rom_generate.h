#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/common/ini_file.h"
#include "core/common/progress.h"
#include "resources/rom/rom_directory.h"

namespace kv {

// Generates Rom.mod, Rom1.mod, Rom2.mod in `sectionsFolder`, one for every
// variant with at least one Selected entry (a variant with none writes
// nothing and leaves an older file of that name alone).
//
// Each selected entry, in list order, takes its data from the Rom folder
// file of its shown name, or from a ".mod" file beside it whose name matches
// the entry's with its extension replaced, compared without regard to case
// (FindModFile). Its directory entry stores the name that was read, whatever
// "#" marks it is shown with. The header carries the CRC-32 of everything
// after it, Length = file size - 256, and the other fields from the variant's
// settings section; for Rom1.mod and Rom2.mod Flag is Length * 16.
//
// Refuses, before the variant's file is begun, a name that leads outside the
// Rom folder, a missing source file and a ROM that would pass 4 GiB. Each file
// is written through a temporary file and renamed into place when complete.
// The progress maximum is the number of selected entries, one step per file
// copied; a cancel drops the file being generated.
struct RomGenerateResult {
  std::vector<std::filesystem::path> files;  // the ROM files written
  std::string statusText() const;            // Rom file created : Rom.mod
};
RomGenerateResult GenerateRom(const std::filesystem::path& romFolder, const std::filesystem::path& sectionsFolder,
                              const RomEntryList& list, const IniFile& ini, Progress& progress);

}  // namespace kv
