#include "core/common/section_header.h"

#include <algorithm>

namespace kv {

TSectionHeader TSectionHeader::read(ByteReader& r) {
  TSectionHeader h;
  h.Crc32 = r.u32("section header Crc32");
  h.Version = r.u32("section header Version");
  h.Date = r.u32("section header Date");
  h.Length = r.u32("section header Length");
  h.MemAdress = r.u32("section header MemAdress");
  h.Flag = r.u32("section header Flag");
  h.MagicConst = r.u32("section header MagicConst");
  h.UnknownFlag = r.u32("section header UnknownFlag");
  r.bytes(h.Reserved, "section header reserved bytes");
  return h;
}

TSectionHeader TSectionHeader::parse(std::span<const uint8_t> bytes) {
  ByteReader r(bytes, "section header");
  return read(r);
}

void TSectionHeader::write(ByteWriter& w) const {
  for (uint32_t v : {Crc32, Version, Date, Length, MemAdress, Flag, MagicConst, UnknownFlag}) w.u32(v);
  w.bytes(Reserved);
}

std::array<uint8_t, TSectionHeader::kSize> TSectionHeader::bytes() const {
  ByteWriter w;
  write(w);
  std::array<uint8_t, kSize> out{};
  std::copy(w.data().begin(), w.data().end(), out.begin());
  return out;
}

}  // namespace kv
