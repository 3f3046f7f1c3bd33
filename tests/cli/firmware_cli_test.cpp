// Drives the real kestrova-cli on generated images.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/cli_runner.h"
#include "core/common/crc32.h"
#include "support/image_builder.h"

namespace {

using kvtest::Bytes;
using kvtest::ReadFile;

class FirmwareCliTest : public kvtest::CliTest {
 protected:
  // The base fixture gets --sections. Extract writes its files into Sections under dir, and
  // compile reads them back from there.
  FirmwareCliTest() : CliTest({"--sections"}) {}
};

TEST_F(FirmwareCliTest, InfoExtractCompileReproducesTheImage) {
  std::map<size_t, Bytes> sections;
  // Section i wraps a pattern of 3000 i + 1 bytes, giving lengths 1, 3001, up to 21001. Every
  // section therefore differs in size and content.
  for (size_t i = 0; i < 8; ++i) sections[i] = kvtest::Section(kvtest::Pattern(3000 * i + 1, uint8_t(i)));
  // The map keys 0 to 7 are the slots; the JSON below names slot 5 "Rom".
  const Bytes image = kvtest::Type7Image(16, sections);
  kvtest::WriteFile(dir / "fw.bin", image);

  auto info = Run({"info", (dir / "fw.bin").string()});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.lastLine(), "Found 8 sections");
  EXPECT_NE(info.out.find("Name / Sections"), std::string::npos);

