#pragma once

// The payload of a synthetic main code section that holds what the tuning
// editors and the palette search look for: two light-meter blocks, a
// bitrate table and a palette with a known colour, among filler bytes that
// form none of them. Sample images carry it so that every one of those
// windows and commands has something to find.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv {

// The colour the sample palette holds, and the entry that holds it.
inline constexpr uint32_t kSampleKnownColour = 0xF26622;
inline constexpr int kSampleKnownEntry = 200;
// Rows of the sample bitrate table (type code 3).
inline constexpr size_t kSampleBitrateRows = 36;

struct SampleMainCode {
  std::vector<uint8_t> payload;
  // Offsets in the payload (the section file adds its 256-byte header).
  std::vector<uint64_t> lightMeterBlocks;
  uint64_t bitrateTable = 0;  // a multiple of 4
  uint64_t palette = 0;       // entry 0 of the palette
};

// A payload of `size` bytes (at least 16 KiB; smaller sizes are raised to
// it) with the pieces above placed in it.
SampleMainCode MakeSampleMainCode(size_t size = 64 * 1024);

// The pieces on their own.
std::vector<uint8_t> SampleLightMeterBlock(int variant);  // 960 bytes, variant 0 or 1
std::vector<uint8_t> SampleBitrateTable();                // 36 rows of 16 bytes
std::vector<uint8_t> SamplePalette();                     // 256 entries of red, green, blue

}  // namespace kv
