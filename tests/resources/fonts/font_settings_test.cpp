/*
 * Tests how the fonts layout is kept in an INI file. ReadFontsSettings and WriteFontsSettings must
 * round-trip a FontsSettings value. SaveFontIni writes FontTables in a fixed key order and erases
 * the earlier numbered sections up to their first gap. ReadFontIni and ReadDirsIni, the readers
 * Compile uses, take defaults from an empty file and refuse a value that is no number or does not
 * fit. Every test works on kv.ini inside the fixture's temporary folder.
 */
#include "resources/fonts/font_settings.h"

#include <gtest/gtest.h>

#include "support/image_builder.h"

namespace {

class FontSettingsTest : public kvtest::TempDirTest {
 protected:
  // A new IniFile object is made on each call, always over the same kv.ini.
  kv::IniFile Ini() { return kv::IniFile(dir / "kv.ini"); }
};

// With no file, the header lengths take their defaults, 0x18 and 0x30.
TEST_F(FontSettingsTest, ReadDefaultsAndKeepTheirForms) {
  auto ini = Ini();
  kv::FontsSettings fonts = kv::ReadFontsSettings(ini);
  EXPECT_EQ(fonts.LengthHdrFPage, 0x18u);
  EXPECT_EQ(fonts.LengthHdrDirs, 0x30u);

  fonts.CountFontPages = 12;
  // Dirs get sections numbered from "0001". Code pages are written as four hex digits (0x00FF
  // gives "00FF") and counts in decimal ("12"), and the 65535 and 0xFFFF extremes must survive the
  // round trip.
  fonts.dirs.push_back({"Latin", 16, 0, 3, 4, 0x0020, 0x00FF});
  fonts.dirs.push_back({"Big", 24, 4, 65535, 1, 0x0000, 0xFFFF});
  kv::WriteFontsSettings(ini, fonts);
  EXPECT_EQ(ini.read("FONTS", "CountFontPages", ""), "12");
  EXPECT_EQ(ini.read("0002", "DirName", ""), "Big");
  EXPECT_EQ(ini.read("0001", "EndCodePage", ""), "00FF");
  EXPECT_EQ(kv::ReadFontsSettings(ini), fonts);
}

// The sections of an earlier layout go as far as they run on from 0001; a
// section beyond a gap is left.
TEST_F(FontSettingsTest, SavingErasesTheEarlierLayoutUpToItsFirstGap) {
  auto ini = Ini();
  // Sections 0001 to 0003 run on from 0001; 0004 is the gap, so 0005 stays.
  for (const char* s : {"0001", "0002", "0003", "0005"}) ini.write(s, "DirName", std::string("old ") + s);
  // A stray key in FONTS must vanish, so the section is rewritten whole rather than merged.
  ini.write("FONTS", "Stale", "1");
  kv::FontTables t;
  t.header.LengthHdrFP = 0x18;
  t.counts.LenNameDir = 0x30;
  t.counts.FontPages = 4;
  t.dirs.resize(2);
  // The control byte and the Latin-1 byte must come back unchanged through the INI text.
  t.dirs[0].setName("Sans\x01");
  t.dirs[0].HeigthFont = 12;
  // Dir 0 ends on page 1 and has no page count of its own, yet its section gets FontPages "2".
  t.dirs[0].EnFontPage = 1;
  t.dirs[0].StCodePage = 0x20;
  t.dirs[0].EnCodePage = 0xFF;
  t.dirs[1].setName("Caf\xE9");
  t.dirs[1].StFontPage = 2;
  t.dirs[1].EnFontPage = 3;
  kv::SaveFontIni(ini, t);

  EXPECT_FALSE(ini.hasSection("0003"));
  EXPECT_EQ(ini.read("0005", "DirName", ""), "old 0005");
  EXPECT_EQ(ini.read("FONTS", "Stale", "gone"), "gone");
  const kv::IniDocument doc = ini.load();
  // Keys are written in a fixed order. LengthHdrFPage is four-digit hex ("0018"), while
  // CountFontPages and FontDirs are decimal.
  EXPECT_EQ(doc.keys("FONTS"), (std::vector<std::string>{"LengthHdrFPage", "CountFontPages", "LengthHdrDirs", "FontDirs"}));
  EXPECT_EQ(doc.keys("0001"), (std::vector<std::string>{"DirName", "Height", "FontPages", "StartFontPage", "EndFontPage",
                                                        "StartCodePage", "EndCodePage"}));
  EXPECT_EQ(doc.get("FONTS", "LengthHdrFPage", ""), "0018");
  EXPECT_EQ(doc.get("FONTS", "CountFontPages", ""), "4");
  EXPECT_EQ(doc.get("FONTS", "FontDirs", ""), "2");
  EXPECT_EQ(doc.get("0001", "FontPages", ""), "2");
  EXPECT_EQ(doc.get("0001", "StartCodePage", ""), "0020");

  // Read back as Compile reads them, names byte for byte.
  kv::TFontHeader header;
  kv::TFontStruc counts;
  kv::ReadFontIni(doc, header, counts);
  EXPECT_EQ(header.LengthHdrFP, 0x18);
  EXPECT_EQ(counts.FontPages, 4);
  EXPECT_EQ(counts.LenNameDir, 0x30);
  EXPECT_EQ(counts.FontDirs, 2);
  for (size_t i = 0; i < 2; ++i) {
    kv::TFontDir d;
    // FontDirSection(i) names the section SaveFontIni wrote for dir i, so dir 0 reads "0001".
    kv::ReadDirsIni(doc, d, kv::FontDirSection(i));
    EXPECT_EQ(d, t.dirs[i]) << i;
  }
}

TEST_F(FontSettingsTest, CompileReadsDefaultsAndRefusesWhatIsNoNumber) {
  auto ini = Ini();
  kv::TFontHeader header;
  kv::TFontStruc counts;
  kv::TFontDir d;
  // An empty file gives defaults: no font pages, name length 0x30, and the end page and end code
  // at their 16-bit maximum.
  kv::ReadFontIni(ini.load(), header, counts);
  kv::ReadDirsIni(ini.load(), d, "0001");
  EXPECT_EQ(header.LengthHdrFP, 0x18);
  EXPECT_EQ(counts.FontPages, 0);
  EXPECT_EQ(counts.LenNameDir, 0x30);
  EXPECT_EQ(d.EnFontPage, 65535);
  EXPECT_EQ(d.EnCodePage, 0xFFFF);

  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // Each case holds one bad value: trailing junk, 70000 beyond 16 bits, a header length that does
  // not fit, a negative height, and a code above 0xFFFF.
  for (const Case& c : {Case{"FONTS", "CountFontPages", "4x"}, Case{"FONTS", "FontDirs", "70000"},
                        Case{"FONTS", "LengthHdrFPage", "12345"}, Case{"0001", "Height", "-1"},
                        Case{"0001", "EndCodePage", "1FFFF"}}) {
    // Each bad value gets its own file, so only that key is wrong.
    auto broken = kv::IniFile(dir / (std::string(c.key) + ".ini"));
    broken.write(c.section, c.key, c.value);
    EXPECT_TRUE(kvtest::Refuses(
        [&] {
          kv::ReadFontIni(broken.load(), header, counts);
          kv::ReadDirsIni(broken.load(), d, "0001");
        },
        kv::kFontSettingsError, std::string("[") + c.section + "] " + c.key + " = \"" + c.value + "\""))
        << c.key;
  }
}

}  // namespace
