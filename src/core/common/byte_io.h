#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/common/error.h"

namespace kv {

// Bounds-checked little-endian reader over a byte span. Every read checks the
// remaining length first and throws Error(ErrorKind::Damaged, message,
// detail) naming the source, the field and the offset when the data runs out.
class ByteReader {
 public:
  ByteReader(std::span<const uint8_t> data, std::string source,
             std::string message = kFirmwareError);

  uint8_t u8(const char* field);
  uint16_t u16(const char* field);
  uint32_t u32(const char* field);
  // Copies n bytes into `out` (resized to n).
  void bytes(std::span<uint8_t> out, const char* field);
  std::span<const uint8_t> view(size_t n, const char* field);
  void skip(size_t n, const char* field);

  void seek(size_t offset);
  size_t tell() const { return pos_; }
  size_t size() const { return data_.size(); }
  size_t remaining() const { return data_.size() - pos_; }

  // Throws the reader's error with a detail of the caller's choosing.
  [[noreturn]] void fail(const std::string& detail) const;

 private:
  void need(size_t n, const char* field) const;

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  std::string source_;
  std::string message_;
};

// Little-endian writer into a growing byte buffer.
class ByteWriter {
 public:
  void u8(uint8_t v) { buf_.push_back(v); }
  void u16(uint16_t v);
  void u32(uint32_t v);
  void bytes(std::span<const uint8_t> data);
  void fill(size_t n, uint8_t value);
  // Overwrites four bytes at an earlier offset.
  void patchU32(size_t offset, uint32_t v);

  size_t size() const { return buf_.size(); }
  const std::vector<uint8_t>& data() const { return buf_; }
  std::vector<uint8_t> take() { return std::move(buf_); }

 private:
  std::vector<uint8_t> buf_;
};

inline uint32_t LoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void StoreU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

}  // namespace kv
