/*
 * Tests unpacking ROM images from a Sections folder into a Rom folder inside a per-test temporary
 * directory. Each test writes images built by RomImage into `sections`, lists them with
 * ListRomFiles and unpacks them with UnpackRomFiles, or with UnpackRom for one variant. It then
 * checks the files below `rom` and the header values recorded in the ini file. Many tests also
 * check that a refused image leaves nothing written at all, so validation must finish before the
 * first write.
 */
#include "resources/rom/rom_unpack.h"

#include <gtest/gtest.h>

#include "core/common/file_io.h"
#include "core/common/ini_file.h"
#include "resources/rom/rom_fixtures.h"

namespace {

using kvtest::Bytes;
using kvtest::ReadFile;
using kvtest::RomImage;
using kvtest::Text;

class RomUnpackTest : public kvtest::TempDirTest {
 protected:
  void SetUp() override {
    // The base SetUp runs first because it creates `dir`, and every path below is built from it.
    TempDirTest::SetUp();
    sections = dir / "Sections";
    rom = dir / "work" / "Rom";
    // This replaces the placeholder built from an empty path in the member initializer.
    ini = kv::IniFile(dir / "kv.ini");
  }
  kv::RomSet List() { return kv::ListRomFiles(sections); }
  // Only the file count is kept from the result; every call in a test shares the same ini and
  // progress.
  int Unpack(const kv::RomSet& set) { return kv::UnpackRomFiles(set, rom, ini, progress).files; }
  // Every file below `folder`, as paths relative to it.
  std::vector<std::string> FilesBelow(const kvtest::fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overloads end the loop with an empty list when `rom` was never created,
    // rather than throwing.
    for (kvtest::fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_regular_file()) names.push_back(kvtest::fs::relative(it->path(), folder).generic_string());
    }
    // Sorting makes the comparisons with expected vectors independent of directory iteration
    // order.
    std::sort(names.begin(), names.end());
    return names;
  }

  kvtest::fs::path sections;
  kvtest::fs::path rom;
  kv::IniFile ini{kvtest::fs::path()};  // set in SetUp, once `dir` exists
  kv::NoProgress progress;
};

TEST_F(RomUnpackTest, WritesSelectedEntriesAndRecordsTheHeader) {
  kvtest::HeaderFields fields;
  fields.version = 0x00020003;
  fields.flag = 0x0000ABCD;
  fields.unknownFlag = 7;
  kvtest::WriteFile(sections / "Rom1.bin",
                    RomImage({{"res/deep/a.bin", Text("alpha")}, {"empty.txt", {}}, {"b.bin", kvtest::Pattern(4096)}},
                             fields));
  const kv::RomSet set = List();
  EXPECT_EQ(Unpack(set), 3);
  EXPECT_EQ(ReadFile(rom / "res" / "deep" / "a.bin"), Text("alpha"));
  EXPECT_TRUE(kvtest::fs::exists(rom / "empty.txt"));
  EXPECT_EQ(ReadFile(rom / "empty.txt"), Bytes{}) << "a length of zero unpacks to an empty file";
  EXPECT_EQ(ReadFile(rom / "b.bin"), kvtest::Pattern(4096));
  // The header values are recorded as eight upper-case hex digits: 0x00020003 reads back as
  // "00020003". The section is named after the file, so Rom1.bin gives "ROM1".
  EXPECT_EQ(ini.read("ROM1", "Version", ""), "00020003");
  EXPECT_EQ(ini.read("ROM1", "Date", ""), "07DF0C1F");
  EXPECT_EQ(ini.read("ROM1", "MemAdress", ""), "A0000000");
  EXPECT_EQ(ini.read("ROM1", "Flag", ""), "0000ABCD");
  EXPECT_EQ(ini.read("ROM1", "UnknownFlag", ""), "00000007");
  EXPECT_FALSE(ini.hasSection("ROM"));
}

