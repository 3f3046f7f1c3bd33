#include "resources/rom/rom_format.h"

#include <algorithm>

namespace kv {

TRomHeaderBlock TRomHeaderBlock::read(ByteReader& r) {
  TRomHeaderBlock b;
  b.FileCount = r.u32("ROM file count");
  b.Magic = r.u32("ROM header constant");
  r.skip(kFillerSize, "ROM header filler");
  return b;
}

void TRomHeaderBlock::write(ByteWriter& w) const {
  w.u32(FileCount);
  w.u32(Magic);
  w.fill(kFillerSize, kRomFill);
}

TRomFileName TRomFileName::read(ByteReader& r) {
  TRomFileName e;
  r.bytes(e.NameFile, "ROM entry NameFile");
  e.OffsetFile = r.u32("ROM entry OffsetFile");
  e.LengthFile = r.u32("ROM entry LengthFile");
  e.ConstFileName = r.u32("ROM entry ConstFileName");
  return e;
}

void TRomFileName::write(ByteWriter& w) const {
  w.bytes(NameFile);
  w.u32(OffsetFile);
  w.u32(LengthFile);
  w.u32(ConstFileName);
}

std::string TRomFileName::name() const {
  auto end = std::find(NameFile.begin(), NameFile.end(), uint8_t(0));
  return std::string(NameFile.begin(), end);
}

void TRomFileName::setName(std::string_view raw) {
  NameFile.fill(0);
  raw = raw.substr(0, kNameSize);
  std::copy(raw.begin(), raw.end(), NameFile.begin());
}

std::string RomErrorText(const std::string& fileName) { return "File \"" + fileName + "\" ERROR !"; }

}  // namespace kv
