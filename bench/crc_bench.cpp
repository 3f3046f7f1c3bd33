// CRC-32 over 256 MiB: this library (libdeflate's carry-less multiply where
// the processor has it) against zlib's crc32 in the same run. Target: at
// most 0.35 of zlib's time.
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "core/common/crc32.h"

namespace {

template <typename F>
double BestSeconds(F&& f, int rounds) {
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

}  // namespace

int main() {
  const size_t size = size_t(256) << 20;
  std::vector<uint8_t> data(size);
  uint32_t x = 12345;
  for (auto& b : data) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);

  uint32_t ours = 0, theirs = 0;
  double tOurs = BestSeconds([&] { ours = kv::Crc32Buf(data.data(), data.size()); }, 5);
  double tZlib = BestSeconds([&] { theirs = uint32_t(crc32_z(0, data.data(), data.size())); }, 5);
  if (ours != theirs) {
    std::printf("MISMATCH: %08X vs %08X\n", ours, theirs);
    return 1;
  }
  const double ratio = tOurs / tZlib;
  std::printf("crc32 256 MiB: kestrova %.3f s (%.0f MiB/s), zlib %.3f s (%.0f MiB/s), ratio %.2f (target <= 0.35) %s\n",
              tOurs, 256 / tOurs, tZlib, 256 / tZlib, ratio, ratio <= 0.35 ? "ok" : "SLOWER THAN TARGET");
  return 0;
}
