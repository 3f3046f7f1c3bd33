#include "core/common/output_folder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/common/error.h"
#include "core/common/output_file.h"
#include "support/image_builder.h"

namespace {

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

// Every temporary file named beside an output the folder takes.
class OutputFolderTest : public kvtest::TempDirTest {
 protected:
  // A relative path of exactly `length` bytes, in components of at most 199.
  static kv::fs::path PathOfLength(size_t length) {
    std::string text;
    for (; length > 200; length -= 200) text += std::string(199, 'a') + "/";
    return text + std::string(length, 'b');
  }

 private:
  kvtest::NamedTemporariesOnly named_;
};

// The longest path taken leaves room for the temporary file's name, host
// name and process id included; one byte more is refused before anything is
// written.
TEST_F(OutputFolderTest, TakesNoPathItsTemporaryFileCannotFollow) {
  const kv::OutputFolder folder(dir / "out");
  const size_t room = 4095 - kv::kMaxTemporarySuffix - folder.path().native().size() - 1;
  const kv::fs::path longest = folder.below(PathOfLength(room));
  folder.createFoldersFor(longest);
  kv::WriteFileAtomically(longest, std::vector<uint8_t>{1});
  EXPECT_EQ(kvtest::ReadText(longest), std::string(1, '\1'));

  EXPECT_TRUE(kvtest::Refuses([&] { folder.below(PathOfLength(room + 1)); }, kv::kFileError,
                              "more than the " + std::to_string(4095 - kv::kMaxTemporarySuffix) +
                                  " the program writes"));
}

}  // namespace
