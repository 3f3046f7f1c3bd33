// Drives the real kestrova-cli through the colour-table commands.
#include <gtest/gtest.h>
#include <ostream>

#include "cli/cli_runner.h"
#include "core/common/ini_file.h"
#include "resources/colour/carried_palettes.h"
#include "resources/colour/colour_table.h"
#include "resources/colour/palette_file.h"
#include "support/image_builder.h"

namespace {

class ColorsCliTest : public kvtest::CliTest {
 protected:
  // Reads the transparent, foreground and background indices back from kv.ini in the test folder
  // after the CLI process has exited, so each test checks what was stored rather than what was
  // printed.
  kv::ColourIndices Saved() { return kv::ReadColorSettings(kv::IniFile(dir / "kv.ini")); }
};

// The saved file must match PaletteText of the default colours byte for byte, and the command
// prints a status line once it has written the file.
TEST_F(ColorsCliTest, DefaultWritesTheDefaultTable) {
  auto run = Run({"colors", "default", "-o", (dir / "out.pal").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.lastLine(), "Palette saved");
  EXPECT_EQ(kvtest::ReadText(dir / "out.pal"), kv::PaletteText(kv::DefaultColours()));

  // Without -o the command exits 2, the usage-error status, rather than picking a file of its own.
  EXPECT_EQ(Run({"colors", "default"}).status, 2) << "the output file is required";
}

TEST_F(ColorsCliTest, UploadWritesTheSevenPalettesIntoPalOfTheApplicationFolder) {
  auto run = Run({"colors", "upload"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.lastLine(), "Files unpacked !");
  // Each carried palette must appear under pal/ with its own file name and read back as exactly
  // its listed colours.
  for (const auto& p : kv::CarriedPalettes()) {
    EXPECT_EQ(kv::ImportPalette(dir / "pal" / std::string(p.fileName)), p.colours) << p.fileName;
  }
}

// The link points at an empty folder. The run must exit 1, name the link in the message, and write
// nothing through it, so the target stays empty.
TEST_F(ColorsCliTest, UploadRefusesASymbolicLinkForPal) {
  kvtest::fs::create_directories(dir / "elsewhere");
  kvtest::fs::create_symlink(dir / "elsewhere", dir / "pal");
  auto run = Run({"colors", "upload"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find((dir / "pal").string() + "\" is a symbolic link"), std::string::npos) << run.err;
  EXPECT_TRUE(kvtest::fs::is_empty(dir / "elsewhere"));
}

// With no option the command only prints. The three values are the defaults 13, 16 and 15, and
// kv.ini is never created.
TEST_F(ColorsCliTest, ShowingTheIndicesWritesNothing) {
  auto run = Run({"colors", "indices"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.lastLine(), "Transparent 13  Foreground 16  Background 15");
  // Besides the numbers, the output shows the colour of the indices as #RRGGBB. The default table
  // yields #FF00FF for at least one of them.
  EXPECT_NE(run.out.find("#FF00FF"), std::string::npos) << run.out;
  EXPECT_FALSE(std::filesystem::exists(dir / "kv.ini"));
}

// One row of the parameterised test: the words after "colors indices", the expected exit status,
// and the indices expected in kv.ini afterwards.
struct IndicesCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  kv::ColourIndices saved;  // from a start of 1, 2, 3
  // Named by its row, not dumped byte by byte, in test names and failures.
  friend void PrintTo(const IndicesCase& c, std::ostream* os) { *os << c.name; }
};

class ColorsIndicesTest : public ColorsCliTest, public ::testing::WithParamInterface<IndicesCase> {};

// kv.ini is seeded with 1, 2, 3 before the run, so a row that expects {1, 2, 3} shows the command
// left the stored values untouched.
TEST_P(ColorsIndicesTest, SetsResetsOrRefuses) {
  kv::IniFile ini(dir / "kv.ini");
  kv::SaveColorSettings(ini, {1, 2, 3});
  std::vector<std::string> args = {"colors", "indices"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  auto run = Run(args);
  EXPECT_EQ(run.status, GetParam().status) << run.err;
  const kv::ColourIndices s = Saved();
  EXPECT_EQ(s, GetParam().saved);
  // Only a successful run prints the status line, and it must echo the values now stored. For
  // example, SetOne gives "Transparent 1  Foreground 0  Background 3".
  if (run.status == 0) {
    EXPECT_EQ(run.lastLine(), "Transparent " + std::to_string(s.transparent) + "  Foreground " +
                                  std::to_string(s.foreground) + "  Background " + std::to_string(s.background));
  }
}

// Accepted indices run from 0 to 255: 256 and -1 are usage errors with exit 2. --reset restores
// 13, 16, 15, and combining it with a value is also a usage error.
INSTANTIATE_TEST_SUITE_P(
    Args, ColorsIndicesTest,
    ::testing::Values(IndicesCase{"SetOne", {"--foreground", "0"}, 0, {1, 0, 3}},
                      IndicesCase{"SetAll", {"--transparent", "255", "--foreground", "7", "--background", "8"}, 0,
                                  {255, 7, 8}},
                      IndicesCase{"Reset", {"--reset"}, 0, {13, 16, 15}},
                      IndicesCase{"AboveTheTable", {"--background", "256"}, 2, {1, 2, 3}},
                      IndicesCase{"Negative", {"--transparent", "-1"}, 2, {1, 2, 3}},
                      IndicesCase{"ResetWithAValue", {"--reset", "--foreground", "4"}, 2, {1, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ColorsCliTest, PaletteOptionGivesTheColoursOfTheIndices) {
  kv::ColourEntries e{};
  // Multiplying 0x010101 by i repeats i in all three bytes, so entry 13 is 0x0D0D0D.
  for (size_t i = 0; i < e.size(); ++i) e[i] = 0x010101u * uint32_t(i);
  kv::ExportPalette(dir / "grey.pal", e);
  auto run = Run({"--palette", (dir / "grey.pal").string(), "colors", "indices"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Through --palette, the transparent index 13 therefore prints as #0D0D0D instead of its
  // default-table colour.
  EXPECT_NE(run.out.find("#0D0D0D"), std::string::npos) << run.out;

  kvtest::WriteFile(dir / "bad.pal", std::string("123456\r\nxyz\r\n"));
  auto bad = Run({"--palette", (dir / "bad.pal").string(), "colors", "indices", "--foreground", "1"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("Palette file ERROR !"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("line 2: \"xyz\""), std::string::npos) << bad.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "kv.ini")) << "a refused palette changes no setting";
}

}  // namespace
