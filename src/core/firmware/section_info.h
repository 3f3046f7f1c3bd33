#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/common/file_io.h"
#include "core/common/progress.h"
#include "core/common/section_header.h"
#include "core/firmware/image.h"

namespace kv {

inline constexpr int kSectionInfoRows = 12;

// Row labels of the section info grid, top to bottom.
inline constexpr std::array<const char*, kSectionInfoRows> kSectionRowLabels = {
    "Name / Sections", "Start Address", "End Address", "Crc32",          "Version",      "Date",
    "Length",          "Memory Address", "Flag",       "Magic Constant", "Verify Crc32", "Compression"};

// What the walk learns about one section.
struct SectionInfo {
  SectionSlot slot;
  TSectionHeader header;
  bool crcOk = false;  // CRC-32 of Length payload bytes equals header.Crc32
  bool gzip = false;   // payload starts 1F 8B 08
};

// The 256-byte header of the section at `start` (zero where the file ends)
// and whether its payload begins with the gzip signature: a payload too
// short to hold one does not, whatever bytes follow it.
struct SectionHead {
  TSectionHeader header;
  bool gzip = false;
};
SectionHead ReadSectionHead(InputFile& image, uint64_t start);

// Walks the present sections of an opened image: reads each section header,
// checks the payload's CRC-32 (a payload running past the end of the file is
// taken as zero bytes from there) and looks for the gzip signature. Asks
// `progress` between chunks whether to stop.
std::vector<SectionInfo> ReadSectionInfo(InputFile& image, const THeaderFW& header, TFirmwareType type,
                                         const Progress& progress);

// The twelve cell texts of one section column, rows top to bottom.
using SectionColumn = std::array<std::string, kSectionInfoRows>;
SectionColumn SectionCellTexts(const SectionInfo& info);

// The display name of a section: its table name, or "(slot N)" for a section
// in a slot that has no name.
std::string SectionDisplayName(const SectionSlot& slot);

// The section info grid of an image as both front ends show it: one column
// of cells per section, in slot order.
struct FirmwareInfo {
  TFirmwareType type = TFirmwareType::Unsupported;
  std::vector<SectionColumn> columns;

  int sections() const { return int(columns.size()); }
  std::string statusText() const;  // Found N sections
};

// The grid of an opened image.
FirmwareInfo ReadFirmwareInfo(OpenedImage& image, const Progress& progress);
// "Fw Info": opens the image (OpenImage's refusals) and reads its grid.
FirmwareInfo ReadFirmwareInfo(const std::filesystem::path& image, const Progress& progress);

}  // namespace kv
