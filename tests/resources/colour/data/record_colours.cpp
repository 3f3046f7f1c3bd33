// Records the results of the colour conversions as test data. Not part of
// the build: see README for how it was run.
//
//   record_colours OUT.planes  -> writes the 65,536 Ayuv16ToArgb results as
//   four planes of 65,536 bytes (byte 0 of every result, then byte 1, byte 2,
//   byte 3) and prints the CRC-32 of ArgbToAyuv16 over every colour at
//   alphas 0x00, 0x80 and 0xFF (each result two bytes, low byte first,
//   colours 0x000000..0xFFFFFF in order).
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "resources/colour/colour_convert.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::vector<uint8_t> planes(4 * 65536);
  for (uint32_t i = 0; i < 65536; ++i) {
    const uint32_t v = kv::Ayuv16ToArgb(uint16_t(i));
    for (uint32_t k = 0; k < 4; ++k) planes[k * 65536 + i] = uint8_t(v >> (8 * k));
  }
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(planes.data(), 1, planes.size(), f) != planes.size() || std::fclose(f) != 0) return 1;

  uLong crc = crc32(0, nullptr, 0);
  std::vector<uint8_t> run(size_t(2) << 24);
  for (uint32_t alpha : {0x00u, 0x80u, 0xFFu}) {
    for (uint32_t rgb = 0; rgb < (1u << 24); ++rgb) {
      const uint16_t c = kv::ArgbToAyuv16(alpha << 24 | rgb);
      run[2 * rgb] = uint8_t(c);
      run[2 * rgb + 1] = uint8_t(c >> 8);
    }
    crc = crc32(crc, run.data(), uInt(run.size()));
  }
  std::printf("%08lX\n", crc);
  return 0;
}
