#pragma once

// Sample content of the tables that the tuning editors and the palette
// search find in a main code section: a light-meter block, a bitrate table
// and a palette with a known colour. The sample images place them in their
// main code (sample/sample_image.cpp).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv {

// The colour the sample palette holds, and the entry that holds it.
inline constexpr uint32_t kSampleKnownColour = 0xF26622;
inline constexpr int kSampleKnownEntry = 200;
// Rows of the sample bitrate table (type code 3).
inline constexpr size_t kSampleBitrateRows = 36;

// 960 bytes: Center, Average and Spot tables and the zero bytes after them.
// Variant 0 peaks at weight 6, variant 1 at 5.
std::vector<uint8_t> SampleLightMeterBlock(int variant);
// 36 rows of 16 bytes: type 3, Mbps and its range.
std::vector<uint8_t> SampleBitrateTable();
// 256 entries of red, green, blue; entry kSampleKnownEntry is kSampleKnownColour.
std::vector<uint8_t> SamplePalette();

}  // namespace kv
