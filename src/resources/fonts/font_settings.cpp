/*
 * Moves the font layout between the loaded tables, FontsSettings and the ini document.
 * FontSettingsOf and WriteFontsSettings store it. ReadFontsSettings reads it back leniently: hex
 * keys through HexTextToInt, the others through getInt, with nothing refused. ReadFontIni and
 * ReadDirsIni read the same keys strictly into the file records that Compile uses, throwing a
 * Refused Error with kFontSettingsError for text that is not a number from 0 to 65535.
 */
#include "resources/fonts/font_settings.h"

#include <fmt/format.h>

#include <charconv>

#include "core/common/error.h"
#include "core/common/hex.h"

namespace kv {

using namespace fonts_ini;

namespace {

// No range check: the value is kept as HexTextToInt gives it.
uint32_t Bare(const IniDocument& doc, const std::string& section, const char* key, const char* def) {
  return HexTextToInt(doc.get(section, key, def));
}

Error BadValue(const std::string& section, const char* key, const std::string& text) {
  return Error(ErrorKind::Refused, kFontSettingsError,
               fmt::format("[{}] {} = \"{}\" is not a number from 0 to 65535", section, key, text));
}

// A decimal key as Compile reads it: blanks around it allowed, nothing else.
uint16_t Decimal16(const IniDocument& doc, const std::string& section, const char* key, const char* def) {
  const std::string text = doc.get(section, key, def);
  // Only blanks are trimmed, so a tab counts as another character. Examples: " 12 " gives 12,
  // while "12a", "-1" and "70000" are refused.
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(' ');
  unsigned long value = 0;
  // Checked before the pointers are formed, since last + 1 would otherwise be 0 for blank or empty
  // text.
  if (first == std::string::npos) throw BadValue(section, key, text);
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end || value > 0xFFFF) throw BadValue(section, key, text);
  return uint16_t(value);
}

// A hex key: digits up to the first other character, as HexTextToInt reads them.
uint16_t Hex16(const IniDocument& doc, const std::string& section, const char* key, const char* def) {
  const std::string text = doc.get(section, key, def);
  // Reading stops at the first character that is not a hex digit; only the result's size is
  // checked.
  const uint32_t value = HexTextToInt(text);
  if (value > 0xFFFF) throw BadValue(section, key, text);
  return uint16_t(value);
}

}  // namespace

// Example: index 9 gives "000A".
std::string FontDirSection(size_t index) { return fmt::format("{:04X}", index + 1); }

FontsSettings FontSettingsOf(const FontTables& t) {
  FontsSettings s;
  s.LengthHdrFPage = t.header.LengthHdrFP;
  s.CountFontPages = t.counts.FontPages;
  s.LengthHdrDirs = t.counts.LenNameDir;
  for (const TFontDir& d : t.dirs) {
    s.dirs.push_back({FontNameText(d.name()), d.HeigthFont, d.StFontPage, d.EnFontPage,
                      int64_t(d.EnFontPage) - d.StFontPage + 1, d.StCodePage, d.EnCodePage});
  }
  return s;
}

FontsSettings ReadFontsSettings(const IniFile& ini) {
  const IniDocument doc = ini.load();
  FontsSettings f;
  f.LengthHdrFPage = Bare(doc, kSection, kLengthHdrFPage, "0018");
  f.CountFontPages = doc.getInt(kSection, kCountFontPages, 0);
  f.LengthHdrDirs = Bare(doc, kSection, kLengthHdrDirs, "0030");
  const int64_t count = doc.getInt(kSection, kFontDirs, 0);
  // Capped so section names stay within four hex digits; a negative FontDirs reads no directory.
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
    // The sections of an earlier, larger layout go as far as they run on
    // without a gap; one beyond a gap is not this layout's and stays.
    for (size_t i = 0; i < 0xFFFF && doc.hasSection(FontDirSection(i)); ++i) doc.eraseSection(FontDirSection(i));
    // Erased before writing so no stale key of the old layout remains.
    doc.eraseSection(kSection);
    doc.set(kSection, kLengthHdrFPage, HexDigits(f.LengthHdrFPage, 4));
    doc.set(kSection, kCountFontPages, std::to_string(f.CountFontPages));
    doc.set(kSection, kLengthHdrDirs, HexDigits(f.LengthHdrDirs, 4));
    doc.set(kSection, kFontDirs, std::to_string(f.dirs.size()));
    for (size_t i = 0; i < f.dirs.size(); ++i) {
      const FontDirSettings& d = f.dirs[i];
      const std::string s = FontDirSection(i);
      doc.set(s, kDirName, d.DirName);
      doc.set(s, kHeight, std::to_string(d.Height));
      doc.set(s, kFontPages, std::to_string(d.FontPages));
      doc.set(s, kStartFontPage, std::to_string(d.StartFontPage));
      doc.set(s, kEndFontPage, std::to_string(d.EndFontPage));
      doc.set(s, kStartCodePage, HexDigits(d.StartCodePage, 4));
      doc.set(s, kEndCodePage, HexDigits(d.EndCodePage, 4));
    }
  });
}

void SaveFontIni(IniFile& ini, const FontTables& tables) { WriteFontsSettings(ini, FontSettingsOf(tables)); }

void ReadFontIni(const IniDocument& doc, TFontHeader& header, TFontStruc& counts, const std::string& section) {
  header.LengthHdrFP = Hex16(doc, section, kLengthHdrFPage, "0018");
  counts.FontPages = Decimal16(doc, section, kCountFontPages, "0000");
  counts.LenNameDir = Hex16(doc, section, kLengthHdrDirs, "0030");
  counts.FontDirs = Decimal16(doc, section, kFontDirs, "0");
}

void ReadDirsIni(const IniDocument& doc, TFontDir& dir, const std::string& section) {
  // The name returns to raw bytes, the reverse of the FontNameText used by FontSettingsOf.
  dir.setName(FontNameBytes(doc.get(section, kDirName, "")));
  dir.HeigthFont = Decimal16(doc, section, kHeight, "0");
  dir.StFontPage = Decimal16(doc, section, kStartFontPage, "0");
  dir.EnFontPage = Decimal16(doc, section, kEndFontPage, "65535");
  dir.StCodePage = Hex16(doc, section, kStartCodePage, "0000");
  dir.EnCodePage = Hex16(doc, section, kEndCodePage, "FFFF");
}

}  // namespace kv
