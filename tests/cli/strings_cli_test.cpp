// kestrova-cli strings show / save / export / import, run as a separate process.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/cli_runner.h"
#include "support/image_builder.h"
#include "core/common/hex.h"
#include "resources/strings/strings_file.h"
#include "resources/strings/strings_sample.h"
#include "resources/strings/utf16_text.h"

namespace {

using kvtest::Bytes;
using kvtest::ReadFile;

class StringsCliTest : public kvtest::CliTest {
 protected:
  StringsCliTest() : CliTest({"--rom"}) {}
  kvtest::fs::path rom() const { return dir / "Rom"; }
  // The first refusal case depends on this not having run yet, because it expects strings.bin to
  // be absent.
  void PutSample() { kvtest::WriteFile(rom() / "strings.bin", kv::SampleStringsFile()); }
};

TEST_F(StringsCliTest, ShowExportImportSaveGiveTheFileBackByteForByte) {
  PutSample();
  // The expected counts and texts come from the same sample table, so they follow the sample if it
  // changes.
  const kv::StringTable sample = kv::SampleStringTable();
  const size_t languages = sample.languages.size();
  const size_t strings = sample.stringCount;

  auto run = Run({"strings", "show", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto doc = nlohmann::json::parse(run.out);
  EXPECT_EQ(doc["languages"], languages);
  EXPECT_EQ(doc["strings"], strings);
  // Both sides are parsed JSON, so the order of keys does not matter; the length is formatted the
  // way the CLI prints it.
  EXPECT_EQ(doc["table"][0], nlohmann::json::parse(R"({"lang": 1, "length": ")" +
                                                   kv::Hex8(sample.languages[0].dataLength) +
                                                   R"(", "offset": "0x00000048"})"));
  EXPECT_EQ(doc["texts"][1][0], "Video");
  // Text 6 of the first language spans several lines, and JSON output keeps its line breaks.
  EXPECT_EQ(doc["texts"][0][6], kv::Utf16ToUtf8(sample.languages[0].texts[6])) << "line breaks kept";

  run = Run({"strings", "show"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.lastLine(), std::to_string(languages) + " languages  " + std::to_string(strings) + " strings");
  // Plain output writes each line break as the two characters backslash and n, which keeps one
  // text per line.
  EXPECT_NE(run.out.find("Format SD card?\\nAll files"), std::string::npos) << "one line per text";

  run = Run({"strings", "export"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.lastLine(), "Saved 5 languages  10 strings");
  ASSERT_TRUE(kvtest::fs::exists(dir / "strings.xlsx"));

  run = Run({"strings", "import"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.lastLine(), "Saved 5 languages  10 strings");
  EXPECT_EQ(ReadFile(rom() / "strings.mod"), ReadFile(rom() / "strings.bin"));

  // Removing the file makes save write it anew, so a leftover from import cannot pass the check.
  kvtest::fs::remove(rom() / "strings.mod");
  run = Run({"strings", "save"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(rom() / "strings.mod"), ReadFile(rom() / "strings.bin"));
}

TEST_F(StringsCliTest, DroppedLanguagesAreLeftOutOfEveryOutput) {
  PutSample();
  kv::StringTable kept = kv::SampleStringTable();
  kv::DropLanguages(kept, {2, 4});
  // Dropping languages 2 and 4 from five leaves three, which matches the "Saved 3 languages" line
  // below.
  const Bytes expected = kv::BuildStringsFile(kept);

  auto run = Run({"strings", "save", "--drop", "2,4"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.lastLine(), "Saved 3 languages  10 strings");
  EXPECT_EQ(ReadFile(rom() / "strings.mod"), expected);

  run = Run({"strings", "export", "--xlsx", (dir / "three.xlsx").string(), "--drop", "2,4"});
  ASSERT_EQ(run.status, 0) << run.err;
  kvtest::fs::remove(rom() / "strings.mod");
  // The workbook holds only three languages here. The expected table below drops language 5, so
  // --drop 3 removes the third of them, the one the sample numbers 5.
  run = Run({"strings", "import", "--xlsx", (dir / "three.xlsx").string(), "--drop", "3"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.lastLine(), "Saved 2 languages  10 strings");
  kv::DropLanguages(kept, {5});
  EXPECT_EQ(ReadFile(rom() / "strings.mod"), kv::BuildStringsFile(kept));
}

TEST_F(StringsCliTest, RefusalsExitWithOneAndTheMessage) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // This runs before PutSample, so strings.bin does not exist yet.
  auto run = Run({"strings", "show"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "File \"strings.bin\" is not found !");

  PutSample();
  // Leaving out language 1 and asking for a language the file lacks (9) give the same refusal.
  const Case cases[] = {
      {{"strings", "save", "--drop", "1"}, "Language can not be left out !"},
      {{"strings", "export", "--drop", "9"}, "Language can not be left out !"},
      {{"strings", "import"}, "File \"strings.xlsx\" is not found !"},
      {{"strings", "import", "--xlsx", std::string(KV_STRINGS_FIXTURES) + "/openpyxl_sheet1.xlsx"},
       "Sheet \"strings\" is not found !"},
  };
  for (const Case& c : cases) {
    run = Run(c.args);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.message);
  }
  // None of the refused commands may leave strings.mod behind.
  EXPECT_FALSE(kvtest::fs::exists(rom() / "strings.mod"));

  // A file that ends before its tables say: nothing is saved.
  Bytes cut = kv::SampleStringsFile();
  // One byte short is enough for the tables to point past the end of the file.
  cut.resize(cut.size() - 1);
  kvtest::WriteFile(rom() / "strings.bin", cut);
  run = Run({"strings", "save"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "File \"strings.bin\" ERROR !");
  EXPECT_FALSE(kvtest::fs::exists(rom() / "strings.mod"));
}

}  // namespace
