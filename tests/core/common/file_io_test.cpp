#include "core/common/file_io.h"

#include <gtest/gtest.h>

#include "core/common/error.h"
#include "support/image_builder.h"

namespace {

using kvtest::ReadText;
using kvtest::WriteFile;

class FileIoTest : public kvtest::TempDirTest {
 protected:
  size_t EntriesIn(const kv::fs::path& folder) {
    return size_t(std::distance(kv::fs::directory_iterator(folder), kv::fs::directory_iterator()));
  }
};

TEST_F(FileIoTest, OutputAppearsOnlyOnCommit) {
  const auto target = dir / "FW.mod";
  WriteFile(target, std::string("old"));
  {
    kv::OutputFile out(target);
    out.write("new bytes", 9);
    EXPECT_EQ(ReadText(target), "old") << "target untouched while writing";
    out.commit();
  }
  EXPECT_EQ(ReadText(target), "new bytes");
  EXPECT_EQ(EntriesIn(dir), 1u) << "no temporary file left behind";
}

TEST_F(FileIoTest, AbandonedOutputLeavesOldFileAndNoTemporary) {
  const auto target = dir / "FW.mod";
  WriteFile(target, std::string("old"));
  try {
    kv::OutputFile out(target);
    out.write("half", 4);
    throw std::runtime_error("failure in the middle");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ReadText(target), "old");
  EXPECT_EQ(EntriesIn(dir), 1u);
}

TEST_F(FileIoTest, WriteAtPatchesAndReadBackSeesIt) {
  kv::OutputFile out(dir / "x.bin");
  out.fill(8, 0xFF);
  const uint8_t patch[] = {1, 2};
  out.writeAt(3, patch);
  std::vector<uint8_t> seen;
  out.forEachChunkFrom(2, [&](std::span<const uint8_t> c) { seen.insert(seen.end(), c.begin(), c.end()); });
  EXPECT_EQ(seen, (std::vector<uint8_t>{0xFF, 1, 2, 0xFF, 0xFF, 0xFF}));
  EXPECT_THROW(out.writeAt(7, patch), kv::Error) << "patches stay inside what was written";
}

TEST_F(FileIoTest, MissingInputNamesTheFile) {
  EXPECT_TRUE(kvtest::Refuses([&] { kv::InputFile in(dir / "absent.bin"); }, kv::ErrorKind::FileAccess, kv::kFileError,
                              "absent.bin"));
}

TEST_F(FileIoTest, FindSectionFilePrefersModAndMatchesCase) {
  EXPECT_TRUE(kv::FindSectionFile(dir, "Rom").empty());
  WriteFile(dir / "rom.bin", std::string("lower"));
  EXPECT_TRUE(kv::FindSectionFile(dir, "Rom").empty()) << "names compare case-sensitively";
  WriteFile(dir / "Rom.bin", std::string("b"));
  EXPECT_EQ(kv::FindSectionFile(dir, "Rom").filename(), "Rom.bin");
  WriteFile(dir / "Rom.mod", std::string("m"));
  EXPECT_EQ(kv::FindSectionFile(dir, "Rom").filename(), "Rom.mod");
  EXPECT_EQ(kv::FindSectionFile(dir, "X-5").filename(), "");
}

TEST_F(FileIoTest, FindModFileLooksBesideTheEntryIgnoringCase) {
  WriteFile(dir / "res" / "a.bin", std::string("a"));
  EXPECT_EQ(kv::FindModFile(dir, "res\\a.bin"), "res\\a.bin");
  WriteFile(dir / "res" / "A.MOD", std::string("m"));
  EXPECT_EQ(kv::FindModFile(dir, "res\\a.bin"), "res\\A.MOD");
  WriteFile(dir / "bitmaps.mod", std::string("m"));
  EXPECT_EQ(kv::FindModFile(dir, "Bitmaps.bin"), "bitmaps.mod");
  EXPECT_EQ(kv::FindModFile(dir, "other\\a.bin"), "other\\a.bin") << "only the entry's own subfolder counts";
}

struct JoinCase {
  const char* name;
  const char* expected;  // relative result, or nullptr when refused
  friend std::ostream& operator<<(std::ostream& os, const JoinCase& c) { return os << '"' << c.name << '"'; }
};

class SafeJoinTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(SafeJoinTest, KeepsNamesInsideTheFolder) {
  const kv::fs::path folder = "/base/Rom";
  const auto& c = GetParam();
  if (c.expected) {
    EXPECT_EQ(kv::SafeJoin(folder, c.name, "refused"), folder / c.expected);
  } else {
    EXPECT_THROW(kv::SafeJoin(folder, c.name, "refused"), kv::Error) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, SafeJoinTest,
    ::testing::Values(JoinCase{"a.bin", "a.bin"}, JoinCase{"res\\a.bin", "res/a.bin"},
                      JoinCase{"res/sub/a.bin", "res/sub/a.bin"}, JoinCase{"#res\\a.bin", "#res/a.bin"},
                      JoinCase{"..\\evil", nullptr}, JoinCase{"res/../../evil", nullptr}, JoinCase{"/etc/passwd", nullptr},
                      JoinCase{"\\windows", nullptr}, JoinCase{"C:\\x", nullptr}, JoinCase{"c:x", nullptr},
                      JoinCase{"", nullptr}, JoinCase{"a//b", nullptr}, JoinCase{"./a", nullptr}, JoinCase{"a/", nullptr}));

}  // namespace
