// kestrova-cli bitmaps show / unpack / compile, run as a separate process.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/cli_runner.h"
#include "core/picture/picture_file.h"
#include "resources/bitmaps/bitmaps_fixtures.h"

namespace {

using kvtest::Bytes;
using kvtest::ReadFile;

// Following CliTest's naming rule, every run gets --rom DIR/Rom and --bitmaps DIR/Bitmaps.
class BitmapsCliTest : public kvtest::CliTest {
 protected:
  BitmapsCliTest() : CliTest({"--rom", "--bitmaps"}) {}
  // The input always goes to Rom/Bitmaps.bin; compiled output is read from Rom/bitmaps.mod.
  void put(const Bytes& bytes) { kvtest::WriteFile(dir / "Rom" / "Bitmaps.bin", bytes); }
};

TEST_F(BitmapsCliTest, ShowJsonHoldsTheGridTexts) {
  put(kvtest::HandBuiltBitmaps());
  const auto run = Run({"bitmaps", "show", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto doc = nlohmann::json::parse(run.out);
  // The header compares as a whole object: identifiers as hex strings, counts as plain numbers.
  EXPECT_EQ(doc["header"], nlohmann::json::parse(R"({"file_const": "0x02002345", "len_hdr_bmp": "0x0020",
      "len_hdr_pict": "0x0010", "groups": 1, "pictures": 2, "format_bmp": "0x00"})"));
  ASSERT_EQ(doc["pictures"].size(), 2u);
  // Index 1 is the second picture; the whole record must match field for field.
  EXPECT_EQ(doc["pictures"][1], nlohmann::json::parse(R"({"group": 1, "num": 2, "offset": "0x00000052",
      "length": "0x00000040", "flags": "0x85", "pixel": "0x10", "width": 2, "height": 1, "format": "0x00",
      "tr_color": "0x00000000", "len_picture": "0x00000030"})"));

  const auto table = Run({"bitmaps", "show"});
  ASSERT_EQ(table.status, 0) << table.err;
  // Without --json, the summary is the last stdout line once trailing newlines are stripped.
  EXPECT_EQ(table.lastLine(), "Found 1 groups  2 pictures");
}

TEST_F(BitmapsCliTest, UnpackAndCompileBackInEitherFormat) {
  put(kv::SampleBitmapsBin());
  // Global options such as --format go before the subcommand.
  const auto unpack = Run({"--format", "png", "bitmaps", "unpack"});
  ASSERT_EQ(unpack.status, 0) << unpack.err;
  EXPECT_EQ(unpack.lastLine(), "File unpacked ...");
  EXPECT_TRUE(kvtest::fs::exists(dir / "Bitmaps" / "PNG" / "Group #2" / "001" / "_003.png"));

  const auto compile = Run({"--format", "png", "bitmaps", "compile"});
  ASSERT_EQ(compile.status, 0) << compile.err;
  EXPECT_EQ(compile.lastLine(), "Result \"OK\" !!!");
  // Unpacking then compiling must give back the original file byte for byte.
  EXPECT_EQ(ReadFile(dir / "Rom" / "bitmaps.mod"), kv::SampleBitmapsBin());

  // --from names the folder; its name decides the format.
  kvtest::fs::remove(dir / "Rom" / "bitmaps.mod");
  // No --format is given, so the folder's name alone must choose PNG.
  const auto from = Run({"bitmaps", "compile", "--from", (dir / "Bitmaps" / "PNG").string()});
  ASSERT_EQ(from.status, 0) << from.err;
  EXPECT_EQ(ReadFile(dir / "Rom" / "bitmaps.mod"), kv::SampleBitmapsBin());
}

TEST_F(BitmapsCliTest, UnpackTakesThePaletteGiven) {
  put(kvtest::HandBuiltBitmaps());
  std::string pal;
  // 256 lines of six hex digits, each ending in CRLF; only entry 5 is non-zero.
  for (int i = 0; i < 256; ++i) pal += i == 5 ? "123456\r\n" : "000000\r\n";
  kvtest::WriteFile(dir / "my.pal", pal);
  const auto run = Run({"--palette", (dir / "my.pal").string(), "bitmaps", "unpack"});
  ASSERT_EQ(run.status, 0) << run.err;
  const kv::Picture p = kv::ReadPicture(dir / "Bitmaps" / "BMP" / "Group #1" / "001.bmp");
  // Both pixels of the one-row picture use index 5, and the written palette entry gets 0xFF in its
  // top byte.
  EXPECT_EQ(p.indices, (Bytes{5, 5}));
  EXPECT_EQ(p.palette.at(5), 0xFF123456u);
}

// A row's label is the printed name of the case; an empty file means nothing is put in Rom.
struct Failure {
  const char* label;
  std::vector<std::string> args;
  Bytes file;
  const char* message;  // first line of stderr
  friend void PrintTo(const Failure& c, std::ostream* os) { *os << c.label; }
};

class BitmapsCliFailureTest : public BitmapsCliTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(BitmapsCliFailureTest, ExitsWithStatus1AndTheMessage) {
  const Failure& c = GetParam();
  if (!c.file.empty()) put(c.file);
  const auto run = Run(c.args);
  EXPECT_EQ(run.status, 1);
  // Only the first line of stderr is compared, and the whole of it is printed on a mismatch.
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.message) << run.err;
}

Bytes Truncated() {
  Bytes b = kvtest::HandBuiltBitmaps();
  // A 32-bit value at kPicture1Data is overwritten with 1000; the "a lying table" row expects only
  // the general ERROR message.
  kvtest::PutU32(b, kvtest::hand::kPicture1Data, 1000);
  return b;
}

// Picture 1 claims 2 rows but holds one.
Bytes EndsEarly() {
  Bytes b = kvtest::HandBuiltBitmaps();
  b[kvtest::hand::kPicture1Width + 2] = 2;  // HeigthPict
  return b;
}

// Every row must exit with status 1; the last row puts no file and has no unpacked folders to
// compile from.
INSTANTIATE_TEST_SUITE_P(
    Cases, BitmapsCliFailureTest,
    ::testing::Values(Failure{"no bitmaps.bin", {"bitmaps", "show"}, {}, "File \"bitmaps.bin\" not found !"},
                      Failure{"a lying table", {"bitmaps", "unpack"}, Truncated(), "File \"bitmaps.bin\" ERROR !"},
                      Failure{"data that ends early", {"bitmaps", "unpack"}, EndsEarly(),
                              "Group #1 picture 001: the data ends before the picture is complete; the rest is left at 0"},
                      Failure{"compile before unpack", {"bitmaps", "compile"}, {}, "Settings of bitmaps.bin ERROR !"}));

TEST_F(BitmapsCliTest, CompileRefusalsCarryTheirTexts) {
  put(kvtest::HandBuiltBitmaps());
  ASSERT_EQ(Run({"bitmaps", "unpack"}).status, 0);
  // --from names the Bitmaps folder itself rather than its BMP or PNG subfolder, and this is
  // refused.
  const auto itself = Run({"bitmaps", "compile", "--from", (dir / "Bitmaps").string()});
  EXPECT_EQ(itself.status, 1);
  // rfind(..., 0) == 0 checks that stderr starts with the text, CRLF inside it included.
  EXPECT_EQ(itself.err.rfind("Error !\r\nSelect folger BMP or PNG\n", 0), 0u) << itself.err;
  const auto empty = Run({"--format", "png", "bitmaps", "compile"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err.rfind("Error 01\r\nFolders can not be found !\n", 0), 0u) << empty.err;
  // Neither refusal may leave a bitmaps.mod behind.
  EXPECT_FALSE(kvtest::fs::exists(dir / "Rom" / "bitmaps.mod"));
}

}  // namespace
