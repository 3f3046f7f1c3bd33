#pragma once

// Light-meter blocks and bitrate tables built byte by byte for the tests.

#include <algorithm>
#include <bit>
#include <cstdint>

#include "support/image_builder.h"

namespace kvtest {

// A row of 12 weights that reads the same backwards.
inline constexpr uint8_t kMirroredRow[12] = {0, 1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 0};

// 960 bytes: three tables of 8 mirrored rows (row r of table t is
// kMirroredRow with every weight lowered by (r + t) mod 3, not below 0),
// then 672 zero bytes.
inline Bytes LightMeterBlock() {
  Bytes b(960, 0);
  for (size_t t = 0; t < 3; ++t)
    for (size_t r = 0; r < 8; ++r)
      for (size_t c = 0; c < 12; ++c)
        b[96 * t + 12 * r + c] = uint8_t(std::max(0, kMirroredRow[c] - int(r + t) % 3));
  return b;
}

// `size` bytes of 0xA5 with a light-meter block at each of `at`.
inline Bytes FileWithBlocks(size_t size, std::initializer_list<size_t> at) {
  Bytes f(size, 0xA5);
  const Bytes block = LightMeterBlock();
  for (size_t p : at) std::copy(block.begin(), block.end(), f.begin() + std::ptrdiff_t(p));
  return f;
}

// `words` words of 0xEEEEEEEE.
inline Bytes Words(size_t words) { return Bytes(4 * words, 0xEE); }

// `rows` bitrate rows of `type` from word `at`: Mbps 10 + row, ranges
// 8 + row and 12 + row.
inline void PutBitrateTable(Bytes& f, size_t at, uint32_t type, size_t rows) {
  for (size_t i = 0; i < rows; ++i) {
    const size_t w = at + 4 * i;
    PutU32(f, 4 * w, type);
    PutU32(f, 4 * w + 4, std::bit_cast<uint32_t>(10.0f + float(i)));
    PutU32(f, 4 * w + 8, std::bit_cast<uint32_t>(8.0f + float(i)));
    PutU32(f, 4 * w + 12, std::bit_cast<uint32_t>(12.0f + float(i)));
  }
}

}  // namespace kvtest
