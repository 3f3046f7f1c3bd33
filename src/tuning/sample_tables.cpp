#include "tuning/sample_tables.h"

#include <algorithm>
#include <bit>

#include "core/common/byte_io.h"
#include "tuning/light_meter.h"

namespace kv {

namespace {

// Weights of one half row (the other half mirrors it).
void PutRow(std::vector<uint8_t>& b, size_t at, std::initializer_list<uint8_t> half) {
  size_t k = 0;
  for (uint8_t w : half) {
    b[at + k] = w;
    b[at + size_t(kLightMeterColumns) - 1 - k] = w;
    ++k;
  }
}

}  // namespace

std::vector<uint8_t> SampleLightMeterBlock(int variant) {
  std::vector<uint8_t> b(kLightMeterBlockSize, 0);
  const uint8_t peak = variant == 0 ? 6 : 5;
  for (int r = 0; r < kLightMeterRows; ++r) {
    // Center: rising towards the middle rows and columns.
    const uint8_t lift = uint8_t(r == 0 || r == 7 ? 0 : r == 1 || r == 6 ? 1 : 2);
    PutRow(b, size_t(12 * r), {uint8_t(1 + lift / 2), uint8_t(1 + lift / 2), uint8_t(1 + lift), uint8_t(2 + lift),
                              uint8_t(2 + lift), uint8_t(std::min<int>(peak, 2 + 2 * lift))});
    // Average: the same weight everywhere.
    PutRow(b, 96 + size_t(12 * r), {2, 2, 2, 2, 2, 2});
    // Spot: only the middle of the frame.
    const bool middle = r == 3 || r == 4;
    PutRow(b, 192 + size_t(12 * r), {0, 0, 0, 0, uint8_t(middle ? 3 : 0), uint8_t(middle ? peak : 0)});
  }
  return b;
}

std::vector<uint8_t> SampleBitrateTable() {
  std::vector<uint8_t> b(kSampleBitrateRows * 16, 0);
  const float mbps[3] = {24.0f, 17.5f, 12.0f};
  for (size_t row = 0; row < kSampleBitrateRows; ++row) {
    const float m = mbps[row % 3] - float(row / 3) * 0.5f;
    uint8_t* p = b.data() + 16 * row;
    StoreU32(p, 3);
    StoreU32(p + 4, std::bit_cast<uint32_t>(m));
    StoreU32(p + 8, std::bit_cast<uint32_t>(m * 0.8f));
    StoreU32(p + 12, std::bit_cast<uint32_t>(m * 1.2f));
  }
  return b;
}

std::vector<uint8_t> SamplePalette() {
  std::vector<uint8_t> b(3 * 256);
  for (int i = 0; i < 256; ++i) {
    // A colour ramp: red rising, green falling, blue in steps.
    b[size_t(3 * i)] = uint8_t(i);
    b[size_t(3 * i + 1)] = uint8_t(255 - i);
    b[size_t(3 * i + 2)] = uint8_t((i / 16) * 17);
  }
  b[3 * kSampleKnownEntry] = uint8_t(kSampleKnownColour >> 16);
  b[3 * kSampleKnownEntry + 1] = uint8_t(kSampleKnownColour >> 8);
  b[3 * kSampleKnownEntry + 2] = uint8_t(kSampleKnownColour);
  return b;
}

}  // namespace kv
