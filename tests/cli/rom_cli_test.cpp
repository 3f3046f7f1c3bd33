// kestrova-cli rom list / unpack / generate, run as a separate process.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/cli_runner.h"
#include "resources/rom/rom_fixtures.h"

namespace {

using kvtest::Bytes;
using kvtest::ReadFile;
using kvtest::RomImage;
using kvtest::Text;

class RomCliTest : public kvtest::CliTest {
 protected:
  // The base fixture gets --sections and --rom. ROM files are read from Sections and unpacked into
  // Rom under dir.
  RomCliTest() : CliTest({"--sections", "--rom"}) {}
  void PutTwoRoms() {
    kvtest::WriteFile(dir / "Sections" / "Rom.bin",
                      RomImage({{"res/a.bin", Text("first")}, {"empty", {}}, {"res/a.bin", Text("second")}}));
    kvtest::WriteFile(dir / "Sections" / "Rom2.bin", RomImage({{"b.txt", Text("bee")}}));
  }
};

TEST_F(RomCliTest, ListJsonShowsTheGridTexts) {
  PutTwoRoms();
  // Entries are numbered by file: Rom.bin from 1, Rom2.bin from 2001. Names show with backslashes,
  // and the second copy of a repeated name gets a # prefix.
  const auto run = Run({"rom", "list", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto doc = nlohmann::json::parse(run.out);
  EXPECT_EQ(doc["count"], 4);
  ASSERT_EQ(doc["entries"].size(), 4u);
  // The first entry is flagged as repeated because its name appears again, and its data sits at
  // offset 0x1000.
  EXPECT_EQ(doc["entries"][0], nlohmann::json::parse(R"({"num": 1, "name": "res\\a.bin", "offset": "0x00001000",
                                                          "length": "0x00000005", "repeated": true})"));
  EXPECT_EQ(doc["entries"][1]["length"], "0x00000000");
  EXPECT_EQ(doc["entries"][1]["repeated"], false);
  EXPECT_EQ(doc["entries"][2]["name"], "#res\\a.bin");
  EXPECT_EQ(doc["entries"][3]["num"], 2001);
  EXPECT_EQ(doc.size(), 2u) << "count and entries only";
}

TEST_F(RomCliTest, ListEndsWithTheStatusText) {
  PutTwoRoms();
  const auto run = Run({"rom", "list"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.lastLine(), "Found 4 files");
  EXPECT_NE(run.out.find("#res\\a.bin"), std::string::npos);
}

TEST_F(RomCliTest, UnpackOnlyTheNumbersGiven) {
  PutTwoRoms();
  // Entry 3 is the #-prefixed copy, so it lands in Rom/#res; entry 2001 is b.txt from Rom2.bin.
  // Entry 1 is not unpacked, so Rom/res never appears.
  const auto run = Run({"rom", "unpack", "--only", "3,2001"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.lastLine(), "2 unpacked file(s)");
  EXPECT_EQ(ReadFile(dir / "Rom" / "#res" / "a.bin"), Text("second"));
  EXPECT_EQ(ReadFile(dir / "Rom" / "b.txt"), Text("bee"));
  EXPECT_FALSE(kvtest::fs::exists(dir / "Rom" / "res"));
  // Unpacking from Rom2.bin records a ROM2 section in kv.ini.
  EXPECT_NE(kvtest::ReadText(dir / "kv.ini").find("[ROM2]"), std::string::npos);
}

TEST_F(RomCliTest, UnpackThenGenerateWithAnExclusion) {
  PutTwoRoms();
  ASSERT_EQ(Run({"rom", "unpack"}).status, 0);
  // Excluding 2 and 3 leaves only the first res/a.bin in Rom.mod, and Rom2.mod is still generated.
  const auto run = Run({"rom", "generate", "--exclude", "2,3"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.lastLine(), "Rom file created : Rom.mod");
  const Bytes mod = ReadFile(dir / "Sections" / "Rom.mod");
  // Rom.mod must equal a one-entry image built with these header fields.
  EXPECT_EQ(mod, RomImage({{"res/a.bin", Text("first")}}, {.version = 0x00010000, .date = 0x07DF0C1F, .memAdress = 0xA0000000}));
  EXPECT_TRUE(kvtest::fs::exists(dir / "Sections" / "Rom2.mod"));
}

// Refusals: exit status, and the message on stderr.
struct CliRefusal {
  const char* label;
  std::vector<std::string> args;
  bool roms;  // whether the sections folder holds the two ROM files
  int status;
  const char* err;
  // Named by its row, not dumped byte by byte, in test names and failures.
  friend void PrintTo(const CliRefusal& c, std::ostream* os) { *os << c.label; }
};

class RomCliRefusalTest : public RomCliTest, public ::testing::WithParamInterface<CliRefusal> {};

TEST_P(RomCliRefusalTest, ExitsWithTheMessage) {
  if (GetParam().roms) PutTwoRoms();
  // Every row has a Sections folder; only the presence of the ROM files differs.
  kvtest::fs::create_directories(dir / "Sections");
  const auto run = Run(GetParam().args);
  EXPECT_EQ(run.status, GetParam().status);
  EXPECT_NE(run.err.find(GetParam().err), std::string::npos) << run.err;
  EXPECT_FALSE(kvtest::fs::exists(dir / "Rom")) << "nothing unpacked";
}

// An unknown entry number is refused with exit 1 naming the number. A non-number or a missing
// subcommand is a usage error, exit 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, RomCliRefusalTest,
    ::testing::Values(CliRefusal{"NoRomFile", {"rom", "list"}, false, 1, "File \"Rom.bin\" not found !"},
                      CliRefusal{"UnknownNumber", {"rom", "unpack", "--only", "4"}, true, 1, "numbered 4"},
                      CliRefusal{"NotANumber", {"rom", "unpack", "--only", "x"}, true, 2, "not a number"},
                      CliRefusal{"NoSubcommand", {"rom"}, true, 2, "subcommand"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RomCliTest, HostileRomIsRefusedWithItsEntry) {
  // Rom1.bin numbers its entries from 1001, so its single entry is 1001.
  kvtest::WriteFile(dir / "Sections" / "Rom1.bin", RomImage({{"../../escape", Text("x")}}));
  const auto run = Run({"rom", "unpack"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("File \"Rom1.bin\" ERROR !"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("ROM entry 1001 \"..\\..\\escape\""), std::string::npos) << run.err;
  // Relative to dir/Rom, ../../escape resolves to escape beside dir, which must not exist after
  // the refusal.
  EXPECT_FALSE(kvtest::fs::exists(dir.parent_path() / "escape"));
}

}  // namespace
