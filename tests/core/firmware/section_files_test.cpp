/*
 * Checks the two lookups of a section's file. FindSectionFile matches the exact section name,
 * takes .mod before .bin, and returns an empty path when neither exists. FindModFile looks for a
 * .mod of any letter case in the entry's own subfolder and otherwise returns the entry path
 * unchanged.
 */
#include "core/firmware/section_files.h"

#include <gtest/gtest.h>

#include <string>

#include "support/image_builder.h"

namespace {

using kvtest::WriteFile;

class SectionFilesTest : public kvtest::TempDirTest {};

TEST_F(SectionFilesTest, FindSectionFilePrefersModAndMatchesCase) {
  EXPECT_TRUE(kv::FindSectionFile(dir, "Rom").empty());
  WriteFile(dir / "rom.bin", std::string("lower"));
  EXPECT_TRUE(kv::FindSectionFile(dir, "Rom").empty()) << "names compare case-sensitively";
  WriteFile(dir / "Rom.bin", std::string("b"));
  EXPECT_EQ(kv::FindSectionFile(dir, "Rom").filename(), "Rom.bin");
  WriteFile(dir / "Rom.mod", std::string("m"));
  EXPECT_EQ(kv::FindSectionFile(dir, "Rom").filename(), "Rom.mod");
  EXPECT_EQ(kv::FindSectionFile(dir, "X-5").filename(), "");
}

TEST_F(SectionFilesTest, FindModFileLooksBesideTheEntryIgnoringCase) {
  WriteFile(dir / "res" / "a.bin", std::string("a"));
  // Entry paths use backslashes and are resolved below `dir`.
  EXPECT_EQ(kv::FindModFile(dir, "res\\a.bin"), "res\\a.bin");
  WriteFile(dir / "res" / "A.MOD", std::string("m"));
  EXPECT_EQ(kv::FindModFile(dir, "res\\a.bin"), "res\\A.MOD");
  WriteFile(dir / "bitmaps.mod", std::string("m"));
  EXPECT_EQ(kv::FindModFile(dir, "Bitmaps.bin"), "bitmaps.mod");
  EXPECT_EQ(kv::FindModFile(dir, "other\\a.bin"), "other\\a.bin") << "only the entry's own subfolder counts";
}

}  // namespace
