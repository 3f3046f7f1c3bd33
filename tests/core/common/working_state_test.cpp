/*
 * Checks how the program picks the file to read and the file to write, and how it avoids
 * overwriting a user's edits. FindWorkingFile and WorkingFileOf pair a .bin source with a .mod
 * target. WrittenRecord stores a digest of every file the program wrote. EditedOutputs compares
 * the files on disk with that record and with what is about to be written, and the Require
 * functions turn a conflict into a HoldsEdits refusal unless forced. WrittenPaths gathers what was
 * written into report lines.
 */
#include "core/common/working_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/image_builder.h"
#include "support/test_support.h"

namespace {

using kv::FileDigest;
namespace fs = std::filesystem;
using fs::path;
using kvtest::WriteFile;

class WorkingStateTest : public kvtest::TempDirTest {};

// Digest of a string's bytes, used below both as the recorded content and as the planned content.
FileDigest DigestOf(const std::string& text) {
  return FileDigest::of(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TEST_F(WorkingStateTest, ResourceOfTheRomFolderContinuesTheLastSave) {
  struct Case {
    std::vector<std::string> present;
    bool fromOriginal;
    std::string source, target;
    bool dropsEdits;
  };
  // Each row gives the files present, whether the caller asks to start from the original, the
  // expected source and target names, and whether saving would overwrite an existing .mod.
  const Case cases[] = {
      {{"strings.bin"}, false, "strings.bin", "strings.mod", false},
      {{"strings.bin", "strings.mod"}, false, "strings.mod", "strings.mod", false},
      {{"strings.bin", "strings.mod"}, true, "strings.bin", "strings.mod", true},
      {{"strings.bin"}, true, "strings.bin", "strings.mod", false},
      // Letter case as found on disk, an exact name first.
      {{"Strings.BIN", "STRINGS.mod"}, false, "STRINGS.mod", "STRINGS.mod", false},
      {{"Strings.BIN", "STRINGS.mod"}, true, "Strings.BIN", "STRINGS.mod", true},
      // Nothing there: the names as asked, for the caller's own refusal.
      {{}, false, "strings.bin", "strings.mod", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    // Each row gets its own folder, so the files of one row cannot affect another.
    const path folder = dir / std::to_string(n++);
    fs::create_directories(folder);
    for (const std::string& name : c.present) WriteFile(folder / name, name);
    const kv::WorkingFile file = kv::FindWorkingFile(folder, "strings.bin", c.fromOriginal);
    EXPECT_EQ(file.source, folder / c.source);
    EXPECT_EQ(file.target, folder / c.target);
    EXPECT_EQ(file.saveDropsEdits(), c.dropsEdits);
  }
}

TEST_F(WorkingStateTest, GivenFileIsReadAsGivenAndSavedAsItsMod) {
  WriteFile(dir / "Pri.bin", "original");
  kv::WorkingFile file = kv::WorkingFileOf(dir / "Pri.bin");
  EXPECT_EQ(file.source, dir / "Pri.bin");
  EXPECT_EQ(file.target, dir / "Pri.mod");
  EXPECT_FALSE(file.saveDropsEdits());
  EXPECT_NO_THROW(kv::RequireSaveKeepsEdits(file, false));

  WriteFile(dir / "Pri.mod", "earlier change");
  // With Pri.mod present, reading Pri.bin and saving to Pri.mod would lose the earlier change, so
  // saveDropsEdits is now true and only force lets it pass.
  file = kv::WorkingFileOf(dir / "Pri.bin");
  EXPECT_EQ(file.source, dir / "Pri.bin");
  EXPECT_TRUE(file.saveDropsEdits());
  EXPECT_TRUE(kvtest::Refuses([&] { kv::RequireSaveKeepsEdits(file, false); }, kv::ErrorKind::HoldsEdits,
                              "Pri.mod holds earlier changes: work on Pri.mod, or give --force to start again from "
                              "Pri.bin"));
  EXPECT_NO_THROW(kv::RequireSaveKeepsEdits(file, true));

  // Given the .mod itself, in any letter case, the same file is read and written, so no edits are
  // lost.
  for (const char* given : {"Pri.mod", "PRI.MOD"}) {
    SCOPED_TRACE(given);
    file = kv::WorkingFileOf(dir / given);
    EXPECT_EQ(file.source, dir / given);
    EXPECT_EQ(file.target, dir / given);
    EXPECT_FALSE(file.saveDropsEdits());
  }
}

TEST_F(WorkingStateTest, RecordKeepsEveryNameAndDigest) {
  {
    kv::WrittenRecord record(dir);
    EXPECT_TRUE(record.files().empty());
    record.set("Arial/0041.bmp", {0x1234ABCD, 1078});
    record.set("Group #1/name with blanks.png", {0, 0});
    // A non-ASCII name and both digest fields at their largest values must survive the save and
    // the reload.
    record.set("Schrift ä/00C4.bmp", {0xFFFFFFFF, 18446744073709551615ull});
    record.save();
  }
  const kv::WrittenRecord again(dir);
  ASSERT_EQ(again.files().size(), 3u);
  EXPECT_EQ(again.find("Arial/0041.bmp"), (FileDigest{0x1234ABCD, 1078}));
  EXPECT_EQ(again.find("Group #1/name with blanks.png"), (FileDigest{0, 0}));
  EXPECT_EQ(again.find("Schrift ä/00C4.bmp"), (FileDigest{0xFFFFFFFF, 18446744073709551615ull}));
  EXPECT_FALSE(again.find("Arial/0042.bmp"));

  // A damaged record loses its bad lines only.
  WriteFile(dir / kv::WrittenRecord::kFileName, "garbage\n0x12 5 a.bmp\n0xZZ 5 b.bmp\n0x1 x c.bmp\n");
  // Of the four lines only the second has a hex first field and a decimal second field; the other
  // three fail to parse and are dropped.
  const kv::WrittenRecord damaged(dir);
  EXPECT_EQ(damaged.files().size(), 1u);
  EXPECT_EQ(damaged.find("a.bmp"), (FileDigest{0x12, 5}));
}

TEST_F(WorkingStateTest, OnlyFilesTheUserChangedAreEdited) {
  // What the program wrote last time, and what it is about to write now.
  const std::string written = "as written", next = "new bytes!";
  kv::WrittenRecord record(dir);
  struct Case {
    const char* name;
    const char* onDisk;  // nullptr: no file
    bool recorded;       // the record holds the digest of `written`
    bool edited;
  };
  // A file counts as edited when it exists and matches neither the recorded digest nor the planned
  // one; a file with no record counts as edited unless it already holds the planned bytes, and an
  // equal size is not enough.
  const Case cases[] = {
      {"absent.bmp", nullptr, true, false},
      {"as-written.bmp", "as written", true, false},
      {"same-as-new.bmp", "new bytes!", false, false},   // nothing would change
      {"changed.bmp", "as wriTTen", true, true},          // same size, other bytes
      {"grown.bmp", "as written, and more", true, true},
      {"never-written.bmp", "the user's", false, true},
      {"never-written-same-size.bmp", "new bytes?", false, true},
  };
  std::vector<kv::PlannedOutput> planned;
  for (const Case& c : cases) {
    if (c.onDisk) WriteFile(dir / "tree" / c.name, std::string(c.onDisk));
    if (c.recorded) record.set(std::string("tree/") + c.name, DigestOf(written));
    planned.push_back({std::string("tree/") + c.name, DigestOf(next)});
  }
  // A folder standing where an output file should go is also reported as edited.
  fs::create_directories(dir / "tree" / "folder.bmp");
  planned.push_back({"tree/folder.bmp", DigestOf(next)});

  std::vector<std::string> expected;
  for (const Case& c : cases)
    if (c.edited) expected.push_back(std::string("tree/") + c.name);
  expected.push_back("tree/folder.bmp");
  EXPECT_EQ(kv::EditedOutputs(record, planned), expected);
}

TEST_F(WorkingStateTest, RefusalNamesTwentyAndTheCount) {
  EXPECT_NO_THROW(kv::RequireNoEditedOutputs({}, dir, false));
  std::vector<std::string> edited;
  // Of 23 names, the detail lists twenty, g0 to g19, then says how many more there are, 3.
  for (int i = 0; i < 23; ++i) edited.push_back("g" + std::to_string(i) + ".bmp");
  EXPECT_NO_THROW(kv::RequireNoEditedOutputs(edited, dir, true));
  const auto e = kvtest::ErrorOf([&] { kv::RequireNoEditedOutputs(edited, dir, false); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind(), kv::ErrorKind::HoldsEdits);
  EXPECT_EQ(e->message(), kv::kEditedFilesText);
  EXPECT_NE(e->detail().find("23 files"), std::string::npos) << e->detail();
  EXPECT_NE(e->detail().find("g19.bmp, ... (3 more)"), std::string::npos) << e->detail();
  EXPECT_EQ(e->detail().find("g20.bmp"), std::string::npos) << e->detail();
  EXPECT_NE(e->detail().find("--force"), std::string::npos);

  const auto one = kvtest::ErrorOf([&] { kv::RequireNoEditedOutputs({"strings.xlsx"}, dir, false); });
  ASSERT_TRUE(one);
  // A single file is counted in the singular.
  EXPECT_NE(one->detail().find("1 file in"), std::string::npos) << one->detail();
}

TEST(WrittenPathsTest, FilesFirstThenTreesWithTheirCounts) {
  kv::WrittenPaths paths;
  // The tree is added first and the file second, yet the lines put the file first, and a tree
  // count of 1 reads "1 file".
  paths.addTree("/u/kv/Fonts", 412);
  paths.addFile("/u/kv/Rom/fonts.mod");
  kv::WrittenPaths more;
  more.addTree("/u/kv/Bitmaps/PNG", 1);
  paths.append(more);
  EXPECT_EQ(paths.lines(), (std::vector<std::string>{"/u/kv/Rom/fonts.mod", "/u/kv/Fonts (412 files)",
                                                     "/u/kv/Bitmaps/PNG (1 file)"}));
}

}  // namespace
