// kestrova-cli lightmeter and bitrate, run as a separate process.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/cli_runner.h"
#include "core/common/crc32.h"
#include "tuning/tuning_fixtures.h"

namespace {

using kvtest::Bytes;
using kvtest::ReadFile;

// Runs the lightmeter and bitrate commands on section files built by the tuning fixtures, then
// checks their JSON and text output, their refusals and the .mod files that the set commands write
// beside the input. Put writes the bytes into the test folder and returns the path as a string,
// ready to pass as an argument. ExpectCrcFixed checks that a written .mod starts with the CRC-32
// of everything after its 256-byte header, so an edit is accepted only if the set command also
// refreshed that CRC. Each set test then compares the rest of the .mod with the input, and each
// refusal test checks that no .mod was written.
class TuningCliTest : public kvtest::CliTest {
 protected:
  std::string Put(const char* name, const Bytes& bytes) {
    kvtest::WriteFile(dir / name, bytes);
    return (dir / name).string();
  }
  static void ExpectCrcFixed(const Bytes& mod) {
    // The size check comes before subspan(256), so a short file fails cleanly instead of reading
    // out of range.
    ASSERT_GT(mod.size(), 256u);
    EXPECT_EQ(kvtest::U32At(mod, 0), kv::Crc32Buf(std::span(mod).subspan(256)));
  }
};

TEST_F(TuningCliTest, LightMeterFindListsBlocksWithTheirTables) {
  // Offsets in the file: header 256, blocks at 0x100 + 1000 and 0x100 + 3000.
  const std::string pri = Put("Pri.bin", kvtest::Section(kvtest::FileWithBlocks(5000, {1000, 3000})));
  // The block addresses follow from the 256-byte header: 0x100 + 1000 = 0x4E8 and 0x100 + 3000 =
  // 0xCB8.
  const auto run = Run({"lightmeter", "find", pri, "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto doc = nlohmann::json::parse(run.out);
  EXPECT_EQ(doc["count"], 2);
  EXPECT_EQ(doc["blocks"][0]["num"], 1);
  EXPECT_EQ(doc["blocks"][0]["address"], "000004E8");
  EXPECT_EQ(doc["blocks"][1]["address"], "00000CB8");
  EXPECT_EQ(doc["blocks"][0]["center"][0], nlohmann::json::parse("[0,1,2,3,4,5,5,4,3,2,1,0]"));
  EXPECT_EQ(doc["blocks"][0]["average"][0], nlohmann::json::parse("[0,0,1,2,3,4,4,3,2,1,0,0]"));
  // The spot table has 8 rows, of 12 values each, as the 96-digit strings below show.
  EXPECT_EQ(doc["blocks"][0]["spot"].size(), 8u);

  // Starting one byte past the first block skips it, so only the block at 0xCB8 is found.
  const auto text = Run({"lightmeter", "find", pri, "--start", "0x4E9"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.lastLine(), "Found 1 addresses !");
  EXPECT_NE(text.out.find("00000CB8"), std::string::npos);
}

TEST_F(TuningCliTest, LightMeterRefusals) {
  // The first file holds no block at all. The second has no section header and one block at offset
  // 100. The --center value has 96 digits, one for each cell of an 8 × 12 table.
  const std::string none = Put("Pri.bin", kvtest::Section(Bytes(3000, 0x11)));
  const std::string one = Put("Sec1.bin", kvtest::FileWithBlocks(3000, {100}));
  const std::string center = "--center=" + std::string(96, '1');
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;
  };
  // Addresses are read as hex, so --at 64 is the block at offset 100 and 65 is one byte past it.
  // Usage errors, such as a malformed or missing option, exit with 2. A block that is not found
  // exits with 1. A 95-digit --spot is one digit short. The bad digit 7 in the 96th place is
  // reported at row 8, column 12, because (96 − 1) / 12 = 7 and 95 % 12 = 11, which numbered from
  // 1 gives row 8 and column 12.
  const Case cases[] = {
      {{"lightmeter", "find", none}, 1, "Not found addresses !"},
      {{"lightmeter", "find", one, "--start", "7F8"}, 1, "Select start address !"},  // 3000 - 961 + 1
      {{"lightmeter", "find", one, "--start", "-1"}, 2, "--start"},
      {{"lightmeter", "set", one, "--at", "65", center}, 1, "Not found addresses !"},
      {{"lightmeter", "set", one, "--at", "64", "--spot", std::string(95, '1')}, 2, "--spot"},
      {{"lightmeter", "set", one, "--at", "64", "--spot", std::string(95, '1') + "7"}, 2, "row 8, column 12"},
      {{"lightmeter", "set", one, center}, 2, "--at"},
  };
  for (const Case& c : cases) {
    const auto run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << c.err << "\n" << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
  // Several of these cases target Sec1.bin, so a refusal that wrote anyway would leave Sec1.mod
  // behind.
  EXPECT_FALSE(kvtest::fs::exists(dir / "Sec1.mod")) << "nothing written on a refusal";
}

TEST_F(TuningCliTest, LightMeterSetWritesTheModWithItsCrc) {
  const Bytes pri = kvtest::Section(kvtest::FileWithBlocks(5000, {1000, 3000}));
  const std::string path = Put("Pri.bin", pri);
  // The spot string fills row 1 with a ramp and rows 2 to 8 with sixes.
  const std::string spot = "012345543210" + std::string(84, '6');
  const auto run = Run({"lightmeter", "set", path, "--at", "0xCB8", "--spot", spot});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.lastLine(), "File \"Pri.mod\" created successfully !");
  const Bytes mod = ReadFile(dir / "Pri.mod");
  ASSERT_EQ(mod.size(), pri.size());
  ExpectCrcFixed(mod);
  Bytes expected = pri;
  // In the expected bytes, the spot table starts 192 bytes into the block, which is the size of
  // two 96-byte tables. Each digit is stored as its value, not as an ASCII character.
  for (size_t i = 0; i < 96; ++i) expected[0xCB8 + 192 + i] = uint8_t(spot[i] - '0');
  // The comparison skips the first four bytes, which hold the CRC that ExpectCrcFixed already
  // checked.
  EXPECT_TRUE(std::equal(mod.begin() + 4, mod.end(), expected.begin() + 4)) << "only the Spot table and Crc32 differ";

  // The copy reads back with the new table.
  kvtest::fs::create_directory(dir / "again");
  kvtest::fs::copy_file(dir / "Pri.mod", dir / "again" / "Pri.bin");
  const auto doc = nlohmann::json::parse(Run({"lightmeter", "find", (dir / "again" / "Pri.bin").string(), "--json"}).out);
  // Row index 1 is the second row, made of digits 12 to 23 of the spot string, which are all
  // sixes.
  EXPECT_EQ(doc["blocks"][1]["spot"][1], nlohmann::json::parse("[6,6,6,6,6,6,6,6,6,6,6,6]"));
}

TEST_F(TuningCliTest, BitrateShowAndSet) {
  Bytes payload = kvtest::Words(1000);
  // The table starts at word 200, so its file address is 256 + 4 × 200 = 1056 = 0x420. The value
  // 12.34 overwrites the speed of row 1 (word 201).
  kvtest::PutBitrateTable(payload, 200, 2, 39);
  kvtest::PutU32(payload, 4 * 201, std::bit_cast<uint32_t>(12.34f));
  const Bytes pri = kvtest::Section(payload);
  const std::string path = Put("Pri.bin", pri);

  const auto show = Run({"bitrate", "show", path, "--json"});
  ASSERT_EQ(show.status, 0) << show.err;
  const auto doc = nlohmann::json::parse(show.out);
  EXPECT_EQ(doc["start"], "00000420");
  ASSERT_EQ(doc["rows"].size(), 39u);
  // The speed is shown rounded to 12.3. The low and high values of 8.0 and 12.0 come from the
  // fixture.
  EXPECT_EQ(doc["rows"][0], nlohmann::json::parse(R"({"quality": "High", "type": 2, "mbps": 12.3, "low": 8.0, "high": 12.0})"));
  EXPECT_EQ(doc["rows"][38]["quality"], "Low");
  EXPECT_EQ(Run({"bitrate", "show", path}).lastLine(), "Found 39 values.");

  // Each --mbps and --type applies to the --row before it. Each row takes four words, so row 2
  // starts at word 204 and row 39 at word 200 + 4 × 38.
  const auto set = Run({"bitrate", "set", path, "--row", "2", "--mbps", "30.5", "--type", "7", "--row", "39", "--mbps", "1.25"});
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.lastLine(), "Pri.mod file created !");
  const Bytes mod = ReadFile(dir / "Pri.mod");
  ASSERT_EQ(mod.size(), pri.size());
  ExpectCrcFixed(mod);
  auto f32 = [&](size_t word) { return std::bit_cast<float>(kvtest::U32At(mod, 256 + 4 * word)); };
  // Row 1 was not edited, yet its speed comes back as the rounded 12.3, not the stored 12.34.
  EXPECT_EQ(f32(201), 12.3f) << "an unchanged row is written as shown";
  EXPECT_EQ(kvtest::U32At(mod, 256 + 4 * 204), 7u);
  EXPECT_EQ(f32(205), 30.5f);
  EXPECT_EQ(f32(200 + 4 * 38 + 1), 1.25f);
  // The high value of row 39 is untouched: the fixture raises it by one per row, giving 12 + 38.
  EXPECT_EQ(f32(200 + 4 * 38 + 3), 12.0f + 38);
}

TEST_F(TuningCliTest, BitrateRefusals) {
  Bytes payload = kvtest::Words(1000);
  // This table has type 1 and 36 rows, so row 37 is out of range.
  kvtest::PutBitrateTable(payload, 200, 1, 36);
  const std::string pri = Put("Pri.bin", kvtest::Section(payload));
  // Bak.bin holds the same payload that works as Pri.bin, so its refusal depends on the file's
  // name, not on its bytes.
  const std::string bak = Put("Bak.bin", kvtest::Section(payload));
  kvtest::fs::create_directory(dir / "empty");
  const std::string empty = (dir / "empty" / "Sec1.bin").string();
  kvtest::WriteFile(empty, kvtest::Words(1000));
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {{"bitrate", "show", bak}, 1, "Not found Bitrate Table!"},
      {{"bitrate", "show", empty}, 1, "Not found Bitrate Table!"},
      {{"bitrate", "set", pri, "--row", "37", "--mbps", "1"}, 1, "Row 37"},
      {{"bitrate", "set", pri, "--mbps", "1", "--row", "1"}, 2, "--mbps: must follow"},
      {{"bitrate", "set", pri, "--row", "1", "--mbps", "1,5"}, 2, "--mbps"},
      {{"bitrate", "set", pri, "--row", "1", "--type", "-3"}, 2, "--type"},
      {{"bitrate", "set", pri, "--row", "0"}, 2, "--row"},
  };
  for (const Case& c : cases) {
    const auto run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << c.err << "\n" << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
  EXPECT_FALSE(kvtest::fs::exists(dir / "Pri.mod"));
}

}  // namespace
