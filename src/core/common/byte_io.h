#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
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

// A record lists its fields once, in file order, in a static member template
//
//   template <class IO, class Self> static void fields(IO& io, Self& r) {
//     io.u32("Offset", r.Offset);
//     ...
//   }
//
// which reading and writing share: FieldReader fills a record from a
// ByteReader (the field names become the reader's error details), and
// FieldWriter writes a const one into a ByteWriter. ReadRecord and
// WriteRecord run a record's list with either.
class FieldReader {
 public:
  explicit FieldReader(ByteReader& r) : r_(r) {}
  void u8(const char* name, uint8_t& v) { v = r_.u8(name); }
  void u16(const char* name, uint16_t& v) { v = r_.u16(name); }
  void u32(const char* name, uint32_t& v) { v = r_.u32(name); }
  void i32(const char* name, int32_t& v) { v = int32_t(r_.u32(name)); }
  void bytes(const char* name, std::span<uint8_t> v) { r_.bytes(v, name); }
  // Bytes the record does not keep: skipped here, written as `value`.
  void fill(const char* name, size_t n, uint8_t /*value*/) { r_.skip(n, name); }

 private:
  ByteReader& r_;
};

class FieldWriter {
 public:
  explicit FieldWriter(ByteWriter& w) : w_(w) {}
  void u8(const char*, uint8_t v) { w_.u8(v); }
  void u16(const char*, uint16_t v) { w_.u16(v); }
  void u32(const char*, uint32_t v) { w_.u32(v); }
  void i32(const char*, int32_t v) { w_.u32(uint32_t(v)); }
  void bytes(const char*, std::span<const uint8_t> v) { w_.bytes(v); }
  void fill(const char*, size_t n, uint8_t value) { w_.fill(n, value); }

 private:
  ByteWriter& w_;
};

template <class Record>
Record ReadRecord(ByteReader& r) {
  Record record;
  FieldReader io(r);
  Record::fields(io, record);
  return record;
}

template <class Record>
void WriteRecord(ByteWriter& w, const Record& record) {
  FieldWriter io(w);
  Record::fields(io, record);
}

// A fixed-size name field: its bytes up to the first zero byte (all of them
// when there is none).
inline std::string ZeroEndedText(std::span<const uint8_t> field) {
  size_t n = 0;
  while (n < field.size() && field[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(field.data()), n);
}

// Stores the first field.size() bytes of `text` in a name field and fills
// the rest with zeros.
inline void StoreZeroFilled(std::span<uint8_t> field, std::string_view text) {
  const size_t n = std::min(text.size(), field.size());
  std::copy_n(reinterpret_cast<const uint8_t*>(text.data()), n, field.begin());
  std::fill(field.begin() + ptrdiff_t(n), field.end(), uint8_t(0));
}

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
