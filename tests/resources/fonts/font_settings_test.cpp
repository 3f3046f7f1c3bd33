#include "resources/fonts/font_settings.h"

#include <gtest/gtest.h>

#include "support/image_builder.h"

namespace {

class FontSettingsTest : public kvtest::TempDirTest {
 protected:
  kv::IniFile Ini() { return kv::IniFile(dir / "kv.ini"); }
};

TEST_F(FontSettingsTest, ReadDefaultsAndKeepTheirForms) {
  auto ini = Ini();
  kv::FontsSettings fonts = kv::ReadFontsSettings(ini);
  EXPECT_EQ(fonts.LengthHdrFPage, 0x18u);
  EXPECT_EQ(fonts.LengthHdrDirs, 0x30u);

  fonts.CountFontPages = 12;
  fonts.dirs.push_back({"Latin", 16, 0, 3, 4, 0x0020, 0x00FF});
  fonts.dirs.push_back({"Big", 24, 4, 65535, 1, 0x0000, 0xFFFF});
  kv::WriteFontsSettings(ini, fonts);
  EXPECT_EQ(ini.read("FONTS", "CountFontPages", ""), "0012");
  EXPECT_EQ(ini.read("0002", "DirName", ""), "Big");
  EXPECT_EQ(ini.read("0001", "EndCodePage", ""), "00FF");
  EXPECT_EQ(kv::ReadFontsSettings(ini), fonts);
}

}  // namespace
