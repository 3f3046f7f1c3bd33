#include "core/common/crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The table rule: entry i is i shifted right eight times, xor 0xEDB88320 on a carried-out 1.
uint32_t ReferenceCrc(const std::vector<uint8_t>& data) {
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

}  // namespace
