#pragma once

// Light-meter tables of the main code section: the exposure meter's weights
// for its three metering modes (centre-weighted, average, spot). Nothing in
// the file says where they are; a block of them is recognised by its shape:
//
//   offset   0  Center table, 8 rows of 12 weights, row after row
//   offset  96  Average table, same layout
//   offset 192  Spot table, same layout
//   offset 288  672 zero bytes
//
// Every weight is 0 to 6, every row of 12 reads the same backwards, the
// Center table is not one weight repeated, and the 672 bytes after the
// tables are zero.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/progress.h"

namespace kv {

inline constexpr size_t kLightMeterBlockSize = 960;
inline constexpr int kLightMeterRows = 8;
inline constexpr int kLightMeterColumns = 12;
inline constexpr size_t kLightMeterTableSize = size_t(kLightMeterRows) * kLightMeterColumns;  // 96
inline constexpr int kLightMeterTableCount = 3;
inline constexpr size_t kLightMeterWeightBytes = kLightMeterTableSize * kLightMeterTableCount;  // 288
inline constexpr uint8_t kMaxLightMeterWeight = 6;

// The tables in block order.
enum LightMeterTableId { kCenterTable = 0, kAverageTable = 1, kSpotTable = 2 };
inline constexpr const char* kLightMeterTableNames[kLightMeterTableCount] = {"Center", "Average", "Spot"};

// One table: weight (row r, column c) at 12 r + c.
using LightMeterTable = std::array<uint8_t, kLightMeterTableSize>;
// Center, Average and Spot.
using LightMeterWeights = std::array<LightMeterTable, kLightMeterTableCount>;

// Texts of the light-meter commands.
inline constexpr const char* kSelectStartAddress = "Select start address !";
inline constexpr const char* kLightMeterNotFound = "Not found addresses !";
inline constexpr const char* kLightMeterNoFile = "Not found File !";
inline constexpr const char* kLightMeterChanged = "Changes saved !";
inline constexpr const char* kInvalidWeight = "Not a valid weight !";
// "Found N addresses !"
std::string LightMeterFoundText(size_t count);
// "File "NAME" created successfully !"
std::string LightMeterSavedText(const std::string& fileName);

// Whether the first 960 bytes of `bytes` form a light-meter block (false
// when there are fewer).
bool IsLightMeterBlock(std::span<const uint8_t> bytes);

// The offsets, in increasing order, of every light-meter block that starts
// at `start` or later and at most at size - 961 (so the last byte of the
// file is never part of a found block). A file shorter than 961 bytes has
// none. A start past size - 961 is refused with kSelectStartAddress.
// Reports offsets to `progress` and stops with CancelledError when it is
// cancelled. Runs in time linear in the file size at worst and reads only
// a small part of a file that holds few zero bytes.
std::vector<uint64_t> FindLightMeterBlocks(std::span<const uint8_t> file, uint64_t start, Progress& progress);

// The three tables of the block at `address`. Refuses with
// kLightMeterNotFound an address whose 288 weight bytes lie past the end.
LightMeterWeights ReadLightMeterWeights(std::span<const uint8_t> file, uint64_t address);

// Writes the 288 weights over the block at `address`; the zero bytes after
// them are not touched. Refuses (changing nothing) an address whose weights
// lie past the end, with kLightMeterNotFound, and a weight above 6, with
// kInvalidWeight.
void WriteLightMeterWeights(std::span<uint8_t> file, uint64_t address, const LightMeterWeights& weights);

// A table from 96 characters, row by row, each a digit 0 to 6. Refuses
// anything else with kInvalidWeight, naming the table (`table`), the row and
// the column (from 1) of the first wrong character; a blank stands for an
// empty cell.
LightMeterTable ParseLightMeterTable(std::string_view digits, LightMeterTableId table);

// The 96 weights as digits, row by row.
std::string LightMeterTableDigits(const LightMeterTable& table);

}  // namespace kv
