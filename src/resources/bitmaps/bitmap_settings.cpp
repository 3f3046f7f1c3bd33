#include "resources/bitmaps/bitmap_settings.h"

#include <string>

#include "core/common/hex.h"

namespace kv {

using namespace bitmaps_ini;

namespace {

uint32_t Cell(const IniDocument& doc, const char* key, const char* def) { return HexCellToInt(doc.get(kSection, key, def)); }

std::string FrameKey(size_t i) { return kFrameKeyPrefix + std::to_string(i); }

}  // namespace

BitmapsSettings ReadBitmapsSettings(const IniFile& ini) {
  const IniDocument doc = ini.load();
  BitmapsSettings b;
  b.FileConst = Cell(doc, kFileConst, "0x00000000");
  b.LengthHeaderFile = Cell(doc, kLengthHeaderFile, "0x00000000");
  b.LengthHeaderPict = Cell(doc, kLengthHeaderPict, "0x00000000");
  b.CountGroup = doc.getInt(kSection, kCountGroup, 1);
  b.CountPicture = doc.getInt(kSection, kCountPicture, 0);
  b.FormatBitmaps = Cell(doc, kFormatBitmaps, "0x00000000");
  b.FlagsPict = Cell(doc, kFlagsPict, "0x00");
  b.PixelPict = Cell(doc, kPixelPict, "0x00");
  b.FormatPict = Cell(doc, kFormatPict, "0x0000");
  b.TrColPict = Cell(doc, kTrColPict, "0x00000000");
  return b;
}

void WriteBitmapsSettings(IniFile& ini, const BitmapsSettings& b) {
  ini.writeSection(kSection, {{kFileConst, Hex8(b.FileConst)},
                              {kLengthHeaderFile, Hex4(b.LengthHeaderFile)},
                              {kLengthHeaderPict, Hex4(b.LengthHeaderPict)},
                              {kCountGroup, std::to_string(b.CountGroup)},
                              {kCountPicture, std::to_string(b.CountPicture)},
                              {kFormatBitmaps, Hex2(b.FormatBitmaps)},
                              {kFlagsPict, Hex2(b.FlagsPict)},
                              {kPixelPict, Hex2(b.PixelPict)},
                              {kFormatPict, Hex4(b.FormatPict)},
                              {kTrColPict, Hex8(b.TrColPict)}});
}

std::vector<uint32_t> ReadFrames(const IniFile& ini) {
  const IniDocument doc = ini.load();
  std::vector<uint32_t> frames;
  for (size_t i = 0; doc.hasKey(kFramesSection, FrameKey(i)); ++i) {
    frames.push_back(HexCellToInt(doc.get(kFramesSection, FrameKey(i), "0x00000000")));
  }
  return frames;
}

void WriteFrames(IniFile& ini, const std::vector<uint32_t>& frames) {
  ini.edit([&](IniDocument& doc) {
    doc.eraseSection(kFramesSection);
    for (size_t i = 0; i < frames.size(); ++i) doc.set(kFramesSection, FrameKey(i), Hex8(frames[i]));
  });
}

}  // namespace kv