// The same name appears twice in Rom.bin and once in Rom2.bin. The first copy keeps its path, and
// each repeat puts one more "#" in front of the top folder. The count runs across files, so the
// copy from Rom2 gets "##".
TEST_F(RomUnpackTest, RepeatedNamesLandInMarkedFolders) {
  kvtest::WriteFile(sections / "Rom.bin", RomImage({{"res/a.bin", Text("first")}, {"res/a.bin", Text("second")}}));
  kvtest::WriteFile(sections / "Rom2.bin", RomImage({{"res/a.bin", Text("third")}}));
  Unpack(List());
  EXPECT_EQ(FilesBelow(rom), (std::vector<std::string>{"##res/a.bin", "#res/a.bin", "res/a.bin"}));
  EXPECT_EQ(ReadFile(rom / "res" / "a.bin"), Text("first"));
  EXPECT_EQ(ReadFile(rom / "#res" / "a.bin"), Text("second"));
  EXPECT_EQ(ReadFile(rom / "##res" / "a.bin"), Text("third"));
}

TEST_F(RomUnpackTest, NothingSelectedStillRecordsEveryHeader) {
  kvtest::WriteFile(sections / "Rom.bin", RomImage({{"a", Text("a")}}));
  kvtest::WriteFile(sections / "Rom2.bin", RomImage({{"b", Text("b")}}));
  kv::RomSet set = List();
  for (auto& e : set.entries) e.Selected = false;
  EXPECT_EQ(Unpack(set), 0);
  EXPECT_TRUE(FilesBelow(rom).empty());
  EXPECT_TRUE(kv::FolderExists(rom)) << "the Rom folder is created all the same";
  // Headers are recorded even though no entry is selected: "ROM" for Rom.bin and "ROM2" for
  // Rom2.bin.
  EXPECT_EQ(ini.read("ROM", "Version", ""), "00010000");
  EXPECT_EQ(ini.read("ROM2", "Version", ""), "00010000");
}

TEST_F(RomUnpackTest, OnlyTheVariantAskedForIsWritten) {
  kvtest::WriteFile(sections / "Rom.bin", RomImage({{"zero", Text("0")}}));
  kvtest::WriteFile(sections / "Rom1.bin", RomImage({{"one", Text("1")}}));
  const kv::RomSet set = List();
  // UnpackRom is called directly here, so the folder is made first; the test above shows
  // UnpackRomFiles making it itself.
  kv::CreateFolders(rom);
  // files[1] is Rom1.bin, asked for as variant 1. Only its entry is written and only its section
  // is recorded.
  EXPECT_EQ(kv::UnpackRom(set.files[1], rom, 1, set.entries, ini, progress), 1);
  EXPECT_EQ(FilesBelow(rom), (std::vector<std::string>{"one"}));
  EXPECT_TRUE(ini.hasSection("ROM1"));
  EXPECT_FALSE(ini.hasSection("ROM"));
}

TEST_F(RomUnpackTest, ProgressCountsFilesAcrossVariants) {
  kvtest::RecordingProgress recorder;
  kvtest::WriteFile(sections / "Rom.bin", RomImage({{"a", Text("a")}, {"b", Text("b")}}));
  kvtest::WriteFile(sections / "Rom1.bin", RomImage({{"c", Text("c")}}));
  kv::UnpackRomFiles(List(), rom, ini, recorder);
  // The maximum is the total number of files over both images (2 + 1), and the progress value
  // advances once per file.
  EXPECT_EQ(recorder.maximum, 3);
  EXPECT_EQ(recorder.values, (std::vector<int64_t>{1, 2, 3}));
}

// A name from the file that must not lead a write outside the Rom folder.
class HostileNameTest : public RomUnpackTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HostileNameTest, RefusedBeforeAnyFileIsWritten) {
  // A harmless entry first: it must not be written either.
  kvtest::WriteFile(sections / "Rom.bin", RomImage({{"good.bin", Text("good")}, {GetParam(), Text("evil")}}));
  const kv::RomSet set = List();
  // The bad name is entry 2, yet good.bin before it must not be written either.
  EXPECT_TRUE(kvtest::Refuses([&] { Unpack(set); }, "File \"Rom.bin\" ERROR !", "ROM entry 2"));
  EXPECT_TRUE(FilesBelow(rom).empty());
  // The only file anywhere under `dir` is the source image itself.
  EXPECT_EQ(FilesBelow(dir), (std::vector<std::string>{"Sections/Rom.bin"})) << "nothing written anywhere";
}

