/*
 * Checks the recent-images list kept in the [RECENT] section of an ini file. AddRecentImage puts a
 * path first, drops any earlier copy of it and keeps at most five. ReadRecentImages returns them
 * newest first, skipping what a hand edit spoiled.
 */
#include "core/common/recent_images.h"

#include <gtest/gtest.h>

#include "support/image_builder.h"

namespace {

using Paths = std::vector<std::string>;

class RecentImagesTest : public kvtest::TempDirTest {
 protected:
  kv::IniFile Ini() { return kv::IniFile(dir / "kv.ini"); }
};

TEST_F(RecentImagesTest, NewestFirstWithoutRepeatsAndAtMostFive) {
  kv::IniFile ini = Ini();
  EXPECT_EQ(kv::ReadRecentImages(ini), Paths{});
  for (const char* p : {"/a.bin", "/b.bin", "/c.bin"}) kv::AddRecentImage(ini, p);
  EXPECT_EQ(kv::ReadRecentImages(ini), (Paths{"/c.bin", "/b.bin", "/a.bin"}));

  kv::AddRecentImage(ini, "/a.bin");  // opened again: back to the top, once
  EXPECT_EQ(kv::ReadRecentImages(ini), (Paths{"/a.bin", "/c.bin", "/b.bin"}));

  for (const char* p : {"/d.bin", "/e.bin", "/f.bin"}) kv::AddRecentImage(ini, p);
  // Six distinct paths were added and five are kept, so /b.bin, the oldest, falls off.
  EXPECT_EQ(kv::ReadRecentImages(ini), (Paths{"/f.bin", "/e.bin", "/d.bin", "/a.bin", "/c.bin"}));
  EXPECT_NE(kvtest::ReadText(dir / "kv.ini").find("[RECENT]"), std::string::npos);
}

TEST_F(RecentImagesTest, HandEditedListIsReadAsFarAsItMakesSense) {
  kvtest::WriteFile(dir / "kv.ini", std::string("[RECENT]\nFile1=/x.bin\nFile2=\nFile3=/x.bin\nFile4=/y.bin\nFile9=/z.bin\n"));
  kv::IniFile ini = Ini();
  // The empty File2 and the repeat in File3 are skipped, and File9's /z.bin is not returned.
  EXPECT_EQ(kv::ReadRecentImages(ini), (Paths{"/x.bin", "/y.bin"}));
  kv::AddRecentImage(ini, "/w.bin");
  EXPECT_EQ(kvtest::ReadText(dir / "kv.ini").find("File9"), std::string::npos) << "the section is rewritten whole";
  EXPECT_EQ(kv::ReadRecentImages(ini), (Paths{"/w.bin", "/x.bin", "/y.bin"}));
}

}  // namespace
