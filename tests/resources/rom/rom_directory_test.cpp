/*
 * Tests reading ROM section files (Rom.bin, Rom1.bin, Rom2.bin …) into RomEntry lists. It covers
 * per-variant numbering, the shown name beside the stored one, exact-name file lookup, "#" marks
 * on repeated names across files, and refusal of damaged files before the list changes. ROM images
 * come from RomImage, and the expected offsets follow its layout: a 256-byte section header, a
 * 2048-byte header block, then a directory of 128-byte entries and data, each padded with a
 * 2048-byte fill.
 */
#include "resources/rom/rom_directory.h"

#include <gtest/gtest.h>
#include <ostream>

#include "resources/rom/rom_fixtures.h"

namespace {

using kvtest::Bytes;
using kvtest::PutU32;
using kvtest::RomFile;
using kvtest::RomImage;
using kvtest::Text;

class RomDirectoryTest : public kvtest::TempDirTest {
 protected:
  // Writes the bytes into the temporary folder and returns the path for the reader.
  kvtest::fs::path Put(const std::string& fileName, const Bytes& rom) {
    kvtest::WriteFile(dir / fileName, rom);
    return dir / fileName;
  }
  std::vector<std::string> Names(const kv::RomEntryList& list) {
    std::vector<std::string> names;
    for (const auto& e : list) names.push_back(e.Name);
    return names;
  }
};

// Variant v numbers its entries 1000 × v + position, so variant 1 gives 1001 and 1002.
TEST_F(RomDirectoryTest, ReadsEntriesNumberedForTheirVariant) {
  const auto rom = Put("Rom1.bin", RomImage({{"res/a.bin", Text("hello")}, {"b.txt", {}}}));
  kv::RomEntryList list;
  kv::ReadRomDirectory(rom, 1, list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Num, 1001);
  EXPECT_EQ(list[0].Name, "res\\a.bin") << "folder levels are shown with backslashes";
  EXPECT_EQ(list[0].storedName, "res/a.bin");
  EXPECT_EQ(list[0].Offset, 0x1000u) << "header block 2048 + directory 256 padded to 2048";
  EXPECT_EQ(list[0].Length, 5u);
  EXPECT_EQ(list[1].Num, 1002);
  // 0x1000 plus 5 data bytes, padded up to 2048, puts the second file at 0x1800. An empty file
  // still gets an offset.
  EXPECT_EQ(list[1].Offset, 0x1800u);
  EXPECT_EQ(list[1].Length, 0u);
  for (const auto& e : list) {
    EXPECT_TRUE(e.Selected);
    EXPECT_FALSE(e.Repeated);
  }
}

TEST_F(RomDirectoryTest, NameFillingAll116BytesReadsBackWhole) {
  // Eleven characters of directory plus 114 of name is exactly the 116 bytes before OffsetFile.
  const std::string name = "d/" + std::string(114, 'n');
  ASSERT_EQ(name.size(), 116u);
  kv::RomEntryList list;
  kv::ReadRomDirectory(Put("Rom.bin", RomImage({{name, Text("x")}})), 0, list);
  EXPECT_EQ(list.at(0).storedName, name) << "no terminator: the name stops at OffsetFile";
  EXPECT_EQ(list.at(0).Offset, 0x1000u);
}

TEST_F(RomDirectoryTest, HighBytesShowAsLatin1InUtf8) {
  kv::RomEntryList list;
  // Name turns each stored byte into UTF-8 as Latin-1, so 0xE9 becomes C3 A9; storedName keeps the
  // raw byte.
  kv::ReadRomDirectory(Put("Rom.bin", RomImage({{"caf\xE9.txt", Text("x")}})), 0, list);
  EXPECT_EQ(list.at(0).Name, "caf\xC3\xA9.txt");
  EXPECT_EQ(list.at(0).storedName, "caf\xE9.txt");
}

// A thousand entries in variant 2 run from 2001 to 3000 without reaching the next variant's
// numbers; a count of 1001 is refused further down.
TEST_F(RomDirectoryTest, ThousandEntriesFitTheNumbering) {
  std::vector<RomFile> files;
  for (int i = 0; i < 1000; ++i) files.push_back({"f" + std::to_string(i), {}});
  kv::RomEntryList list;
  kv::ReadRomDirectory(Put("Rom2.bin", RomImage(files)), 2, list);
  ASSERT_EQ(list.size(), 1000u);
  EXPECT_EQ(list.front().Num, 2001);
  EXPECT_EQ(list.back().Num, 3000);
}

// Variant 0 looks for "Rom.bin" and variant n for "Rom<n>.bin", case and all. A missing folder
// gives an empty result, not a throw.
TEST_F(RomDirectoryTest, FindRomFileMatchesExactNames) {
  kvtest::WriteFile(dir / "rom.bin", Text("lower case"));
  kvtest::WriteFile(dir / "Rom1.bin", Text("x"));
  EXPECT_FALSE(kv::FindRomFile(dir, 0)) << "rom.bin is not Rom.bin";
  EXPECT_EQ(kv::FindRomFile(dir, 1).value_or(""), "Rom1.bin");
  EXPECT_FALSE(kv::FindRomFile(dir, 2));
  EXPECT_FALSE(kv::FindRomFile(dir / "absent", 1));
}

TEST_F(RomDirectoryTest, RepeatsAcrossVariantsAreMarkedByTheLaterPass) {
  Put("Rom.bin", RomImage({{"res/a.bin", Text("0")}, {"b", Text("b")}}));
  Put("Rom2.bin", RomImage({{"res/a.bin", Text("1")}, {"res/a.bin", Text("2")}}));
  const kv::RomSet set = kv::ListRomFiles(dir);
  // files is indexed by variant, with an empty path where no file exists.
  EXPECT_EQ(set.files[0], dir / "Rom.bin");
  EXPECT_TRUE(set.files[1].empty());
  EXPECT_EQ(set.files[2], dir / "Rom2.bin");
  // The first copy keeps its name but is still flagged Repeated. Each later copy gets one more
  // "#", and numbers stay per variant: 1, 2, 2001, 2002.
  EXPECT_EQ(Names(set.entries), (std::vector<std::string>{"res\\a.bin", "b", "#res\\a.bin", "##res\\a.bin"}));
  std::vector<int> nums;
  for (const auto& e : set.entries) nums.push_back(e.Num);
  EXPECT_EQ(nums, (std::vector<int>{1, 2, 2001, 2002}));
  EXPECT_FALSE(set.entries[1].Repeated);
  EXPECT_TRUE(set.entries[0].Repeated && set.entries[2].Repeated && set.entries[3].Repeated);
  EXPECT_EQ(set.entries[3].storedName, "res/a.bin") << "the marks never reach the stored name";
}

// MarkDuplicateNames over a list of plain names, case by case.
struct MarkCase {
  // names are the stored names; shown and red are the Name and Repeated values expected after
  // marking.
  const char* label;
  std::vector<std::string> names;
  std::vector<std::string> shown;
  std::vector<bool> red;
  // Named by its row, not dumped byte by byte, in test names and failures.
  friend void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.label; }
};

