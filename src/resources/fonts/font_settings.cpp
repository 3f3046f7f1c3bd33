#include "resources/fonts/font_settings.h"

#include <fmt/format.h>

#include "core/common/hex.h"

namespace kv {

using namespace fonts_ini;

namespace {

uint32_t Bare(const IniDocument& doc, const std::string& section, const char* key, const char* def) {
  return HexTextToInt(doc.get(section, key, def));
}

}  // namespace

std::string FontDirSection(size_t index) { return fmt::format("{:04X}", index + 1); }

FontsSettings ReadFontsSettings(const IniFile& ini) {
  const IniDocument doc = ini.load();
  FontsSettings f;
  f.LengthHdrFPage = Bare(doc, kSection, kLengthHdrFPage, "0018");
  f.CountFontPages = doc.getInt(kSection, kCountFontPages, 0);
  f.LengthHdrDirs = Bare(doc, kSection, kLengthHdrDirs, "0030");
  const int64_t count = doc.getInt(kSection, kFontDirs, 0);
  for (int64_t i = 0; i < count && i < 0xFFFF; ++i) {
    const std::string s = FontDirSection(size_t(i));
    FontDirSettings d;
    d.DirName = doc.get(s, kDirName, "");
    d.Height = doc.getInt(s, kHeight, 0);
    d.StartFontPage = doc.getInt(s, kStartFontPage, 0);
    d.EndFontPage = doc.getInt(s, kEndFontPage, 65535);
    d.FontPages = doc.getInt(s, kFontPages, 0);
    d.StartCodePage = Bare(doc, s, kStartCodePage, "0000");
    d.EndCodePage = Bare(doc, s, kEndCodePage, "FFFF");
    f.dirs.push_back(std::move(d));
  }
  return f;
}

void WriteFontsSettings(IniFile& ini, const FontsSettings& f) {
  ini.edit([&](IniDocument& doc) {
    doc.set(kSection, kLengthHdrFPage, HexDigits(f.LengthHdrFPage, 4));
    doc.set(kSection, kCountFontPages, fmt::format("{:04}", f.CountFontPages));
    doc.set(kSection, kLengthHdrDirs, HexDigits(f.LengthHdrDirs, 4));
    doc.set(kSection, kFontDirs, std::to_string(f.dirs.size()));
    for (size_t i = 0; i < f.dirs.size(); ++i) {
      const FontDirSettings& d = f.dirs[i];
      const std::string s = FontDirSection(i);
      doc.eraseSection(s);
      doc.set(s, kDirName, d.DirName);
      doc.set(s, kHeight, std::to_string(d.Height));
      doc.set(s, kStartFontPage, std::to_string(d.StartFontPage));
      doc.set(s, kEndFontPage, std::to_string(d.EndFontPage));
      doc.set(s, kFontPages, std::to_string(d.FontPages));
      doc.set(s, kStartCodePage, HexDigits(d.StartCodePage, 4));
      doc.set(s, kEndCodePage, HexDigits(d.EndCodePage, 4));
    }
  });
}

}  // namespace kv
