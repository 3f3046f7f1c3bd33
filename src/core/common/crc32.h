#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kv {

// CRC-32 as used by gzip and PNG: reflected polynomial 0xEDB88320, initial
// value 0xFFFFFFFF, final complement. Every CRC-32 the program computes goes
// through Crc32Update.

// Runs the table update over `len` bytes from a running state; no complement
// is applied, so calls chain: Crc32Update(b, Crc32Update(a, s)).
uint32_t Crc32Update(const uint8_t* buf, size_t len, uint32_t state);

// The complete CRC-32 of a buffer; 0 for an empty buffer.
uint32_t Crc32Buf(const uint8_t* buf, size_t len);
inline uint32_t Crc32Buf(std::span<const uint8_t> data) { return Crc32Buf(data.data(), data.size()); }

// Running CRC-32 over pieces, for data that does not sit in memory at once.
class Crc32 {
 public:
  void update(const uint8_t* buf, size_t len) { state_ = Crc32Update(buf, len, state_); }
  void update(std::span<const uint8_t> data) { update(data.data(), data.size()); }
  // Appends `count` zero bytes without touching that much memory.
  void updateZeros(uint64_t count);
  uint32_t value() const { return ~state_; }

 private:
  uint32_t state_ = 0xFFFFFFFFu;
};

namespace detail {
// The implementations this build has of Crc32Update's table update, the one
// it uses first; the others stay built so that tests hold them all to the
// same results.
struct Crc32Implementation {
  const char* name;
  uint32_t (*update)(const uint8_t* buf, size_t len, uint32_t state);
};
std::span<const Crc32Implementation> Crc32Implementations();
}  // namespace detail

}  // namespace kv