class MarkDuplicateNamesTest : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkDuplicateNamesTest, MarksLaterCopies) {
  const MarkCase& c = GetParam();
  kv::RomEntryList list;
  // Entries are numbered from 1 in list order, and marking must change only Name and Repeated.
  for (size_t i = 0; i < c.names.size(); ++i) list.push_back(kv::MakeRomEntry(int(i) + 1, c.names[i], 0, 0));
  kv::MarkDuplicateNames(list);
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].Name, c.shown[i]) << "entry " << i;
    EXPECT_EQ(list[i].Repeated, c.red[i]) << "entry " << i;
    EXPECT_EQ(list[i].storedName, c.names[i]) << "entry " << i;
  }
}

// Comparison is by the shown name, case-sensitive. A mark is widened until it meets no stored or
// shown name, so "#x" followed by two "x" gives "##x" to the last.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkDuplicateNamesTest,
    ::testing::Values(
        MarkCase{"Pair", {"res/a.bin", "res/a.bin"}, {"res\\a.bin", "#res\\a.bin"}, {true, true}},
        MarkCase{"Three", {"x", "x", "x"}, {"x", "#x", "##x"}, {true, true, true}},
        MarkCase{"Apart", {"x", "y", "x"}, {"x", "y", "#x"}, {true, false, true}},
        MarkCase{"CaseCounts", {"A.bin", "a.bin"}, {"A.bin", "a.bin"}, {false, false}},
        MarkCase{"SeparatorsCompareAsShown", {"d/x", "d\\x"}, {"d\\x", "#d\\x"}, {true, true}},
        // A stored name that begins with "#" would otherwise meet the mark of
        // a later repeat, and both would unpack to one file.
        MarkCase{"StoredHashMeetsMark", {"#x", "x", "x"}, {"#x", "x", "##x"}, {true, true, true}},
        MarkCase{"MarkMeetsLaterStoredHash", {"x", "x", "#x"}, {"x", "#x", "##x"}, {true, true, true}},
        MarkCase{"RunsOfTwoNamesInterleaved", {"a", "b", "a", "b", "a"}, {"a", "b", "#a", "#b", "##a"},
                 {true, true, true, true, true}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(MarkDuplicateNames, ThousandsOfEqualNamesEndApart) {
  // Three ROM files of a thousand entries that all carry one name.
  kv::RomEntryList list;
  // Three thousand entries with one name: entry k gets k marks, and the marks field holds that
  // count.
  for (int i = 0; i < 3000; ++i) list.push_back(kv::MakeRomEntry(i + 1, "res/a.bin", 0, 0));
  kv::MarkDuplicateNames(list);
  EXPECT_EQ(list[0].Name, "res\\a.bin");
  EXPECT_EQ(list[2999].Name, std::string(2999, '#') + "res\\a.bin");
  EXPECT_EQ(list[2999].marks, 2999);
  EXPECT_TRUE(std::all_of(list.begin(), list.end(), [](const kv::RomEntry& e) { return e.Repeated; }));

  // Marking again after more entries leaves the earlier ones as they are.
  list.push_back(kv::MakeRomEntry(3001, "res/a.bin", 0, 0));
  // Marking again leaves entries already marked unchanged, and only the new one gets its 3000
  // marks.
  kv::MarkDuplicateNames(list);
  EXPECT_EQ(list[2999].marks, 2999);
  EXPECT_EQ(list[3000].Name, std::string(3000, '#') + "res\\a.bin");
}

// A valid one-entry Rom.bin broken one way per case.
struct BadRomCase {
  const char* label;
  // damage changes a valid one-entry image in one place. Offsets below count from the file start,
  // so the payload begins at 256 and the directory at 0x900.
  void (*damage)(Bytes& rom);
  const char* detail;  // part of the refusal's detail
  // Named by its row, not dumped byte by byte, in test names and failures.
  friend void PrintTo(const BadRomCase& c, std::ostream* os) { *os << c.label; }
};

class BadRomDirectoryTest : public RomDirectoryTest, public ::testing::WithParamInterface<BadRomCase> {};

TEST_P(BadRomDirectoryTest, RefusedBeforeAnythingIsListed) {
  Bytes rom = RomImage({{"a.bin", Text("data")}});
  GetParam().damage(rom);
  const auto path = Put("Rom.bin", rom);
  // An unselected entry is put in first so the refusal can be shown to leave the list untouched.
  kv::RomEntryList list = {kv::MakeRomEntry(1001, "kept", 0, 0)};
  list[0].Selected = false;
  EXPECT_TRUE(kvtest::Refuses([&] { kv::ReadRomDirectory(path, 0, list); }, kv::ErrorKind::Damaged,
                              "File \"Rom.bin\" ERROR !", GetParam().detail));
  ASSERT_EQ(list.size(), 1u) << "the list is left as it was";
  EXPECT_FALSE(list[0].Selected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadRomDirectoryTest,
    ::testing::Values(
        BadRomCase{"ShorterThanHeaderBlock", [](Bytes& r) { r.resize(2303); }, "too short"},
        BadRomCase{"CountAboveThousand", [](Bytes& r) { PutU32(r, 256, 1001); }, "1001 entries"},
        BadRomCase{"CountNearFourBillion", [](Bytes& r) { PutU32(r, 256, 0xFFFFFFFF); }, "4294967295 entries"},
        // 40 entries end at 0x900 + 40 * 128 = 0x1D00, the cut file at 0x1400.
        BadRomCase{"DirectoryPastTheEnd", [](Bytes& r) { PutU32(r, 256, 40); r.resize(0x1400); },
                   "directory of 40 entries 0x00000900..0x00001D00 lies past the end"},
        BadRomCase{"DataPastTheEnd", [](Bytes& r) { PutU32(r, 2304 + 120, 0x1000); },
                   "ROM entry 1 \"a.bin\": data 0x00001100..0x00002100 lies past the end of the file (0x00001900)"},
        // OffsetFile + LengthFile wraps in 32 bits; the check must not.
        BadRomCase{"OffsetPlusLengthWraps", [](Bytes& r) { PutU32(r, 2304 + 116, 0xFFFFF000); PutU32(r, 2304 + 120, 0x2000); },
                   "data 0xFFFFF100..0x100001100"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RomDirectoryTest, ListRomFilesCanSetARefusedFileAside) {
  Put("Rom.bin", RomImage({{"a", Text("a")}}));
  Bytes bad = RomImage({{"b", Text("b")}});
  PutU32(bad, 256, 5000);
  Put("Rom1.bin", bad);
  // Without a place for refusals, the bad Rom1.bin throws. With one, the error is collected and
  // Rom.bin is still listed.
  EXPECT_THROW(kv::ListRomFiles(dir), kv::Error);
  std::vector<kv::Error> refused;
  const kv::RomSet set = kv::ListRomFiles(dir, &refused);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].message(), "File \"Rom1.bin\" ERROR !");
  EXPECT_EQ(set.entries.size(), 1u);
  EXPECT_TRUE(set.files[1].empty()) << "a refused file is not unpacked later";
}

}  // namespace
