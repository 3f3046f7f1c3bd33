#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/common/progress.h"
#include "core/firmware/layout.h"
#include "core/firmware/table_shape.h"

namespace kv {

// Hdr.bin read back: 244 bytes is type 12, unless it is an address-table
// header of that length (dword 9 is not the size marker and the table magic
// stands at a dword boundary); anything else is type 7, whose table dwords
// (in front of the magic) become zeros and whose magic and tail are kept.
// Refuses with "File firmware ERROR !" a type-7 Hdr.bin without the magic at
// a dword boundary or whose table is neither 64 dwords nor an even count
// below 17, and a type-12 one that names sections in slots 3 or 4.
struct HeaderFile {
  TFirmwareType type = TFirmwareType::Unsupported;
  THeaderFW header;
  // The table as Hdr.bin holds it (type 7: the dwords in front of the magic;
  // type 12: all 61): which slots the extracted image had.
  std::vector<uint32_t> storedTable;

  TableShape shape() const;
  // Whether Hdr.bin lists a section in `slot`.
  bool lists(size_t slot) const { return shape().lists(storedTable, slot); }
};
HeaderFile ReadHeaderFile(const std::filesystem::path& sectionsFolder, const std::string& fileName = "Hdr.bin");

struct CompileOptions {
  // Also take section files for slots that Hdr.bin does not list.
  bool includeUnlisted = false;
};

struct CompileResult {
  int sections = 0;                   // section files written into the image
  std::filesystem::path output;
  std::vector<std::string> unlisted;  // files taken for slots Hdr.bin does not list

  std::string statusText() const;  // Firmware file created : FW.mod
};

// The refusal of a compile that would take in section files for slots that
// Hdr.bin does not list (ErrorKind::Unlisted); its detail names the files.
inline constexpr const char* kUnlistedSections = "Section files not listed in Hdr.bin !";

// Builds a new image at `output` from Hdr.bin and, per named slot, the
// section's .mod file if present, else its .bin file; recomputes the address
// or size table. The image appears at `output` only when complete. Refuses a
// missing folder with "Specified path was not found !", and, unless
// `options.includeUnlisted`, a folder holding a section file for a slot that
// Hdr.bin does not list (left there by another image) with kUnlistedSections,
// before anything is written. A cancel leaves no output.
CompileResult CompileFirmware(const std::filesystem::path& sectionsFolder, const std::filesystem::path& output,
                              Progress& progress, const CompileOptions& options = {});

}  // namespace kv
