/*
 * Checks how settings are read from and written to the ini file. Path settings default to
 * subfolders of the application folder, and switches are written as 0 or 1 but read as any
 * integer. Section metadata is stored in hex, and writing one section leaves the others alone.
 * Further tests cover the version text and how the application folder and ini path are chosen.
 * Only a folder with a CMakeCache.txt in it or in its parent keeps files beside the program.
 */
#include "core/common/settings.h"

#include <gtest/gtest.h>

#include "core/common/file_io.h"
#include "core/common/section_meta.h"
#include "support/image_builder.h"

namespace {

class SettingsTest : public kvtest::TempDirTest {
 protected:
  kv::IniFile Ini() { return kv::IniFile(dir / "kv.ini"); }
};

TEST_F(SettingsTest, PathDefaultsAreAppFolderPlusSubfolders) {
  const auto p = kv::ReadPathSettings(Ini(), "/opt/kv");
  EXPECT_EQ(p.sections, "/opt/kv/Sections/");
  EXPECT_EQ(p.rom, "/opt/kv/Rom/");
  EXPECT_EQ(p.fonts, "/opt/kv/Fonts/");
  EXPECT_EQ(p.bitmaps, "/opt/kv/Bitmaps/");
  EXPECT_FALSE(p.decompress);
  EXPECT_FALSE(p.checkDir);
  EXPECT_FALSE(Ini().exists()) << "reading never creates the file";
}

TEST_F(SettingsTest, PathRoundTripAndSwitchForms) {
  auto ini = Ini();
  kv::PathSettings p = kv::DefaultPathSettings(dir);
  p.rom = "/data/rom/";
  p.decompress = true;
  kv::WritePathSettings(ini, p);
  const std::string text = kvtest::ReadText(dir / "kv.ini");
  EXPECT_NE(text.find("[PATH]"), std::string::npos);
  EXPECT_NE(text.find("Decompress = 1"), std::string::npos) << text;
  EXPECT_NE(text.find("CheckDir = 0"), std::string::npos) << text;
  EXPECT_EQ(kv::ReadPathSettings(ini, dir), p);

  // Any non-zero integer is on; names compare without regard to case.
  kvtest::WriteFile(dir / "kv.ini", std::string("[path]\ndecompress=7\nCHECKDIR=0\nrom=/r/\n"));
  p = kv::ReadPathSettings(ini, dir);
  EXPECT_TRUE(p.decompress);
  EXPECT_FALSE(p.checkDir);
  EXPECT_EQ(p.rom, "/r/");
  EXPECT_EQ(p.sections, kv::DefaultPathSettings(dir).sections) << "a missing key takes its default";
}

TEST_F(SettingsTest, SectionMetaWritesHexAndReadsDefaults) {
  auto ini = Ini();
  kv::TSectionHeader h;
  h.Crc32 = 0x12345678;
  // The ini holds no ROM section yet, so Version, Date and Flag take their defaults, while Crc32,
  // which ReadSectionMeta leaves alone, keeps the value set above.
  kv::ReadSectionMeta(ini, h, "ROM");
  EXPECT_EQ(h.Version, 0x00010000u);
  EXPECT_EQ(h.Date, 0u);
  EXPECT_EQ(h.Flag, 0u);
  EXPECT_EQ(h.Crc32, 0x12345678u) << "other fields stay as they were";

  kv::TSectionHeader w;
  w.Version = 0x00020003;
  w.Date = 0x07E00105;
  w.MemAdress = 0xA0000000;
  w.Flag = 0xabc;
  w.MagicConst = 1;
  w.UnknownFlag = 0xFFFFFFFF;
  kv::WriteSectionMeta(ini, w, "ROM1");
  // The flag is stored as eight upper-case hex digits and is found through lower-case section and
  // key names.
  EXPECT_EQ(ini.read("rom1", "flag", ""), "00000ABC");
  kv::TSectionHeader r;
  kv::ReadSectionMeta(ini, r, "ROM1");
  // Every field set on w comes back equal, including 0xFFFFFFFF, so the hex form loses nothing.
  EXPECT_EQ(r, w);
}

TEST_F(SettingsTest, WritesKeepOtherSections) {
  auto ini = Ini();
  ini.write("COLOR", "Transparent", "13");
  kv::WritePathSettings(ini, kv::DefaultPathSettings(dir));
  // Erasing a section that is not there must neither throw nor disturb the COLOR value.
  ini.eraseSection("nothing-here");
  EXPECT_EQ(ini.readInt("color", "transparent", 0), 13);
  EXPECT_EQ(ini.readInt("COLOR", "Missing", 16), 16);
}

TEST(VersionText, HasTwoBlanksAndFourParts) {
  const std::string v = kv::GetVersionText();
  // rfind starting at position 0 can only match at the start, so this checks that the text begins
  // with two blanks and "(ver. ".
  EXPECT_EQ(v.rfind("  (ver. ", 0), 0u);
  EXPECT_EQ(v.back(), ')');
  EXPECT_EQ(std::count(v.begin(), v.end(), '.'), 4) << v;  // "ver." plus three separators
}

TEST(AppFolders, OverridesWin) {
  auto f = kv::ResolveAppFolders("/tmp/app", "/tmp/other.ini");
  EXPECT_EQ(f.appDir, "/tmp/app");
  EXPECT_EQ(f.iniPath, "/tmp/other.ini");
  f = kv::ResolveAppFolders("/tmp/app");
  EXPECT_EQ(f.iniPath, "/tmp/app/kv.ini");
}

// A program run from its build folder keeps its files beside it; an
// installed one keeps them in the user's folder even when it could write
// beside itself (as root can).
class AppDirTest : public kvtest::TempDirTest {};

TEST_F(AppDirTest, BuildFolderKeepsFilesBesideTheProgramAnInstalledOneNever) {
  const auto user = dir / "home" / ".config" / "kestrova";
  kvtest::fs::create_directories(dir / "build" / "bin");
  kvtest::WriteFile(dir / "build" / "CMakeCache.txt", std::string("# a build folder\n"));
  // CMakeCache.txt sits in build, so both build and its bin subfolder count as build folders.
  EXPECT_EQ(kv::AppDirFor(dir / "build" / "bin", user), dir / "build" / "bin");
  EXPECT_EQ(kv::AppDirFor(dir / "build", user), dir / "build");

  kvtest::fs::create_directories(dir / "usr" / "bin");
  // There is no CMakeCache.txt in usr/bin or above it, so the user's folder is chosen and no
  // kv.ini is put beside the program.
  EXPECT_EQ(kv::AppDirFor(dir / "usr" / "bin", user), user);
  EXPECT_TRUE(kvtest::fs::is_directory(user)) << "the user's folder is made when missing";
  EXPECT_FALSE(kvtest::fs::exists(dir / "usr" / "bin" / "kv.ini"));
}

}  // namespace
