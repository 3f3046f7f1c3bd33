/*
 * Reads and writes the bitmaps, frames and fonts settings in an IniFile. Each reader loads the
 * document once and parses every key, falling back to a default text when the key is absent. Each
 * writer formats values back into the hex or decimal forms the readers parse. Frames and font
 * directories are kept under numbered keys or sections, and a write rewrites them inside one edit.
 */
#include "core/common/resource_settings.h"

#include <fmt/format.h>

#include "core/common/hex.h"

namespace kv {

namespace {

// Cell reads values kept as "0x"-prefixed hex and Bare reads values kept as bare digits, as their
// default texts show. A default goes through the same parser as a stored value.
uint32_t Cell(const IniDocument& doc, const std::string& section, const char* key, const char* def) {
  return HexCellToInt(doc.get(section, key, def));
}

uint32_t Bare(const IniDocument& doc, const std::string& section, const char* key, const char* def) {
  return HexTextToInt(doc.get(section, key, def));
}

// A directory section is named by its 1-based number in four uppercase hex digits: index 0 gives
// "0001", index 9 gives "000A".
std::string DirSection(size_t index) { return fmt::format("{:04X}", index + 1); }

}  // namespace

BitmapsSettings ReadBitmapsSettings(const IniFile& ini) {
  const IniDocument doc = ini.load();
  const std::string s = "BITMAPS";
  BitmapsSettings b;
  b.FileConst = Cell(doc, s, "FileConst", "0x00000000");
  b.LengthHeaderFile = Cell(doc, s, "LengthHeaderFile", "0x00000000");
  b.LengthHeaderPict = Cell(doc, s, "LengthHeaderPict", "0x00000000");
  // Counts are decimal and read with getInt, not as hex.
  b.CountGroup = doc.getInt(s, "CountGroup", 1);
  b.CountPicture = doc.getInt(s, "CountPicture", 0);
  b.FormatBitmaps = Cell(doc, s, "FormatBitmaps", "0x00000000");
  b.FlagsPict = Cell(doc, s, "FlagsPict", "0x00");
  b.PixelPict = Cell(doc, s, "PixelPict", "0x00");
  b.FormatPict = Cell(doc, s, "FormatPict", "0x0000");
  b.TrColPict = Cell(doc, s, "TrColPict", "0x00000000");
  return b;
}

void WriteBitmapsSettings(IniFile& ini, const BitmapsSettings& b) {
  // The whole BITMAPS section is written in one call. Each field uses the width its reader
  // expects, for example FormatBitmaps as two hex digits.
  ini.writeSection("BITMAPS", {{"FileConst", Hex8(b.FileConst)},
                               {"LengthHeaderFile", Hex4(b.LengthHeaderFile)},
                               {"LengthHeaderPict", Hex4(b.LengthHeaderPict)},
                               {"CountGroup", std::to_string(b.CountGroup)},
                               {"CountPicture", std::to_string(b.CountPicture)},
                               {"FormatBitmaps", Hex2(b.FormatBitmaps)},
                               {"FlagsPict", Hex2(b.FlagsPict)},
                               {"PixelPict", Hex2(b.PixelPict)},
                               {"FormatPict", Hex4(b.FormatPict)},
                               {"TrColPict", Hex8(b.TrColPict)}});
}

std::vector<uint32_t> ReadFrames(const IniFile& ini) {
  const IniDocument doc = ini.load();
  std::vector<uint32_t> frames;
  // Keys are read from fr0 upward until the first missing one, so a gap ends the list: fr0, fr1
  // and fr3 yield two frames.
  for (size_t i = 0;; ++i) {
    const std::string key = "fr" + std::to_string(i);
    if (!doc.hasKey("FRAMES", key)) break;
    frames.push_back(HexCellToInt(doc.get("FRAMES", key, "0x00000000")));
  }
  return frames;
}

void WriteFrames(IniFile& ini, const std::vector<uint32_t>& frames) {
  ini.edit([&](IniDocument& doc) {
    // Erasing first removes keys left over from a longer earlier list, which the reader would
    // otherwise pick up after the new ones.
    doc.eraseSection("FRAMES");
    for (size_t i = 0; i < frames.size(); ++i) doc.set("FRAMES", "fr" + std::to_string(i), Hex8(frames[i]));
  });
}

FontsSettings ReadFontsSettings(const IniFile& ini) {
  const IniDocument doc = ini.load();
  FontsSettings f;
  f.LengthHdrFPage = Bare(doc, "FONTS", "LengthHdrFPage", "0018");
  f.CountFontPages = doc.getInt("FONTS", "CountFontPages", 0);
  f.LengthHdrDirs = Bare(doc, "FONTS", "LengthHdrDirs", "0030");
  const int64_t count = doc.getInt("FONTS", "FontDirs", 0);
  // Directory numbers are four hex digits; anything beyond cannot be named.
  for (int64_t i = 0; i < count && i < 0xFFFF; ++i) {
    // A negative or zero FontDirs reads no directories. A missing key in a directory section falls
    // back to the same defaults as FontDirSettings' own initialisers, such as EndFontPage 65535
    // and EndCodePage FFFF.
    const std::string s = DirSection(size_t(i));
    FontDirSettings d;
    d.DirName = doc.get(s, "DirName", "");
    d.Height = doc.getInt(s, "Height", 0);
    d.StartFontPage = doc.getInt(s, "StartFontPage", 0);
    d.EndFontPage = doc.getInt(s, "EndFontPage", 65535);
    d.FontPages = doc.getInt(s, "FontPages", 0);
    d.StartCodePage = Bare(doc, s, "StartCodePage", "0000");
    d.EndCodePage = Bare(doc, s, "EndCodePage", "FFFF");
    f.dirs.push_back(std::move(d));
  }
  return f;
}

void WriteFontsSettings(IniFile& ini, const FontsSettings& f) {
  ini.edit([&](IniDocument& doc) {
    doc.set("FONTS", "LengthHdrFPage", HexDigits(f.LengthHdrFPage, 4));
    // CountFontPages is padded to four decimal digits: 7 is written as "0007".
    doc.set("FONTS", "CountFontPages", fmt::format("{:04}", f.CountFontPages));
    doc.set("FONTS", "LengthHdrDirs", HexDigits(f.LengthHdrDirs, 4));
    // FontDirs holds the directory count. Sections numbered beyond it from an earlier, larger list
    // stay in the file, but the reader stops at FontDirs.
    doc.set("FONTS", "FontDirs", std::to_string(f.dirs.size()));
    for (size_t i = 0; i < f.dirs.size(); ++i) {
      const FontDirSettings& d = f.dirs[i];
      const std::string s = DirSection(i);
      // Each directory's section is erased before its keys are set, so keys from earlier contents
      // do not linger.
      doc.eraseSection(s);
      doc.set(s, "DirName", d.DirName);
      doc.set(s, "Height", std::to_string(d.Height));
      doc.set(s, "StartFontPage", std::to_string(d.StartFontPage));
      doc.set(s, "EndFontPage", std::to_string(d.EndFontPage));
      doc.set(s, "FontPages", std::to_string(d.FontPages));
      doc.set(s, "StartCodePage", HexDigits(d.StartCodePage, 4));
      doc.set(s, "EndCodePage", HexDigits(d.EndCodePage, 4));
    }
  });
}

}  // namespace kv
