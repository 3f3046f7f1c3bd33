/*
 * Checks the bitmap settings stored in kv.ini: an empty file reads as the defaults, written values
 * read back equal, and the frame list is replaced whole on each write.
 */
#include "resources/bitmaps/bitmap_settings.h"

#include <gtest/gtest.h>

#include "support/image_builder.h"

namespace {

class BitmapSettingsTest : public kvtest::TempDirTest {
 protected:
  kv::IniFile Ini() { return kv::IniFile(dir / "kv.ini"); }
};

TEST_F(BitmapSettingsTest, ReadDefaultsAndKeepTheirForms) {
  auto ini = Ini();
  EXPECT_EQ(kv::ReadBitmapsSettings(ini), kv::BitmapsSettings{});
  EXPECT_EQ(kv::ReadBitmapsSettings(ini).CountGroup, 1);
  EXPECT_TRUE(kv::ReadFrames(ini).empty());

  kv::BitmapsSettings b;
  b.FileConst = 0xDEADBEEF;
  b.LengthHeaderFile = 0x20;
  b.CountGroup = 6;
  b.FlagsPict = 0x81;
  b.FormatPict = 0x0102;
  kv::WriteBitmapsSettings(ini, b);
  EXPECT_EQ(ini.read("BITMAPS", "FileConst", ""), "0xDEADBEEF");
  // Each field keeps its own number of hex digits whatever its value: eight for FileConst, four
  // for LengthHeaderFile, two for FlagsPict.
  EXPECT_EQ(ini.read("BITMAPS", "LengthHeaderFile", ""), "0x0020");
  EXPECT_EQ(ini.read("BITMAPS", "FlagsPict", ""), "0x81");
  EXPECT_EQ(kv::ReadBitmapsSettings(ini), b);

  kv::WriteFrames(ini, {1, 2, 3});
  kv::WriteFrames(ini, {0xA});
  EXPECT_EQ(kv::ReadFrames(ini), std::vector<uint32_t>{0xA}) << "the section is rewritten whole";
  EXPECT_EQ(ini.read("FRAMES", "fr0", ""), "0x0000000A");
}

}  // namespace
