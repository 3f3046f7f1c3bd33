// `kestrova-cli sample` and every command on what it writes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/cli_runner.h"
#include "support/image_builder.h"

namespace {

using kvtest::ReadFile;

// Builds the two sample images with the sample command, then runs almost every command on each one
// and checks counts, stored CRCs and byte-for-byte round trips: extract and compile, rom unpack
// and generate, bitmaps, fonts and strings. The fixture passes --sections, --rom and --bitmaps to
// CliTest, and Run sends each command to a work folder named after the image, so the two images
// never share a settings file, Sections folder or Rom folder. The order of commands matters: crc,
// lightmeter, bitrate and palette read the section files that extract writes, and the bitmaps,
// fonts and strings commands compare files in the work folder's Rom folder.
class SampleCliTest : public kvtest::CliTest {
 protected:
  SampleCliTest() : CliTest({"--sections", "--rom", "--bitmaps"}) {}
  // Each image gets its own settings file and folders.
  kvtest::CliRun Run(const std::string& image, const std::vector<std::string>& args) {
    // RunIn runs the command inside this folder; for the image "sample-size.bin" the folder is
    // "work-sample-size.bin".
    return RunIn(dir / ("work-" + image), args);
  }
  // This is the same per-image work folder that Run uses, so it points at the files that extract
  // writes for that image.
  kvtest::fs::path Sections(const std::string& image) { return dir / ("work-" + image) / "Sections"; }
};

TEST_F(SampleCliTest, EveryCommandWorksOnBothImages) {
  const std::string out = (dir / "sample").string();
  // The sample command runs from the test folder itself, not from a work folder, and writes both
  // images into dir/sample.
  const auto written = kvtest::RunCli({"sample", "-o", out}, dir);
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.lastLine(), "Sample written : " + out);

