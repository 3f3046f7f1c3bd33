#include "core/common/section_meta.h"

#include "core/common/hex.h"

namespace kv {

std::vector<std::pair<std::string, std::string>> SectionMetaKeys(const TSectionHeader& h) {
  return {{"Version", HexDigits(h.Version, 8)},     {"Date", HexDigits(h.Date, 8)},
          {"MemAdress", HexDigits(h.MemAdress, 8)}, {"Flag", HexDigits(h.Flag, 8)},
          {"MagicConst", HexDigits(h.MagicConst, 8)}, {"UnknownFlag", HexDigits(h.UnknownFlag, 8)}};
}

void ReadSectionMetaFields(const IniDocument& doc, const std::string& section, TSectionHeader& h,
                           const char* versionDefault) {
  auto field = [&](const char* key, const char* def) { return HexTextToInt(doc.get(section, key, def)); };
  h.Version = field("Version", versionDefault);
  h.Date = field("Date", "00000000");
  h.MemAdress = field("MemAdress", "00000000");
  h.Flag = field("Flag", "00000000");
  h.MagicConst = field("MagicConst", "00000000");
  h.UnknownFlag = field("UnknownFlag", "00000000");
}

void WriteSectionMeta(IniFile& ini, const TSectionHeader& h, const std::string& section) {
  ini.writeSection(section, SectionMetaKeys(h));
}

void ReadSectionMeta(const IniFile& ini, TSectionHeader& h, const std::string& section) {
  ReadSectionMetaFields(ini.load(), section, h, "00010000");
}

}  // namespace kv
