// CRC-32 over 256 MiB: this library (Crc32Update: the carry-less multiply
// folding of Intel's storage library or libdeflate where the processor has
// it) against zlib's crc32 in the same run. Target: at most 0.35 of zlib's
// time. Each implementation the build has is timed as well.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "core/common/crc32.h"

namespace {

// Best time of each of two calls over `rounds` rounds that take turns, so
// that both meet the same load of a shared machine.
template <typename F, typename G>
std::pair<double, double> BestSeconds(F&& f, G&& g, int rounds) {
  auto seconds = [](auto&& call) {
    const auto t0 = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  double bestF = 1e9, bestG = 1e9;
  for (int i = 0; i < rounds; ++i) {
    bestF = std::min(bestF, seconds(f));
    bestG = std::min(bestG, seconds(g));
  }
  return {bestF, bestG};
}

}  // namespace

int main() {
  const size_t size = size_t(256) << 20;
  std::vector<uint8_t> data(size);
  uint32_t x = 12345;
  for (auto& b : data) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);

  uint32_t ours = 0, theirs = 0;
  const auto [tOurs, tZlib] = BestSeconds([&] { ours = kv::Crc32Buf(data.data(), data.size()); },
                                          [&] { theirs = uint32_t(crc32_z(0, data.data(), data.size())); }, 7);
  if (ours != theirs) {
    std::printf("MISMATCH: %08X vs %08X\n", ours, theirs);
    return 1;
  }
  const double ratio = tOurs / tZlib;
  std::printf("crc32 256 MiB: kestrova %.3f s (%.0f MiB/s), zlib %.3f s (%.0f MiB/s), ratio %.2f (target <= 0.35) %s\n",
              tOurs, 256 / tOurs, tZlib, 256 / tZlib, ratio, ratio <= 0.35 ? "ok" : "SLOWER THAN TARGET");
  for (const auto& impl : kv::detail::Crc32Implementations()) {
    const auto [t, tRef] = BestSeconds([&] { ours = ~impl.update(data.data(), data.size(), 0xFFFFFFFFu); },
                                       [&] { theirs = uint32_t(crc32_z(0, data.data(), data.size())); }, 3);
    std::printf("  %s: %.3f s (%.0f MiB/s)%s\n", impl.name, t, 256 / t, ours == theirs ? "" : " MISMATCH");
    if (ours != theirs) return 1;
  }
  return 0;
}
