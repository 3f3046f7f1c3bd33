// kestrova-cli fonts show / unpack / scan / compile, run as a separate process.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/cli_runner.h"
#include "resources/fonts/font_fixtures.h"

namespace {

using kvtest::Bytes;
using kvtest::FxPage;

class FontsCliTest : public kvtest::CliTest {
 protected:
  // The base fixture gets --rom and --fonts. fonts.bin is read from Rom under dir, and unpack
  // writes its pictures under Fonts.
  FontsCliTest() : CliTest({"--rom", "--fonts"}) {}
  // Two fonts: "Arial" of 2 rows (codes 0x41..0x43, 0x42 without glyph) and
  // "Big" of 3 rows.
  Bytes PutFonts() {
    const std::vector<FxPage> pages = {FxPage{2, 0x41, 0x43, {{0x41, {"12", "21"}}, {0x43, {"3", "2"}}}},
                                       FxPage{3, 0x30, 0x31, {{0x30, {"2", "1", "2"}}, {0x31, {"22", "00", "11"}}}}};
    // Each dir row gives name, height, first and last page, and first and last code, so Arial uses
    // page 0 and Big page 1. The returned bytes let tests compare a compiled fonts.mod with them.
    const Bytes file = kvtest::FontsBin({{"Arial", 2, 0, 0, 0x41, 0x43}, {"Big", 3, 1, 1, 0x30, 0x31}}, pages);
    kvtest::WriteFile(dir / "Rom" / "fonts.bin", file);
    return file;
  }
};

TEST_F(FontsCliTest, ShowJsonHoldsTheGridTexts) {
  PutFonts();
  const auto run = Run({"fonts", "show", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto doc = nlohmann::json::parse(run.out);
  EXPECT_EQ(doc["header"], nlohmann::json::parse(R"({"start_adr_dirs": "0x0092", "length_hdr_fp": "0x0018",
                                                     "font_pages": 2, "length_hdr_dirs": "0x0030", "font_dirs": 2})"));
  EXPECT_EQ(doc["dirs"][1], nlohmann::json::parse(R"({"num": 2, "height": 3, "start_fp": 1, "end_fp": 1,
                                                      "start_cp": "0x0030", "end_cp": "0x0031", "name": "Big"})"));
  EXPECT_EQ(doc["pages"][0], nlohmann::json::parse(R"({"num": 0, "y": 2, "x": 1, "start_cp": "0x0041",
                                                       "end_cp": "0x0043", "offset": "0x00000122",
                                                       "length": "0x0000000A"})"));
  // Without --json the last line counts dirs and pages.
  EXPECT_EQ(Run({"fonts", "show"}).lastLine(), "2 dirs  2 pages");
}

TEST_F(FontsCliTest, UnpackScanCompileGiveTheFileBack) {
  const Bytes file = PutFonts();
  const auto unpack = Run({"fonts", "unpack"});
  ASSERT_EQ(unpack.status, 0) << unpack.err;
  EXPECT_EQ(unpack.lastLine(), "File \"fonts.bin\" unpacked ...");
  // Unpack writes one BMP per glyph into a folder per font, named by the code in four hex digits.
  // It also records Arial as DirName of section 0001 in kv.ini.
  EXPECT_TRUE(kvtest::fs::exists(dir / "Fonts" / "Big" / "0031.bmp"));
  EXPECT_EQ(kv::IniFile(dir / "kv.ini").read("0001", "DirName", ""), "Arial");

  const auto scan = Run({"fonts", "scan", "--json"});
  ASSERT_EQ(scan.status, 0) << scan.err;
  const auto doc = nlohmann::json::parse(scan.out);
  // There are four pictures: Arial gives two because 0x42 has no glyph, and Big gives two.
  EXPECT_EQ(doc["count"], 4);
  EXPECT_EQ(doc["glyphs"][1], nlohmann::json::parse(R"({"num": 2, "name": "0043.bmp", "char": "C", "height": 2,
                                                        "width": 1, "page": 0, "font": "Arial"})"));
  EXPECT_EQ(Run({"fonts", "scan"}).lastLine(), "Found 4 files ...");

  // Excluding Big:0030 leaves Big a different number of pictures than Arial. --check-dir then
  // refuses with exit 1, and no fonts.mod is written.
  const auto compile = Run({"fonts", "compile", "--check-dir", "--exclude", "Big:0030"});
  ASSERT_EQ(compile.status, 1) << "Arial keeps 2 pictures, Big 1" << compile.err;
  EXPECT_NE(compile.err.find("Error directory !"), std::string::npos) << compile.err;
  EXPECT_FALSE(kvtest::fs::exists(dir / "Rom" / "fonts.mod"));

  // A plain compile of the unchanged pictures rebuilds fonts.mod identical to the original
  // fonts.bin.
  const auto plain = Run({"fonts", "compile"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.lastLine(), "Result \"OK\" !!!");
  EXPECT_EQ(kvtest::ReadFile(dir / "Rom" / "fonts.mod"), file);

  // With no layout recorded (another settings file) compile records this
  // file's; a layout of another file is refused.
  const auto fresh = Run({"--ini", (dir / "other.ini").string(), "fonts", "compile"});
  // A settings file with no layout gets this file's page count written into it. Changing that
  // count to 3 makes the next compile refuse with exit 1.
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_EQ(kv::IniFile(dir / "other.ini").read("FONTS", "CountFontPages", ""), "2");
  kv::IniFile(dir / "other.ini").write("FONTS", "CountFontPages", "3");
  const auto stale = Run({"--ini", (dir / "other.ini").string(), "fonts", "compile"});
  EXPECT_EQ(stale.status, 1);
  EXPECT_NE(stale.err.find("Font settings ERROR !"), std::string::npos) << stale.err;
}

TEST_F(FontsCliTest, ExcludeLeavesGlyphsOut) {
  PutFonts();
  ASSERT_EQ(Run({"fonts", "unpack"}).status, 0);
  // --exclude takes comma-separated font:code pairs, and the code may drop leading zeros, as
  // Big:30 shows.
  const auto run = Run({"fonts", "compile", "--exclude", "Arial:0043,Big:30"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The expected file keeps both dirs and both code ranges; only the excluded glyphs are missing
  // from their pages.
  const std::vector<FxPage> pages = {FxPage{2, 0x41, 0x43, {{0x41, {"12", "21"}}}},
                                     FxPage{3, 0x30, 0x31, {{0x31, {"22", "00", "11"}}}}};
  EXPECT_EQ(kvtest::ReadFile(dir / "Rom" / "fonts.mod"),
            kvtest::FontsBin({{"Arial", 2, 0, 0, 0x41, 0x43}, {"Big", 3, 1, 1, 0x30, 0x31}}, pages));

  // Excluding 0x42, which has no picture, fails with exit 1. A font name with no code is a usage
  // error, exit 2.
  const auto unknown = Run({"fonts", "compile", "--exclude", "Arial:0042"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("Glyph not found !"), std::string::npos) << unknown.err;
  EXPECT_EQ(Run({"fonts", "compile", "--exclude", "Arial"}).status, 2);
}

// A skipped picture is named on stderr; stdout stays one JSON document.
TEST_F(FontsCliTest, SkippedPicturesAreNamedOnStderr) {
  PutFonts();
  ASSERT_EQ(Run({"fonts", "unpack"}).status, 0);
  // Big's 3-row picture is copied into Arial as code 0x44, where the height is wrong. Scan skips
  // it, still counts 4, and reports the skip on stderr only.
  kvtest::fs::copy_file(dir / "Fonts" / "Big" / "0030.bmp", dir / "Fonts" / "Arial" / "0044.bmp");
  const auto run = Run({"fonts", "scan", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(nlohmann::json::parse(run.out)["count"], 4);
  EXPECT_EQ(run.err, "Skipped Arial/0044.bmp: its height 3 differs from the font's height 2\n");
}

TEST_F(FontsCliTest, NothingToWorkOnExitsOne) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Without fonts.bin, show and unpack fail with exit 1.
  for (const Case& c : {Case{{"fonts", "show"}, "File \"fonts.bin\" is not found !"},
                        Case{{"fonts", "unpack"}, "File \"fonts.bin\" is not found !"}}) {
    const auto run = Run(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.message);
  }
  PutFonts();
  // With fonts.bin present but nothing unpacked, scan and compile find no pictures, exit 1, and
  // print nothing on stdout.
  for (const char* command : {"scan", "compile"}) {
    const auto run = Run({"fonts", command});
    EXPECT_EQ(run.status, 1) << command;
    // Only the first line of stderr is compared.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "Error ! Files not found...") << command;
    EXPECT_TRUE(run.out.empty());
  }
}

}  // namespace
