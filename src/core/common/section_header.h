#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/common/byte_io.h"

namespace kv {

// The 256-byte header that opens every section and section file. Crc32 is
// the CRC-32 of the Length payload bytes that follow the header.
struct TSectionHeader {
  static constexpr size_t kSize = 256;
  static constexpr size_t kReservedSize = 224;

  uint32_t Crc32 = 0;
  uint32_t Version = 0;      // high 16 bits major, low 16 bits minor
  uint32_t Date = 0;         // bits 0-7 day, 8-15 month, 16-31 year
  uint32_t Length = 0;       // payload bytes, header not counted
  uint32_t MemAdress = 0;
  uint32_t Flag = 0;
  uint32_t MagicConst = 0;
  uint32_t UnknownFlag = 0;
  std::array<uint8_t, kReservedSize> Reserved{};

  template <class IO, class Self>
  static void fields(IO& io, Self& h) {
    io.u32("section header Crc32", h.Crc32);
    io.u32("section header Version", h.Version);
    io.u32("section header Date", h.Date);
    io.u32("section header Length", h.Length);
    io.u32("section header MemAdress", h.MemAdress);
    io.u32("section header Flag", h.Flag);
    io.u32("section header MagicConst", h.MagicConst);
    io.u32("section header UnknownFlag", h.UnknownFlag);
    io.bytes("section header reserved bytes", h.Reserved);
  }
  static TSectionHeader read(ByteReader& r) { return ReadRecord<TSectionHeader>(r); }
  static TSectionHeader parse(std::span<const uint8_t> bytes);  // at least 256 bytes
  void write(ByteWriter& w) const { WriteRecord(w, *this); }
  std::array<uint8_t, kSize> bytes() const;

  bool operator==(const TSectionHeader&) const = default;
};

// The first three payload bytes of a gzip stream (ID1, ID2, CM = deflate).
inline bool IsGzipSignature(std::span<const uint8_t> b) {
  return b.size() >= 3 && b[0] == 0x1F && b[1] == 0x8B && b[2] == 0x08;
}

}  // namespace kv