  auto json = Run({"info", (dir / "fw.bin").string(), "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  auto doc = nlohmann::json::parse(json.out);  // nothing but the document on stdout
  EXPECT_EQ(doc["type"], 7);
  EXPECT_EQ(doc["count"], 8);
  EXPECT_EQ(doc["sections"][5]["name"], "Rom");
  // Start offsets are printed as fixed-width hex strings such as 0x00000064, not as JSON numbers.
  // The CRC check, compression and date fields are text as well.
  EXPECT_EQ(doc["sections"][0]["start"], "0x00000064");
  EXPECT_EQ(doc["sections"][0]["verify_crc32"], "Ok !");
  EXPECT_EQ(doc["sections"][0]["compression"], "no");
  EXPECT_EQ(doc["sections"][0]["date"], "31.12.2015");

  auto extract = Run({"extract", (dir / "fw.bin").string()});
  ASSERT_EQ(extract.status, 0) << extract.err;
  EXPECT_EQ(extract.lastLine(), "Extracted 8 sections");
  // X-8.bin is one of the eight files extract writes into Sections.
  EXPECT_TRUE(kvtest::fs::exists(dir / "Sections" / "X-8.bin"));

  // compile with no arguments reads Sections and writes FW.mod into dir. It must rebuild the
  // original image byte for byte.
  auto compile = Run({"compile"});
  ASSERT_EQ(compile.status, 0) << compile.err;
  EXPECT_EQ(compile.lastLine(), "Firmware file created : FW.mod");
  EXPECT_EQ(ReadFile(dir / "FW.mod"), image);

  // -o chooses the output path, while the status line shows only the file name.
  auto named = Run({"compile", "-o", (dir / "new.img").string()});
  EXPECT_EQ(named.lastLine(), "Firmware file created : new.img");
  EXPECT_EQ(ReadFile(dir / "new.img"), image);
  EXPECT_FALSE(kvtest::fs::exists(dir / "kv.ini")) << "the command line does not rewrite the settings file";
}

TEST_F(FirmwareCliTest, RefusalsExitWithStatusOneAndTheMessage) {
  // 5000 bytes of 0x11 match no format. The run exits 1, the message leads stderr, and stdout
  // stays empty.
  kvtest::WriteFile(dir / "junk.bin", Bytes(5000, 0x11));
  auto r = Run({"info", (dir / "junk.bin").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.substr(0, 30), "File format is not supported !");
  EXPECT_TRUE(r.out.empty());

  Bytes small(2048, 0);
  // With 0x33219FBD written at offset 64, extract refuses the 2048-byte file as a firmware error
  // rather than an unsupported format.
  kvtest::PutU32(small, 64, 0x33219FBD);
  kvtest::WriteFile(dir / "small.bin", small);
  r = Run({"extract", (dir / "small.bin").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.substr(0, 21), "File firmware ERROR !");

  // A sections folder that does not exist is refused with exit 1 before anything is written.
  r = Run({"compile", "--sections", (dir / "nowhere").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.substr(0, 30), "Specified path was not found !");

  // Exit 2 is kept for usage errors, such as a missing file argument or an unknown command. --help
  // exits 0.
  EXPECT_EQ(Run({"info"}).status, 2) << "missing argument is a usage error";
  EXPECT_EQ(Run({"no-such-command"}).status, 2);
  EXPECT_EQ(Run({"--help"}).status, 0);
}

// Extracting into a folder that still holds another image's section files
// leaves them there; compile refuses to take them in silently.
TEST_F(FirmwareCliTest, CompileRefusesSectionFilesThatHdrBinDoesNotList) {
  // other.bin holds all eight sections, while fw.bin holds only slots 0, 3 and 5 of the same data.
  // Extracting both into one folder leaves five files from other.bin that fw.bin's Hdr.bin does
  // not list.
  std::map<size_t, Bytes> eight;
  for (size_t i = 0; i < 8; ++i) eight[i] = kvtest::Section(kvtest::Pattern(1000 + 100 * i, uint8_t(i)));
  kvtest::WriteFile(dir / "other.bin", kvtest::Type7Image(16, eight));
  const Bytes three = kvtest::Type7Image(16, {{0, eight[0]}, {3, eight[3]}, {5, eight[5]}});
  kvtest::WriteFile(dir / "fw.bin", three);
  ASSERT_EQ(Run({"extract", (dir / "other.bin").string()}).status, 0);
  ASSERT_EQ(Run({"extract", (dir / "fw.bin").string()}).status, 0);

  auto refused = Run({"compile"});
  EXPECT_EQ(refused.status, 1);
  // The refusal names the five leftover files and points at --include-unlisted, and no FW.mod is
  // written.
  EXPECT_EQ(refused.err.substr(0, 37), "Section files not listed in Hdr.bin !");
  EXPECT_NE(refused.err.find("Bld.bin, Hal.bin, X-5.bin, Dsp.bin, X-8.bin"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--include-unlisted"), std::string::npos) << refused.err;
  EXPECT_FALSE(kvtest::fs::exists(dir / "FW.mod"));

  // With --include-unlisted every file in Sections is built in. The result is therefore the
  // eight-section image, not fw.bin.
  auto included = Run({"compile", "--include-unlisted"});
  ASSERT_EQ(included.status, 0) << included.err;
  EXPECT_EQ(included.lastLine(), "Firmware file created : FW.mod");
  EXPECT_EQ(ReadFile(dir / "FW.mod"), kvtest::Type7Image(16, eight)) << "all eight files built in";

  // Once the five leftovers are removed, a plain compile yields the three-section image again.
  for (const char* name : {"Bld.bin", "Hal.bin", "X-5.bin", "Dsp.bin", "X-8.bin"}) kvtest::fs::remove(dir / "Sections" / name);
  auto exact = Run({"compile"});
  ASSERT_EQ(exact.status, 0) << exact.err;
  EXPECT_EQ(ReadFile(dir / "FW.mod"), three) << "the image Hdr.bin describes compiles as before";
}

TEST_F(FirmwareCliTest, ExtractWithDecompressThenCompress) {
  // A gzip member made by the command itself from a plain file, wrapped as a section.
  kvtest::WriteFile(dir / "work" / "dsp_fw.bin", kvtest::Pattern(70000));
  // compress packs the 70000-byte plain file as a gzip member and writes it to #.mod in the same
  // folder.
  auto packed = Run({"compress", (dir / "work" / "dsp_fw.bin").string()});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(packed.lastLine(), "File \"dsp_fw.bin\" compressed");
  const Bytes dsp = ReadFile(dir / "work" / "#.mod");  // no record yet

  // The packed member goes into slot 6. The JSON lists it as the second section because slot 0 is
  // the only other one.
  const Bytes image = kvtest::Type7Image(16, {{0, kvtest::Section("boot")}, {6, dsp}});
  kvtest::WriteFile(dir / "fw.bin", image);
  auto info = Run({"info", (dir / "fw.bin").string(), "--json"});
  EXPECT_EQ(nlohmann::json::parse(info.out)["sections"][1]["compression"], "gzip");

  // Deleting the source means dsp_fw.bin can only come back by unpacking it from the image.
  kvtest::fs::remove(dir / "work" / "dsp_fw.bin");
  auto extract = Run({"extract", (dir / "fw.bin").string(), "--decompress"});
  ASSERT_EQ(extract.status, 0) << extract.err;
  EXPECT_EQ(extract.lastLine(), "Extracted 2 sections");
  // --decompress writes the unpacked content under its recorded name, dsp_fw.bin, next to the
  // section files, and it equals the 70000 pattern bytes.
  EXPECT_EQ(ReadFile(dir / "Sections" / "dsp_fw.bin"), kvtest::Pattern(70000));

  auto again = Run({"decompress", (dir / "Sections" / "Dsp.bin").string()});
  EXPECT_EQ(again.lastLine(), "File \"dsp_fw.bin\" unpacked");
  // Recompressing the unpacked file must rebuild Dsp.bin exactly; the result is written beside it
  // as Dsp.mod.
  auto back = Run({"compress", (dir / "Sections" / "dsp_fw.bin").string()});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(ReadFile(dir / "Sections" / "Dsp.mod"), ReadFile(dir / "Sections" / "Dsp.bin"))
      << "same content, same recorded MTIME and OS, same level: the same section";

  // Bst.bin holds the uncompressed slot-0 section and is no gzip member, so decompress refuses it
  // with exit 1.
  auto plain = Run({"decompress", (dir / "Sections" / "Bst.bin").string()});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.err.substr(0, 21), "File firmware ERROR !");
}

TEST_F(FirmwareCliTest, VerifyListsProblemsAndExitsOneOnAny) {
  const Bytes boot = kvtest::Section(kvtest::Pattern(3000));
  const Bytes main = kvtest::Section(kvtest::Pattern(9000, 3));
  const Bytes image = kvtest::Type7Image(16, {{0, boot}, {3, main}});
  kvtest::WriteFile(dir / "orig.bin", image);
  // A sound image prints exactly one line and exits 0.
  auto sound = Run({"verify", (dir / "orig.bin").string()});
  EXPECT_EQ(sound.status, 0) << sound.err;
  EXPECT_EQ(sound.out, "Image verified: 2 sections\n");

  // A main code section edited without its CRC fixed, and grown.
  Bytes edited = kvtest::Section(kvtest::Pattern(9100, 3));
  // Byte 400 lies inside the CRC range, which runs from offset 256 to the end, so the value stored
  // at offset 0 no longer matches.
  edited[400] ^= 0xFF;
  kvtest::WriteFile(dir / "new.bin", kvtest::Type7Image(16, {{0, boot}, {3, edited}}));
  auto bad = Run({"verify", (dir / "new.bin").string(), "--against", (dir / "orig.bin").string()});
  EXPECT_EQ(bad.status, 1);
  // Problems are findings, not errors. They go to stdout and stderr stays empty, yet the exit
  // status is still 1.
  EXPECT_TRUE(bad.err.empty()) << bad.err;
  const uint32_t stored = kvtest::U32At(edited, 0);
  const uint32_t computed = kv::Crc32Buf(edited.data() + 256, edited.size() - 256);
  char crcLine[80];
  std::snprintf(crcLine, sizeof crcLine, "Pri: crc: stored 0x%08X, computed 0x%08X\n", stored, computed);
  // 0x2428 is 9256, which is 9000 pattern bytes plus 256. 0x248C minus 0x2428 is 0x64, the 100
  // bytes by which the 9100-byte pattern grew.
  EXPECT_EQ(bad.out, std::string(crcLine) +
                         "Pri: grown: grew by 100 bytes: end - start is 0x0000248C, the original's 0x00002428\n"
                         "2 problems found\n");

  auto json = Run({"verify", (dir / "new.bin").string(), "--against", (dir / "orig.bin").string(), "--json"});
  EXPECT_EQ(json.status, 1);
  // ordered_json keeps the keys in output order. This lets the test check that they appear as
  // image, against, ok, sections, problems.
  const auto doc = nlohmann::ordered_json::parse(json.out);
  std::vector<std::string> keys;
  for (const auto& [k, v] : doc.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"image", "against", "ok", "sections", "problems"}));
  EXPECT_EQ(doc["image"], (dir / "new.bin").string());
  EXPECT_EQ(doc["against"], (dir / "orig.bin").string());
  EXPECT_EQ(doc["ok"], false);
  EXPECT_EQ(doc["sections"], 2);
  ASSERT_EQ(doc["problems"].size(), 2u);
  EXPECT_EQ(doc["problems"][0]["section"], "Pri");
  EXPECT_EQ(doc["problems"][0]["kind"], "crc");
  EXPECT_EQ(doc["problems"][1]["kind"], "grown");

  // Without --against the field is null, and a sound image has an empty problems list.
  auto alone = Run({"verify", (dir / "orig.bin").string(), "--json"});
  EXPECT_EQ(alone.status, 0);
  EXPECT_TRUE(nlohmann::json::parse(alone.out)["against"].is_null());
  EXPECT_EQ(nlohmann::json::parse(alone.out)["problems"].size(), 0u);

  kvtest::WriteFile(dir / "junk.bin", Bytes(5000, 0x11));
  auto junk = Run({"verify", (dir / "junk.bin").string()});
  EXPECT_EQ(junk.status, 1);
  EXPECT_EQ(junk.err.substr(0, 30), "File format is not supported !");
  EXPECT_TRUE(junk.out.empty());
}

TEST_F(FirmwareCliTest, CrcOfRanges) {
  const Bytes section = kvtest::Section(kvtest::Pattern(1000));
  kvtest::WriteFile(dir / "Pri.bin", section);
  char expected[32];
  std::snprintf(expected, sizeof expected, "Crc = 0x%08X", kvtest::U32At(section, 0));
  // --section covers the same range the stored CRC at offset 0 was computed over, so the two
  // values agree.
  EXPECT_EQ(Run({"crc", (dir / "Pri.bin").string(), "--section"}).lastLine(), expected)
      << "the section range matches the stored CRC-32";

  // The section is 1256 bytes. Start 0x484 is 1156 and end 0x54C is 1356, so the range takes the
  // last 100 bytes and then 100 bytes past the end, counted as zeros.
  Bytes tail(section.end() - 100, section.end());
  tail.resize(200, 0);
  std::snprintf(expected, sizeof expected, "Crc = 0x%08X", kv::Crc32Buf(tail));
  EXPECT_EQ(Run({"crc", (dir / "Pri.bin").string(), "--start", "484", "--end", "54C"}).lastLine(), expected)
      << "bytes past the end count as zeros";

  // An end equal to the start is refused as a negative size, and an end of 0xFFFFFF is refused as
  // an invalid size. Both exit 1.
  auto negative = Run({"crc", (dir / "Pri.bin").string(), "--start", "10", "--end", "10"});
  EXPECT_EQ(negative.status, 1);
  EXPECT_EQ(negative.err.substr(0, 23), "File size is negative !");
  auto tooLong = Run({"crc", (dir / "Pri.bin").string(), "--end", "FFFFFF"});
  EXPECT_EQ(tooLong.status, 1);
  EXPECT_EQ(tooLong.err.substr(0, 19), "Invalid file size !");

  // The default end of a file over 4 GiB is its whole size, not the size cut to 32 bits.
  kvtest::WriteFile(dir / "big.bin", Bytes{});
  kvtest::fs::resize_file(dir / "big.bin", (uint64_t(1) << 32) + 10);  // sparse: no 4 GiB written
  // Start 0xFFFFFFF0 is 16 bytes below 4 GiB, and the file ends 10 bytes past 4 GiB, so the CRC
  // covers 26 zero bytes. An end cut to 32 bits would be 10, which lies below the start.
  std::snprintf(expected, sizeof expected, "Crc = 0x%08X", kv::Crc32Buf(Bytes(26, 0)));
  EXPECT_EQ(Run({"crc", (dir / "big.bin").string(), "--start", "FFFFFFF0"}).lastLine(), expected);
}

// Hexadecimal options take an optional 0x prefix; anything else is a usage
// error that names the option, never a silent 0.
struct HexOptionCase {
  const char* label;
  std::vector<std::string> args;  // after "crc FILE"
  int status;
  const char* expected;  // the status line (exit 0) or a piece of stderr (exit 2)
  // Named by its row, not dumped byte by byte, in test names and failures.
  friend void PrintTo(const HexOptionCase& c, std::ostream* os) { *os << c.label; }
};

class CrcHexOptionTest : public FirmwareCliTest, public ::testing::WithParamInterface<HexOptionCase> {};

// Every accepted row spells start 0x100 (256) and end 0xDB8. That is the same range --section
// uses, so the result must be the stored CRC.
TEST_P(CrcHexOptionTest, ParsesOrRefuses) {
  const Bytes section = kvtest::Section(kvtest::Pattern(0xCB8));  // 0xDB8 bytes in all
  kvtest::WriteFile(dir / "Pri.bin", section);
  std::vector<std::string> args = {"crc", (dir / "Pri.bin").string()};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const auto run = Run(args);
  EXPECT_EQ(run.status, GetParam().status) << run.err;
  if (GetParam().status == 0) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "Crc = 0x%08X", kvtest::U32At(section, 0));
    EXPECT_EQ(run.lastLine(), expected);
  } else {
    // Refused rows must exit 2, name the option on stderr and leave stdout empty.
    EXPECT_NE(run.err.find(GetParam().expected), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

// Blank shows that a leading space is refused, not trimmed. TooLarge is 2^64, one past the largest
// 64-bit value. Negative passes -1 through the --start=value form.
INSTANTIATE_TEST_SUITE_P(
    Cases, CrcHexOptionTest,
    ::testing::Values(HexOptionCase{"Prefixed", {"--start", "0x100", "--end", "0xDB8"}, 0, ""},
                      HexOptionCase{"UpperPrefix", {"--start", "0X100", "--end", "0XdB8"}, 0, ""},
                      HexOptionCase{"Bare", {"--start", "100", "--end", "db8"}, 0, ""},
                      HexOptionCase{"LeadingZeros", {"--start", "0x00000100", "--end", "00000DB8"}, 0, ""},
                      HexOptionCase{"NotHex", {"--start", "zz"}, 2, "--start"},
                      HexOptionCase{"TrailingJunk", {"--end", "0xDB8g"}, 2, "--end"},
                      HexOptionCase{"PrefixOnly", {"--start", "0x"}, 2, "--start"},
                      HexOptionCase{"Empty", {"--end", ""}, 2, "--end"},
                      HexOptionCase{"Blank", {"--start", " 100"}, 2, "--start"},
                      HexOptionCase{"Negative", {"--start=-1"}, 2, "--start"},
                      HexOptionCase{"TooLarge", {"--end", "0x10000000000000000"}, 2, "--end"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
