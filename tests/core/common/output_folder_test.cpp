#include "core/common/output_folder.h"

#include <gtest/gtest.h>

#include <ostream>

#include "core/common/error.h"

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

}  // namespace
