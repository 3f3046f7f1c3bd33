// kestrova-cli against what a file system can hold besides regular files,
// and against other runs at the same time.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ostream>

#include "cli/cli_runner.h"
#include "core/common/file_io.h"
#include "core/common/gzip.h"
#include "core/common/ini_file.h"
#include "support/image_builder.h"

namespace {

using kvtest::Bytes;

class SafetyCliTest : public kvtest::CliTest {
 protected:
  SafetyCliTest() : CliTest({"--sections"}) {}
  kvtest::fs::path Fifo(const kvtest::fs::path& p) {
    kvtest::fs::create_directories(p.parent_path());
    kvtest::Require(mkfifo(p.c_str(), 0644) == 0, "mkfifo " + p.string());
    return p;
  }
  bool IsFifo(const kvtest::fs::path& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
  }
};

struct FifoInputCase {
  const char* name;
  std::vector<std::string> args;  // "FIFO" stands for the FIFO's path, "FIFODIR" for its folder
  const char* fifo;               // where the FIFO lies, relative to the test folder
  friend std::ostream& operator<<(std::ostream& os, const FifoInputCase& c) { return os << c.name; }
};

class FifoInputTest : public SafetyCliTest, public ::testing::WithParamInterface<FifoInputCase> {};

// Reading a FIFO would wait forever for a writer; every input of every
// command is refused instead when it is not a regular file.
TEST_P(FifoInputTest, IsRefusedAtOnce) {
  const FifoInputCase& c = GetParam();
  // A sections folder whose Hdr.bin lists Pri and Rom (an image's header part).
  Bytes hdr = kvtest::Type7Image(16, {{3, kvtest::Section("p")}, {5, kvtest::Section("r")}});
  hdr.resize(4 * 17 + 32);
  kvtest::WriteFile(dir / "Sections" / "Hdr.bin", hdr);
  const auto fifo = Fifo(dir / c.fifo);
  std::vector<std::string> args;
  for (const std::string& a : c.args) {
    args.push_back(a == "FIFO" ? fifo.string() : a == "FIFODIR" ? fifo.parent_path().string() : a);
  }
  const kvtest::CliRun r = Run(args, 20);
  ASSERT_NE(r.status, -1) << "blocked on the FIFO";
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find(fifo.string() + "\" is a FIFO, not a regular file"), std::string::npos) << r.err;
  EXPECT_TRUE(IsFifo(fifo));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FifoInputTest,
    ::testing::Values(FifoInputCase{"info", {"info", "FIFO"}, "fw.bin"},
                      FifoInputCase{"extract", {"extract", "FIFO"}, "fw.bin"},
                      FifoInputCase{"decompress", {"decompress", "FIFO"}, "Dsp.bin"},
                      FifoInputCase{"compress", {"compress", "FIFO"}, "dsp_fw.bin"},
                      FifoInputCase{"crc_with_end", {"crc", "FIFO", "--end", "10"}, "any.bin"},
                      FifoInputCase{"palette", {"colors", "indices", "--palette", "FIFO"}, "std.pal"},
                      FifoInputCase{"compile_section_file", {"compile"}, "Sections/Pri.bin"},
                      FifoInputCase{"compile_header", {"--sections", "FIFODIR", "compile"}, "Other/Hdr.bin"},
                      FifoInputCase{"rom_list", {"rom", "list"}, "Sections/Rom.bin"},
                      FifoInputCase{"lightmeter", {"lightmeter", "find", "FIFO"}, "Sections/Pri.bin"},
                      FifoInputCase{"bitrate", {"bitrate", "show", "FIFO"}, "Sections/Pri.bin"},
                      FifoInputCase{"palette_search", {"palette", "search", "FIFO", "--color", "FF0000"}, "Sections/Pri.bin"}),
    [](const auto& info) { return std::string(info.param.name); });

// Run as root, an output onto a device node or FIFO would replace it with a
// regular file: refused instead, naming the target, and the node stays.
TEST_F(SafetyCliTest, OutputsNeverReplaceAFifoOrAFolder) {
  kvtest::WriteFile(dir / "fw.bin", kvtest::Type7Image(16, {{0, kvtest::Section("boot")}}));
  ASSERT_EQ(Run({"extract", (dir / "fw.bin").string()}).status, 0);
  const auto fifo = Fifo(dir / "node");
  kvtest::fs::create_directories(dir / "folder");
  for (const auto& target : {fifo, dir / "folder"}) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"colors", "default", "-o", target.string()},
                                                 std::vector<std::string>{"compile", "-o", target.string()}}) {
      const kvtest::CliRun r = Run(args, 20);
      EXPECT_EQ(r.status, 1) << args[0] << " " << r.err;
      EXPECT_NE(r.err.find("\"" + target.string() + "\" is a "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("not a regular file; it is not replaced"), std::string::npos) << r.err;
    }
  }
  EXPECT_TRUE(IsFifo(fifo));
  EXPECT_TRUE(kvtest::fs::is_directory(dir / "folder"));
  EXPECT_TRUE(kvtest::fs::is_empty(dir / "folder"));
}

// Sixteen runs at once, each recording one decompressed file in the same
// settings file: every record is kept.
TEST_F(SafetyCliTest, ConcurrentRunsKeepEverySettingsRecord) {
  const int runs = 16;
  std::string script;
  for (int i = 0; i < runs; ++i) {
    const std::string n = std::to_string(i);
    kvtest::WriteFile(dir / "plain" / ("payload" + n + ".bin"), kvtest::Pattern(2000 + size_t(i)));
    Bytes member;
    kv::InputFile in(dir / "plain" / ("payload" + n + ".bin"));
    kv::GzipFile(in, "payload" + n + ".bin", 0, 3, 6, kv::NoProgress(),
                 [&](std::span<const uint8_t> c) { member.insert(member.end(), c.begin(), c.end()); });
    const auto section = dir / ("s" + n) / "Dsp.bin";
    kvtest::WriteFile(section, kvtest::Section(member));
    script += kvtest::ShellQuote(KV_CLI_PATH) + " --ini " + kvtest::ShellQuote((dir / "kv.ini").string()) +
              " decompress " + kvtest::ShellQuote(section.string()) + " >/dev/null 2>&1 &\n";
  }
  ASSERT_EQ(std::system(("sh -c " + kvtest::ShellQuote(script + "wait")).c_str()), 0);
  const kv::IniFile ini(dir / "kv.ini");
  const kv::IniDocument doc = ini.load();
  for (int i = 0; i < runs; ++i) {
    const std::string name = "payload" + std::to_string(i) + ".bin";
    EXPECT_EQ(doc.get(name, "SectionName", ""), "Dsp.bin") << name << " lost";
  }
}

}  // namespace
