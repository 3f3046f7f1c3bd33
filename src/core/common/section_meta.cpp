/*
 * Turns the six metadata fields of a section header into hex key/value pairs for a settings
 * section and reads them back. Crc32, Length and Reserved are never read or written here, so a
 * caller rebuilding a header sets those itself.
 */
#include "core/common/section_meta.h"

#include "core/common/hex.h"

namespace kv {

using namespace meta_ini;

std::vector<std::pair<std::string, std::string>> SectionMetaKeys(const TSectionHeader& h) {
  return {{kVersion, HexDigits(h.Version, 8)},     {kDate, HexDigits(h.Date, 8)},
          {kMemAdress, HexDigits(h.MemAdress, 8)}, {kFlag, HexDigits(h.Flag, 8)},
          {kMagicConst, HexDigits(h.MagicConst, 8)}, {kUnknownFlag, HexDigits(h.UnknownFlag, 8)}};
}

void ReadSectionMetaFields(const IniDocument& doc, const std::string& section, TSectionHeader& h,
                           const char* versionDefault) {
  // A missing key reads as the default text, which HexTextToInt then parses like any stored value;
  // the caller picks only the Version default, and every other field defaults to zero.
  auto field = [&](const char* key, const char* def) { return HexTextToInt(doc.get(section, key, def)); };
  h.Version = field(kVersion, versionDefault);
  h.Date = field(kDate, "00000000");
  h.MemAdress = field(kMemAdress, "00000000");
  h.Flag = field(kFlag, "00000000");
  h.MagicConst = field(kMagicConst, "00000000");
  h.UnknownFlag = field(kUnknownFlag, "00000000");
}

void WriteSectionMeta(IniFile& ini, const TSectionHeader& h, const std::string& section) {
  ini.writeSection(section, SectionMetaKeys(h));
}

void ReadSectionMeta(const IniFile& ini, TSectionHeader& h, const std::string& section) {
  ReadSectionMetaFields(ini.load(), section, h, "00010000");
}

}  // namespace kv
