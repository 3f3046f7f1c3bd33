#pragma once

// Fixtures of the ROM tests: ROM files built byte by byte from the layout
// rules, without the code under test, so that what it writes can be compared
// with them.

#include <string>
#include <vector>

#include "support/image_builder.h"

namespace kvtest {

struct RomFile {
  std::string name;  // NameFile bytes as stored, "/" separators
  Bytes data;
};

// Payload of a ROM section (everything after the 256-byte header).
inline Bytes RomPayload(const std::vector<RomFile>& files) {
  auto fill = [](Bytes& b, size_t piece) { b.insert(b.end(), 2048 - piece % 2048, 0xFF); };
  Bytes p(2048, 0xFF);
  PutU32(p, 0, uint32_t(files.size()));  // file count
  PutU32(p, 4, 0x66FC328A);              // header block constant; 2040 bytes of 0xFF follow
  const size_t directory = p.size();
  p.resize(directory + 128 * files.size(), 0);  // directory, filled in below
  fill(p, 128 * files.size());
  for (size_t k = 0; k < files.size(); ++k) {
    const size_t entry = directory + 128 * k;
    std::copy(files[k].name.begin(), files[k].name.end(), p.begin() + std::ptrdiff_t(entry));  // NameFile, zero-padded
    PutU32(p, entry + 116, uint32_t(p.size()));                // OffsetFile, from the header block
    PutU32(p, entry + 120, uint32_t(files[k].data.size()));    // LengthFile
    PutU32(p, entry + 124, 0x2387AB76);                        // ConstFileName
    p.insert(p.end(), files[k].data.begin(), files[k].data.end());
    fill(p, files[k].data.size());
  }
  return p;
}

// A whole ROM file: section header (Crc32 and Length from the payload) and payload.
inline Bytes RomImage(const std::vector<RomFile>& files, const HeaderFields& header = {}) {
  return Section(RomPayload(files), header);
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace kvtest
