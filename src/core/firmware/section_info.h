#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/common/file_io.h"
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

// Walks the present sections of an opened image: reads each section header,
// checks the payload's CRC-32 (a payload running past the end of the file is
// taken as zero bytes from there) and looks for the gzip signature.
std::vector<SectionInfo> ReadSectionInfo(InputFile& image, const THeaderFW& header, TFirmwareType type);

// The twelve cell texts of one section column.
std::array<std::string, kSectionInfoRows> SectionCellTexts(const SectionInfo& info);

// The display name of a section: its table name, or "(slot N)" for a section
// in a slot that has no name.
std::string SectionDisplayName(const SectionSlot& slot);

// A table that shows section columns: the desktop grid, a test, the CLI.
class SectionTable {
 public:
  virtual ~SectionTable() = default;
  // Clears every cell outside the label column.
  virtual void clearCells() = 0;
  // Sets the number of section columns (the label column not counted).
  virtual void setSectionColumns(int count) = 0;
  // Sets the text of a cell; column 1 is the first section.
  virtual void setCell(int column, int row, const std::string& text) = 0;
};

// Clears the table, sets its columns and fills one column per section in
// slot order; returns the number of sections filled.
int FillSectionInfo(InputFile& image, const THeaderFW& header, SectionTable& table, TFirmwareType type);

}  // namespace kv
