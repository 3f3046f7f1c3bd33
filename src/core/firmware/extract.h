#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/common/progress.h"
#include "core/firmware/image.h"

namespace kv {

// Writes Hdr.bin and one "<name>.bin" per present section into `folder`
// (which must exist), each through a temporary file renamed into place.
// Refuses, before writing anything, an image with a section in a slot that
// has no name: such a section could not be compiled back. Returns the files
// written, Hdr.bin first.
std::vector<std::filesystem::path> ExtractSections(InputFile& image, const THeaderFW& header,
                                                   const std::filesystem::path& folder, Progress& progress,
                                                   TFirmwareType type);

// The whole "Extract" command below the dialogs: opens and checks the image,
// fills `table` with the section info when one is given (before any file is
// written, so it stays filled if writing fails), creates the sections folder
// when missing, extracts, and when `decompress` is set decompresses every
// gzip section file of the folder, recording its fields in `ini`.
struct ExtractResult {
  int sections = 0;
  std::vector<std::filesystem::path> files;
  std::vector<std::string> decompressed;  // names of the decompressed files
};
class IniFile;
class SectionTable;
ExtractResult ExtractImage(const std::filesystem::path& image, const std::filesystem::path& sectionsFolder,
                           bool decompress, IniFile& ini, Progress& progress, SectionTable* table = nullptr);

}  // namespace kv
