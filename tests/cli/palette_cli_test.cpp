// kestrova-cli palette search / read / render / filter / clean, each run as
// a separate process over one working folder.
#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "core/picture/bmp_file.h"
#include "core/picture/picture.h"
#include "resources/colour/colour_table.h"
#include "support/image_builder.h"

namespace {

using kvtest::Bytes;
using kvtest::ReadText;

class PaletteCliTest : public kvtest::CliTest {
 protected:
  // Runs `kestrova-cli palette` with `args`.
  kvtest::CliRun Run(std::vector<std::string> args) {
    // Every call in this fixture is a palette subcommand, so the word is put in front before the
    // shared runner is used.
    args.insert(args.begin(), "palette");
    return CliTest::Run(args);
  }
  // The palette commands keep their outputs under Palette in dir.
  kvtest::fs::path Work() const { return dir / "Palette"; }
  // Pri.bin of 3000 bytes of 0x11 with the colour 00 FF 00 at 1000 and 2001.
  std::string PutPri() {
    Bytes pri(3000, 0x11);
    // 1000 is 0x3E8 and 2001 is 0x7D1, the two addresses search must report.
    for (size_t at : {1000, 2001}) pri[at] = 0, pri[at + 1] = 0xFF, pri[at + 2] = 0;
    kvtest::WriteFile(dir / "Pri.bin", pri);
    return (dir / "Pri.bin").string();
  }
  // A 4 x 2 picture whose pixel (x, y) has index 4 y + x.
  std::string PutPicture() {
    kv::Picture picture = kv::MakeIndexedPicture(4, 2, kv::OpaquePalette(kv::DefaultColours()));
    // Indices run row by row, so pixel (1, 1) is index 5.
    picture.indices = {0, 1, 2, 3, 4, 5, 6, 7};
    kvtest::WriteFile(dir / "pic.bmp", kv::EncodeBmp(picture, "pic.bmp"));
    return (dir / "pic.bmp").string();
  }
};

TEST_F(PaletteCliTest, SearchReadRenderFilterClean) {
  const std::string pri = PutPri();
  // search prints each address as eight hex digits on stdout and also writes them to address.txt
  // with CRLF line ends.
  auto run = Run({"search", pri, "--color", "00FF00"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.lastLine(), "Addresses found !");
  EXPECT_EQ(run.out.substr(0, 18), "000003E8\n000007D1\n");
  EXPECT_EQ(ReadText(Work() / "address.txt"), "000003E8\r\n000007D1\r\n");

  run = Run({"read", pri});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.lastLine(), "The combination of saved palettes !");
  // read turns the two addresses into 2 × 256 palettes of 1538 bytes each, the 512 palettes render
  // numbers up to 512.
  EXPECT_EQ(kvtest::fs::file_size(Work() / "palette.plt"), 2u * 256 * 1538);

  // Pixel 1,1 has index 5: the colour found is entry 5 of palette 256 - 5
  // of each address, so renders 251 and 507 show it there.
  run = Run({"render", PutPicture(), "--pixel", "1,1"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.lastLine(), "Create Bitmaps OK !");
  // render writes a palette and a bitmap for each number up to 512 and nothing past it.
  EXPECT_TRUE(kvtest::fs::exists(Work() / "_Pal" / "512.pal"));
  EXPECT_TRUE(kvtest::fs::exists(Work() / "_Bmp" / "_512.bmp"));
  EXPECT_FALSE(kvtest::fs::exists(Work() / "_Bmp" / "_513.bmp"));

  // filter accepts the 0x prefix. It keeps only the bitmaps showing 00FF00 at the chosen pixel:
  // 251 and 507, one for each address, 256 apart.
  run = Run({"filter", "--color", "0x00FF00"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.lastLine(), "Filter by Color OK !");
  std::vector<std::string> kept;
  for (const auto& e : kvtest::fs::directory_iterator(Work() / "_Bmp")) kept.push_back(e.path().filename().string());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"_251.bmp", "_507.bmp"}));

  // clean removes _Pal and _Bmp but keeps palette.plt.
  run = Run({"clean"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.lastLine(), "Directories deleted !");
  EXPECT_FALSE(kvtest::fs::exists(Work() / "_Pal"));
  EXPECT_FALSE(kvtest::fs::exists(Work() / "_Bmp"));
  EXPECT_TRUE(kvtest::fs::exists(Work() / "palette.plt"));
}

TEST_F(PaletteCliTest, Refusals) {
  const std::string pri = PutPri();
  const std::string picture = PutPicture();
  // 60 zero bytes are not a picture render accepts.
  kvtest::WriteFile(dir / "rgb.bmp", Bytes(60, 0));
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;
  };
  // Colours need exactly six hex digits. A wrong length is a status-1 refusal, while a non-hex
  // digit, a bad step, start or pixel is a usage error. In a fresh folder read and render lack
  // address.txt and palette.plt, and filter finds no bitmaps.
  const Case cases[] = {
      {{"search", pri, "--color", "00FF0"}, 1, "Colors constant select please ..."},
      {{"search", pri, "--color", "00FF00FF00FF00"}, 1, "Colors constant select please ..."},
      {{"search", pri, "--color", "00GF00"}, 2, "--color"},
      {{"search", pri, "--color", "00FF00", "--step", "3"}, 2, "--step"},
      {{"search", pri, "--color", "00FF00", "--start", "x"}, 2, "--start"},
      {{"read", pri}, 1, "address.txt"},
      {{"render", picture}, 1, "palette.plt"},
      {{"render", (dir / "rgb.bmp").string()}, 1, "Picture file ERROR !"},
      {{"render", picture, "--pixel", "1"}, 2, "--pixel"},
      {{"filter", "--color", "00FF00"}, 1, "Bitmaps not found !"},
      {{"filter", "--color", "1000000"}, 2, "--color"},
  };
  for (const Case& c : cases) {
    const auto run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << c.err << "\n" << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
}

}  // namespace
