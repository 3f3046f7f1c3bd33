#pragma once

#include <filesystem>

#include "core/common/progress.h"
#include "core/firmware/layout.h"

namespace kv {

// Hdr.bin read back: 244 bytes is type 12, unless it is an address-table
// header of that length (dword 9 is not the size marker and the table magic
// stands at a dword boundary); anything else is type 7, whose table dwords
// (in front of the magic) become zeros and whose magic and tail are kept. Refuses with "File firmware ERROR !" a type-7 Hdr.bin without the
// magic at a dword boundary or whose table is neither 64 dwords nor an even
// count below 18, and a type-12 one that names sections in slots 3 or 4.
struct HeaderFile {
  TFirmwareType type = TFirmwareType::Unsupported;
  THeaderFW header;
};
HeaderFile ReadHeaderFile(const std::filesystem::path& sectionsFolder, const std::string& fileName = "Hdr.bin");

struct CompileResult {
  int sections = 0;  // section files written into the image
};

// Builds a new image at `output` from Hdr.bin and, per named slot, the
// section's .mod file if present, else its .bin file; recomputes the address
// or size table. The image appears at `output` only when complete. Refuses a
// missing folder with "Specified path was not found !".
CompileResult CompileFirmware(const std::filesystem::path& sectionsFolder, const std::filesystem::path& output,
                              Progress& progress);

}  // namespace kv
