#include "core/common/crc32.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The table rule: entry i is i shifted right eight times, xor 0xEDB88320 on a carried-out 1.
uint32_t ReferenceCrc(std::span<const uint8_t> data) {
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  uint32_t s = 0xFFFFFFFFu;
  for (uint8_t b : data) s = table[(s ^ b) & 0xFF] ^ (s >> 8);
  return ~s;
}

TEST(Crc32, KnownValues) {
  EXPECT_EQ(kv::Crc32Buf(nullptr, 0), 0u);
  EXPECT_EQ(kv::Crc32Buf(Bytes("123456789"), 9), 0xCBF43926u);
  std::string fox = "The quick brown fox jumps over the lazy dog";
  EXPECT_EQ(kv::Crc32Buf(Bytes(fox), fox.size()), 0x414FA339u);
}

TEST(Crc32, MatchesTableRuleOnAllByteValues) {
  std::vector<uint8_t> data;
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) data.push_back(uint8_t(b ^ round * 37));
  EXPECT_EQ(kv::Crc32Buf(data), ReferenceCrc(data));
}

TEST(Crc32, ChainedUpdateEqualsOnePass) {
  std::string s = "chaining over two halves equals one pass";
  uint32_t state = kv::Crc32Update(Bytes(s), 10, 0xFFFFFFFFu);
  state = kv::Crc32Update(Bytes(s) + 10, s.size() - 10, state);
  EXPECT_EQ(~state, kv::Crc32Buf(Bytes(s), s.size()));
}

TEST(Crc32, ZeroRunsEqualRealZeros) {
  for (uint64_t n : {uint64_t(0), uint64_t(1), uint64_t(4095), uint64_t(4096), uint64_t(4097), uint64_t(12288 + 5),
                     uint64_t(1) << 20}) {
    std::vector<uint8_t> data = {1, 2, 3};
    kv::Crc32 running;
    running.update(data);
    running.updateZeros(n);
    data.resize(3 + n, 0);
    EXPECT_EQ(running.value(), kv::Crc32Buf(data)) << "zeros: " << n;
  }
}

// Every implementation the build has, the one in use and the fallback,
// gives the table rule's result on the same bytes: empty, single, odd sizes,
// starts off every alignment, and several MiB (where the folding runs).
TEST(Crc32, EveryImplementationMatchesTheTableRule) {
  std::vector<uint8_t> data((size_t(5) << 20) + 11);
  uint32_t x = 2463534242u;
  for (uint8_t& b : data) b = uint8_t((x ^= x << 13, x ^= x >> 17, x ^= x << 5));
  struct Range {
    size_t start, size;
  };
  std::vector<Range> ranges;
  for (size_t start = 0; start < 8; ++start) {
    for (size_t size : {0, 1, 2, 3, 7, 15, 16, 17, 63, 64, 65, 255, 4097}) ranges.push_back({start, size});
  }
  ranges.push_back({0, data.size()});
  ranges.push_back({3, data.size() - 8});

  const auto implementations = kv::detail::Crc32Implementations();
  ASSERT_FALSE(implementations.empty());
  for (const auto& impl : implementations) {
    for (const Range& r : ranges) {
      const std::span<const uint8_t> bytes(data.data() + r.start, r.size);
      EXPECT_EQ(~impl.update(bytes.data(), bytes.size(), 0xFFFFFFFFu), ReferenceCrc(bytes))
          << impl.name << ": " << r.size << " bytes from " << r.start;
    }
    // Chained over an odd split, as the running CRC feeds it pieces.
    const uint32_t first = impl.update(data.data(), 1000003, 0xFFFFFFFFu);
    EXPECT_EQ(~impl.update(data.data() + 1000003, data.size() - 1000003, first), ReferenceCrc(data)) << impl.name;
  }
}

}  // namespace