// The cases are parent references, absolute and rooted paths, drive letters, an empty segment, a
// "." segment and an empty name.
INSTANTIATE_TEST_SUITE_P(Names, HostileNameTest,
                         ::testing::Values("../evil", "res/../../evil", "/tmp/evil", "\\evil", "C:evil", "c:/evil",
                                           "res//evil", "./evil", ""));

// A symbolic link already inside the Rom folder would carry a write outside
// it: refused, naming the link, before any entry is written.
TEST_F(RomUnpackTest, SymbolicLinksBelowTheRomFolderAreRefused) {
  struct Case {
    const char* link;    // below the Rom folder
    const char* entry;   // the entry that would pass through it
  } cases[] = {{"sub", "sub/a.bin"}, {"deep/sub", "deep/sub/x/a.bin"}, {"victim.bin", "victim.bin"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const auto elsewhere = dir / "elsewhere";
    // `rom` and `elsewhere` are rebuilt for each case so that one case never sees another's
    // leftovers.
    kvtest::fs::remove_all(rom);
    kvtest::fs::remove_all(elsewhere);
    kvtest::fs::create_directories(elsewhere);
    // A nested link such as "deep/sub" needs its parent folders before the link can be made.
    kvtest::fs::create_directories((rom / c.link).parent_path());
    kvtest::fs::create_symlink(elsewhere, rom / c.link);
    kvtest::WriteFile(sections / "Rom.bin", RomImage({{"good.bin", Text("good")}, {c.entry, Text("evil")}}));
    EXPECT_TRUE(kvtest::Refuses([&] { Unpack(List()); }, "File \"Rom.bin\" ERROR !",
                                (rom / c.link).string() + "\" is a symbolic link"));
    EXPECT_TRUE(kvtest::fs::is_empty(elsewhere));
    EXPECT_TRUE(FilesBelow(rom).empty());
  }

  // The Rom folder itself may be a link: the user chose it, and it is
  // followed once.
  kvtest::fs::remove_all(rom);
  kvtest::fs::create_directories(dir / "real");
  // Writes go through the `rom` link itself, so they land in `real`.
  kvtest::fs::create_symlink(dir / "real", rom);
  kvtest::WriteFile(sections / "Rom.bin", RomImage({{"res/a.bin", Text("a")}}));
  EXPECT_EQ(Unpack(List()), 1);
  EXPECT_EQ(ReadFile(dir / "real" / "res" / "a.bin"), Text("a"));
}

// Repeated names get "#" marks; a thousand of one name would need a file
// name far beyond the 255 bytes a file system takes. Checked with the rest
// before anything is written, so the unpack is all or nothing.
TEST_F(RomUnpackTest, NamesLongerThanAFileSystemTakesAreRefusedBeforeWriting) {
  // Entry k carries k - 1 marks. Entry 254 gets 253 "#" plus "res", which is 256 bytes and over
  // the 255-byte limit, so the refusal names entry 254.
  std::vector<kvtest::RomFile> same(1000, {"res/same.bin", Text("x")});
  kvtest::WriteFile(sections / "Rom.bin", RomImage(same));
  EXPECT_TRUE(kvtest::Refuses([&] { Unpack(List()); }, "File \"Rom.bin\" ERROR !",
                              "ROM entry 254 \"###"));
  // The unpack is run a second time to fetch the full error detail.
  EXPECT_TRUE(kvtest::ErrorOf([&] { Unpack(List()); })->detail().find("more than the 255") != std::string::npos);
  EXPECT_TRUE(FilesBelow(rom).empty());

  // A path that passes what the system takes as a whole, through a deep Rom folder.
  rom = dir;
  // There are 40 components of 100 bytes each, so the Rom path alone is over 4000 bytes.
  for (int i = 0; i < 40; ++i) rom /= std::string(100, char('a' + i % 26));
  kvtest::WriteFile(sections / "Rom.bin", RomImage({{"ok.bin", Text("1")}, {std::string(110, 'n'), Text("2")}}));
  EXPECT_TRUE(kvtest::Refuses([&] { Unpack(List()); }, "File \"Rom.bin\" ERROR !", "its path is"));
  // The first entry is short but still not written, because the long second entry is refused
  // before any write.
  EXPECT_FALSE(kvtest::fs::exists(rom / "ok.bin"));
}

TEST_F(RomUnpackTest, EntriesThatWouldOverlapAreRefused) {
  // "x" as a file and "x/y" below a folder "x" cannot both exist.
  kvtest::WriteFile(sections / "Rom.bin", RomImage({{"x/y", Text("1")}, {"x", Text("2")}}));
  // The unpack is refused whichever of the two entries comes first.
  EXPECT_THROW(Unpack(List()), kv::Error);
  kvtest::WriteFile(sections / "Rom.bin", RomImage({{"x", Text("2")}, {"x/y", Text("1")}}));
  EXPECT_THROW(Unpack(List()), kv::Error);
  EXPECT_TRUE(FilesBelow(rom).empty());
}

TEST_F(RomUnpackTest, EntriesSharingTheirDataCannotHoldMoreThanTwiceTheFile) {
  // Every entry's directory record points at the data of the first one.
  auto sharing = [](size_t entries) {
    std::vector<kvtest::RomFile> files{{"big", Bytes(64 * 1024, 0x5A)}};
    for (size_t k = 1; k < entries; ++k) files.push_back({"copy" + std::to_string(k), Bytes()});
    Bytes rom = RomImage(files);
    // Record k starts at `directory + 128 * k`. Its data field is copied from record 0 and its
    // length is set to 64 KiB.
    const size_t directory = 256 + 2048;
    for (size_t k = 1; k < entries; ++k) {
      kvtest::PutU32(rom, directory + 128 * k + 116, kvtest::U32At(rom, directory + 116));
      kvtest::PutU32(rom, directory + 128 * k + 120, 64 * 1024);
    }
    return rom;
  };
  kvtest::WriteFile(sections / "Rom.bin", sharing(2));
  // Two entries sharing 64 KiB come to 128 KiB, twice the data, and are accepted.
  EXPECT_EQ(Unpack(List()), 2);
  kv::fs::remove_all(rom);
  kvtest::WriteFile(sections / "Rom.bin", sharing(16));
  // Sixteen entries claim 16 × 64 KiB from one 64 KiB block and are refused.
  EXPECT_TRUE(kvtest::Refuses([&] { Unpack(List()); }, "File \"Rom.bin\" ERROR !", "; entries share their data"));
  EXPECT_TRUE(FilesBelow(rom).empty());
}

TEST_F(RomUnpackTest, FileCutShortAfterListingIsRefused) {
  const Bytes full = RomImage({{"a", Text("a")}, {"b", Text("b")}});
  kvtest::WriteFile(sections / "Rom.bin", full);
  const kv::RomSet set = List();
  // The set is listed from the full file, which is then cut to 0x1900 bytes. Entry 2's single byte
  // at 0x1900 now lies past the end.
  kvtest::WriteFile(sections / "Rom.bin", Bytes(full.begin(), full.begin() + 0x1900));
  EXPECT_TRUE(kvtest::Refuses([&] { Unpack(set); }, "File \"Rom.bin\" ERROR !",
                              "ROM entry 2 \"b\": data 0x00001900..0x00001901 lies past the end"));
  EXPECT_TRUE(FilesBelow(rom).empty()) << "entry 1 is not half-unpacked";
  // A refused unpack records no header section either.
  EXPECT_FALSE(ini.hasSection("ROM"));
}

}  // namespace
