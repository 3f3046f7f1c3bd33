#pragma once

// The bitrate table of the main code section: one row per recording quality,
// four little-endian 32-bit words each:
//
//   word 0  type code, the same in every row (1, 2 or 3)
//   word 1  bitrate in megabits per second, IEEE 754 single precision
//   word 2  low end of its range, single precision
//   word 3  high end of its range, single precision
//
// Rows come in groups of three (High, Medium, Low). The table is found by
// its shape: 36 rows in a row whose type words all hold the same code.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/error.h"
#include "core/common/progress.h"

namespace kv {

inline constexpr size_t kBitrateRowWords = 4;
inline constexpr size_t kBitrateGroupRows = 3;
// Rows a table has at least: the type words j, j+4, ..., j+140.
inline constexpr size_t kBitrateMatchRows = 36;
inline constexpr const char* kBitrateQualities[kBitrateGroupRows] = {"High", "Medium", "Low"};
// The grid's columns, also named in refusals.
inline constexpr const char* kBitrateColumns[5] = {"Quality", "Type", "Mbps", "Low Range", "High Range"};

inline constexpr const char* kBitrateNotFound = "Not found Bitrate Table!";
inline constexpr const char* kInvalidNumber = "Not a valid number !";
// "Found N values."
std::string BitrateFoundText(size_t rows);
// "NAME file created !"
std::string BitrateSavedText(const std::string& fileName);

struct BitrateRow {
  uint32_t type = 0;
  float mbps = 0;
  float low = 0;
  float high = 0;

  bool operator==(const BitrateRow&) const = default;
};

struct BitrateTable {
  uint64_t startWord = 0;  // index of the first row's type word
  std::vector<BitrateRow> rows;

  uint64_t startOffset() const { return startWord * 4; }
};

// Only a file named exactly "Pri.bin" or "Sec1.bin" holds the table: any
// other is refused with kBitrateNotFound.
void CheckBitrateFileName(const std::filesystem::path& path);
// Reads a main code section whole for editing, after CheckBitrateFileName.
std::vector<uint8_t> LoadBitrateFile(const std::filesystem::path& path);

// Finds the table among the file's words (its size divided by 4; trailing
// bytes are no word). For the codes 3, 2 and 1 in that order, the first
// word index j at which the type words j, j+4, ..., j+140 all hold the code
// starts the table, and the first code with such an index wins; an index of
// 0 counts as none for that code. From there groups of three rows are taken
// while their type words equal the first row's and the group starts before
// word count - 12. Returns nothing when no code matches. Stops with
// CancelledError when `progress` is cancelled.
std::optional<BitrateTable> FindBitrateTable(std::span<const uint8_t> file, Progress& progress);

// Mbps as the editor shows and saves it: rounded to one decimal, halves to
// even on the value times ten.
double ShownMbps(float mbps);
// The row as saving writes it back when it was not edited (Mbps rounded).
BitrateRow ShownRow(const BitrateRow& row);

// The grid's texts: "24.0" (one decimal), "20.000" (three), the type in
// decimal. Always with "." whatever the locale, and no digit grouping.
std::string MbpsText(double shownMbps);
std::string RangeText(float value);
// The shortest decimal text that reads back as the same single.
std::string ShortestText(float value);

// Parses a number as the grid takes it: an optional sign, digits with "."
// as the decimal point, an optional exponent; blanks around are allowed.
std::optional<double> ParseNumber(std::string_view text);
// Parses a type code: decimal digits, 0 to 4294967295.
std::optional<uint32_t> ParseTypeCode(std::string_view text);

// The refusal of a grid cell that is not a number (row from 1).
Error InvalidCellError(size_t row, size_t column, std::string_view text);

// Writes the rows over the table that starts at word `startWord`, four words
// per row, the single-precision bits of each number. Refuses rows that would
// run past the last whole word with kBitrateNotFound, changing nothing.
void WriteBitrateRows(std::span<uint8_t> file, uint64_t startWord, const std::vector<BitrateRow>& rows);

}  // namespace kv
