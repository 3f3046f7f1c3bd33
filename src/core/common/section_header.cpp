/*
 * Converts a section header between its fixed 256-byte form and the struct, in both directions
 * through the header's shared field list.
 */
#include "core/common/section_header.h"

#include <algorithm>

namespace kv {

TSectionHeader TSectionHeader::parse(std::span<const uint8_t> bytes) {
  ByteReader r(bytes, "section header");
  return read(r);
}

std::array<uint8_t, TSectionHeader::kSize> TSectionHeader::bytes() const {
  ByteWriter w;
  write(w);
  std::array<uint8_t, kSize> out{};
  std::copy(w.data().begin(), w.data().end(), out.begin());
  return out;
}

}  // namespace kv