  // One row per sample image: the type and section count that info must report, the section file
  // holding the main code, and the number of entries that rom list must report.
  struct Expected {
    std::string image;
    int type;
    int sections;
    std::string mainCode;
    int romEntries;
  };
  for (const Expected& e :
       {Expected{"sample-address.bin", 7, 5, "Pri.bin", 6}, Expected{"sample-size.bin", 12, 3, "Sec1.bin", 7}}) {
    SCOPED_TRACE(e.image);
    const std::string image = (dir / "sample" / e.image).string();
    const auto info = Run(e.image, {"info", image, "--json"});
    ASSERT_EQ(info.status, 0) << info.err;
    const auto doc = nlohmann::json::parse(info.out);
    EXPECT_EQ(doc["type"], e.type);
    EXPECT_EQ(doc["count"], e.sections);
    // Every section's stored CRC-32 must check out before the other commands are trusted.
    for (const auto& s : doc["sections"]) EXPECT_EQ(s["verify_crc32"], "Ok !") << s["name"];

    const auto extract = Run(e.image, {"extract", image});
    ASSERT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(extract.lastLine(), "Extracted " + std::to_string(e.sections) + " sections");
    const auto compile = Run(e.image, {"compile", "-o", (dir / ("FW-" + e.image)).string()});
    ASSERT_EQ(compile.status, 0) << compile.err;
    // Compiling the freshly extracted sections must give back the original image exactly.
    EXPECT_EQ(ReadFile(dir / ("FW-" + e.image)), ReadFile(image));

    const auto crc = Run(e.image, {"crc", (Sections(e.image) / e.mainCode).string(), "--section"});
    // The index picks the main code's row in info's section list: for type 7, Pri.bin is the third
    // section (index 2); for type 12, Sec1.bin is the first (index 0).
    EXPECT_EQ(crc.lastLine(), "Crc = " + doc["sections"][e.type == 7 ? 2 : 0]["crc32"].get<std::string>());

    // The main code holds two light-meter blocks, a bitrate table and a
    // palette with the colour F26622 (entry 200 of a palette at 0x40000).
    const std::string main = (Sections(e.image) / e.mainCode).string();
    const auto lightMeter = Run(e.image, {"lightmeter", "find", main});
    EXPECT_EQ(lightMeter.lastLine(), "Found 2 addresses !") << lightMeter.err;
    const auto bitrate = Run(e.image, {"bitrate", "show", main});
    EXPECT_EQ(bitrate.lastLine(), "Found 36 values.") << bitrate.err;
    const auto palette = Run(e.image, {"palette", "search", main, "--color", "F26622"});
    EXPECT_EQ(palette.lastLine(), "Addresses found !") << palette.err;
    // 0x00040358 is 0x100 + 0x40000 + 200 × 3, which matches a 256-byte section header followed by
    // three bytes per palette entry. The first nine characters are the first address line: eight
    // hex digits and a newline.
    EXPECT_EQ(palette.out.substr(0, 9), "00040358\n");

    const auto list = Run(e.image, {"rom", "list", "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(nlohmann::json::parse(list.out)["count"], e.romEntries);
    const auto unpack = Run(e.image, {"rom", "unpack"});
    ASSERT_EQ(unpack.status, 0) << unpack.err;
    EXPECT_EQ(unpack.lastLine(), std::to_string(e.romEntries) + " unpacked file(s)");
    // The menu pictures of the ROM go into a PNG tree and compile back unchanged.
    const auto show = Run(e.image, {"bitmaps", "show", "--json"});
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(nlohmann::json::parse(show.out)["pictures"].size(), 8u);
    const auto bitmapsUnpack = Run(e.image, {"--format", "png", "bitmaps", "unpack"});
    ASSERT_EQ(bitmapsUnpack.status, 0) << bitmapsUnpack.err;
    const auto bitmapsCompile = Run(e.image, {"--format", "png", "bitmaps", "compile"});
    ASSERT_EQ(bitmapsCompile.status, 0) << bitmapsCompile.err;
    EXPECT_EQ(bitmapsCompile.lastLine(), "Result \"OK\" !!!");
    const auto romFolder = dir / ("work-" + e.image) / "Rom";
    // The PNG round trip is lossless only if the compiled bitmaps.mod equals the unpacked
    // bitmaps.bin.
    EXPECT_EQ(ReadFile(romFolder / "bitmaps.mod"), ReadFile(romFolder / "bitmaps.bin"));

    const auto generate = Run(e.image, {"rom", "generate"});
    ASSERT_EQ(generate.status, 0) << generate.err;
    // Each image has only some of these ROM sections, so the names that have no .bin in the
    // Sections folder are skipped.
    for (const std::string rom : {"Rom", "Rom1", "Rom2"}) {
      const auto bin = Sections(e.image) / (rom + ".bin");
      if (!kvtest::fs::exists(bin)) continue;
      EXPECT_EQ(ReadFile(Sections(e.image) / (rom + ".mod")), ReadFile(bin))
          << rom << ": unpacked and generated again, the same ROM";
    }

    // The fonts of the ROM: shown, unpacked into glyph pictures and compiled back unchanged.
    const auto fonts = Run(e.image, {"fonts", "show"});
    ASSERT_EQ(fonts.status, 0) << fonts.err;
    EXPECT_EQ(fonts.lastLine(), "2 dirs  4 pages");
    const auto glyphs = Run(e.image, {"fonts", "unpack"});
    ASSERT_EQ(glyphs.status, 0) << glyphs.err;
    const auto fontsMod = Run(e.image, {"fonts", "compile"});
    ASSERT_EQ(fontsMod.status, 0) << fontsMod.err;

    // The ROM's strings.bin goes through the workbook and back unchanged.
    EXPECT_EQ(Run(e.image, {"strings", "show"}).lastLine(), "5 languages  10 strings");
    // Export writes the workbook that the following import reads back.
    EXPECT_EQ(Run(e.image, {"strings", "export"}).status, 0);
    const auto imported = Run(e.image, {"strings", "import"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    const auto rom = dir / ("work-" + e.image) / "Rom";
    EXPECT_EQ(ReadFile(rom / "strings.mod"), ReadFile(rom / "strings.bin"));
    // fonts.mod is compared here, after the fonts unpack and compile above, so the glyph pictures
    // must round-trip without loss.
    EXPECT_EQ(ReadFile(rom / "fonts.mod"), ReadFile(rom / "fonts.bin"));
  }

  // The gzip section of the address-table image unpacks and packs back into the same section.
  const auto decompress =
      Run("sample-address.bin", {"decompress", (Sections("sample-address.bin") / "Dsp.bin").string()});
  // Only the address-table image is decompressed here. Decompressing leaves a record in that
  // image's settings file.
  ASSERT_EQ(decompress.status, 0) << decompress.err;
  EXPECT_EQ(decompress.lastLine(), "File \"dsp_fw.bin\" unpacked");
  const auto compress =
      Run("sample-address.bin", {"compress", (Sections("sample-address.bin") / "dsp_fw.bin").string()});
  ASSERT_EQ(compress.status, 0) << compress.err;
  // Compress finds that record under dsp_fw.bin, so it names its output Dsp.mod, and the result
  // must equal the original section.
  EXPECT_EQ(ReadFile(Sections("sample-address.bin") / "Dsp.mod"), ReadFile(Sections("sample-address.bin") / "Dsp.bin"));

  // Without -o the command is refused as a usage error, which has status 2.
  EXPECT_EQ(kvtest::RunCli({"sample"}, dir).status, 2) << "the folder is required";
}

}  // namespace
