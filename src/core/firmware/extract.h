#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/common/progress.h"
#include "core/firmware/image.h"

namespace kv {

class IniFile;
struct FirmwareInfo;

// Writes Hdr.bin and one "<name>.bin" per present section into `folder`
// (which must exist), each through a temporary file renamed into place.
// Refuses, before writing anything, an image with a section in a slot that
// has no name: such a section could not be compiled back. A cancel stops
// between files and chunks; files completed before stay. Returns the files
// written, Hdr.bin first.
std::vector<std::filesystem::path> ExtractSections(InputFile& image, const THeaderFW& header,
                                                   const std::filesystem::path& folder, Progress& progress,
                                                   TFirmwareType type);

// What "Extract" did.
struct ExtractResult {
  int sections = 0;
  std::vector<std::filesystem::path> files;  // Hdr.bin first
  std::vector<std::string> decompressed;     // names of the decompressed files

  std::string statusText() const;  // Extracted N sections
};

// The whole "Extract" command below the dialogs: opens and checks the image,
// creates the sections folder when missing, extracts, and when `decompress`
// is set decompresses every gzip section file of the folder, recording its
// fields in `ini`. When `info` is given it receives the section info grid,
// read before any file is written, so that a window can show the grid even
// when writing fails later.
ExtractResult ExtractImage(const std::filesystem::path& image, const std::filesystem::path& sectionsFolder,
                           bool decompress, IniFile& ini, Progress& progress, FirmwareInfo* info = nullptr);

}  // namespace kv
