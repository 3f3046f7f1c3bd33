/*
 * Implements the bounds-checked little-endian ByteReader and the growing ByteWriter. Every
 * ByteReader read goes through need, which compares the request with the bytes left after pos_.
 * When too few are left, it throws through fail a Damaged error whose detail names the field, the
 * hex offset, the count wanted and the count left. The position moves only after that check
 * passes, so a failed read leaves it unchanged. ByteWriter appends each value low byte first and
 * can later overwrite a u32 it already wrote.
 */
#include "core/common/byte_io.h"

#include <cstring>

#include "core/common/hex.h"

namespace kv {

ByteReader::ByteReader(std::span<const uint8_t> data, std::string source, std::string message)
    : data_(data), source_(std::move(source)), message_(std::move(message)) {}

void ByteReader::need(size_t n, const char* field) const {
  // Written as n > size - pos rather than pos + n > size, so a huge n cannot wrap around. pos_
  // never passes the size, so the subtraction does not underflow.
  if (n > data_.size() - pos_) {
    fail(std::string(field) + " at " + HexOffset(pos_) + " needs " + std::to_string(n) +
         " bytes, " + std::to_string(data_.size() - pos_) + " left");
  }
}

void ByteReader::fail(const std::string& detail) const {
  throw Error(ErrorKind::Damaged, message_, source_.empty() ? detail : source_ + ": " + detail);
}

uint8_t ByteReader::u8(const char* field) {
  need(1, field);
  return data_[pos_++];
}

uint16_t ByteReader::u16(const char* field) {
  need(2, field);
  uint16_t v = uint16_t(data_[pos_] | data_[pos_ + 1] << 8);
  pos_ += 2;
  return v;
}

uint32_t ByteReader::u32(const char* field) {
  need(4, field);
  uint32_t v = LoadU32(data_.data() + pos_);
  pos_ += 4;
  return v;
}

void ByteReader::bytes(std::span<uint8_t> out, const char* field) {
  auto src = view(out.size(), field);
  // The copy is skipped for zero bytes, whose span pointers may be null.
  if (!src.empty()) std::memcpy(out.data(), src.data(), src.size());
}

std::span<const uint8_t> ByteReader::view(size_t n, const char* field) {
  need(n, field);
  auto v = data_.subspan(pos_, n);
  pos_ += n;
  return v;
}

void ByteReader::skip(size_t n, const char* field) {
  need(n, field);
  pos_ += n;
}

void ByteReader::seek(size_t offset) {
  // An offset equal to the size is accepted and leaves nothing to read.
  if (offset > data_.size()) fail("seek to " + HexOffset(offset) + " past the end");
  pos_ = offset;
}

void ByteWriter::u16(uint16_t v) {
  buf_.push_back(uint8_t(v));
  buf_.push_back(uint8_t(v >> 8));
}

void ByteWriter::u32(uint32_t v) {
  uint8_t b[4];
  StoreU32(b, v);
  buf_.insert(buf_.end(), b, b + 4);
}

void ByteWriter::bytes(std::span<const uint8_t> data) { buf_.insert(buf_.end(), data.begin(), data.end()); }

void ByteWriter::fill(size_t n, uint8_t value) { buf_.insert(buf_.end(), n, value); }

void ByteWriter::patchU32(size_t offset, uint32_t v) {
  // Checked in two steps so that offset + 4 cannot overflow; a 6-byte buffer accepts offsets 0 to
  // 2.
  if (offset > buf_.size() || buf_.size() - offset < 4) throw std::out_of_range("ByteWriter::patchU32");
  StoreU32(buf_.data() + offset, v);
}

}  // namespace kv
