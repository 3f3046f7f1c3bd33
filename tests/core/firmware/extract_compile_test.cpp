#include <gtest/gtest.h>

#include "core/common/error.h"
#include "core/common/ini_file.h"
#include "core/firmware/compile.h"
#include "core/firmware/extract.h"
#include "support/image_builder.h"

namespace {

using kvtest::Bytes;
using kvtest::ReadFile;
using kvtest::U32At;

class RecordingProgress : public kv::Progress {
 public:
  int64_t maximum = -1;
  std::vector<int64_t> values;
  void setMaximum(int64_t m) override { maximum = m; }
  void setValue(int64_t v) override { values.push_back(v); }
};

class ExtractCompileTest : public kvtest::TempDirTest {
 protected:
  kv::fs::path Sections() { return dir / "deep" / "Sections"; }

  kv::ExtractResult Extract(const Bytes& image, bool decompress = false) {
    kvtest::WriteFile(dir / "fw.bin", image);
    kv::IniFile ini(dir / "kv.ini");
    return kv::ExtractImage(dir / "fw.bin", Sections(), decompress, ini, progress);
  }
  Bytes Compile() {
    kv::CompileFirmware(Sections(), dir / "FW.mod", progress);
    return ReadFile(dir / "FW.mod");
  }
  std::string RefusalOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const kv::Error& e) {
      return e.message() + " | " + e.detail();
    }
    return "not refused";
  }

  RecordingProgress progress;
};

std::map<size_t, Bytes> EightSections() {
  std::map<size_t, Bytes> s;
  for (size_t i = 0; i < 8; ++i) s[i] = kvtest::Section(kvtest::Pattern(1000 * i + 17, uint8_t(i)));
  return s;
}

TEST_F(ExtractCompileTest, ShortTableExtractsEveryNamedFileAndCompilesBackByteForByte) {
  const Bytes image = kvtest::Type7Image(16, EightSections());
  auto r = Extract(image);
  EXPECT_EQ(r.sections, 8);
  EXPECT_EQ(ReadFile(Sections() / "Hdr.bin"), Bytes(image.begin(), image.begin() + U32At(image, 0)));
  const char* names[] = {"Bst", "Bld", "Hal", "Pri", "X-5", "Rom", "Dsp", "X-8"};
  for (size_t i = 0; i < 8; ++i) {
    Bytes file = ReadFile(Sections() / (std::string(names[i]) + ".bin"));
    EXPECT_EQ(file.size(), U32At(image, 8 * i + 4) - U32At(image, 8 * i)) << names[i];
  }
  EXPECT_EQ(progress.maximum, 16);
  EXPECT_EQ(Compile(), image);
}

TEST_F(ExtractCompileTest, LongTableRoundTrip) {
  const Bytes image = kvtest::Type7Image(64, {{0, kvtest::Section("boot")}, {5, kvtest::Section(kvtest::Pattern(4096 - 256))},
                                              {9, kvtest::Section(kvtest::Pattern(5000))}, {14, kvtest::Section("ads")}});
  EXPECT_EQ(Extract(image).sections, 4);
  EXPECT_TRUE(kv::fs::exists(Sections() / "Ads.bin"));
  EXPECT_EQ(Compile(), image);
}

TEST_F(ExtractCompileTest, SizeTableExtractsBySlotAndCompilesWithoutFill) {
  Bytes sec1 = kvtest::Section(kvtest::Pattern(2000));
  Bytes rom2 = kvtest::Section(kvtest::Pattern(300, 3));
  Bytes image = kvtest::Type12Image({{0, sec1}, {2, rom2}});
  EXPECT_EQ(Extract(image).sections, 2);
  EXPECT_EQ(ReadFile(Sections() / "Sec1.bin"), sec1);
  EXPECT_EQ(ReadFile(Sections() / "Rom2.bin"), rom2) << "taken right after the first section's bytes";
  EXPECT_FALSE(kv::fs::exists(Sections() / "Rom1.bin"));
  EXPECT_EQ(ReadFile(Sections() / "Hdr.bin").size(), 244u);
  Bytes fw = Compile();
  EXPECT_EQ(fw, image);
  EXPECT_EQ(U32At(fw, 144), sec1.size());
  EXPECT_EQ(U32At(fw, 152), 0u);
  EXPECT_EQ(U32At(fw, 160), rom2.size());
}

TEST_F(ExtractCompileTest, ModFileWinsAndSectorFillFollowsItsSize) {
  Extract(kvtest::Type7Image(16, {{0, kvtest::Section("b")}, {5, kvtest::Section("rom")}, {6, kvtest::Section("d")}}));
  Bytes mod(4097, 0x5A);
  kvtest::WriteFile(Sections() / "Rom.mod", mod);
  Bytes fw = Compile();
  const uint32_t romStart = U32At(fw, 40), romEnd = U32At(fw, 44);
  EXPECT_EQ(Bytes(fw.begin() + romStart, fw.begin() + romEnd), mod);
  EXPECT_EQ(U32At(fw, 48), romEnd + 2047) << "4097 bytes are followed by 2047 fill bytes";
  EXPECT_TRUE(std::all_of(fw.begin() + romEnd, fw.begin() + romEnd + 2047, [](uint8_t b) { return b == 0; }));

  // Extracting again replaces the .bin files and leaves the .mod alone.
  Extract(kvtest::Type7Image(16, {{0, kvtest::Section("b")}, {5, kvtest::Section("rom")}}));
  EXPECT_EQ(ReadFile(Sections() / "Rom.mod"), mod);
}

TEST_F(ExtractCompileTest, MissingFilesLeaveSlotsEmpty) {
  Extract(kvtest::Type7Image(16, {{0, kvtest::Section("b")}, {1, kvtest::Section("c")}}));
  kv::fs::remove(Sections() / "Bst.bin");
  kv::fs::rename(Sections() / "Bld.bin", Sections() / "bld.bin");  // wrong case is not found
  Bytes fw = Compile();
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(U32At(fw, 4 * i), 0u) << "dword " << i;
  EXPECT_EQ(fw.size(), 68u + 32) << "only the header is left";
}

TEST_F(ExtractCompileTest, RefusesUnnamedSlotsBeforeWritingAnything) {
  Bytes image = kvtest::Type7Image(64, {{0, kvtest::Section("a")}, {1, kvtest::Section("b")}});
  EXPECT_NE(RefusalOf([&] { Extract(image); }).find("slot 1 holds a section"), std::string::npos);
  EXPECT_FALSE(kv::fs::exists(Sections() / "Hdr.bin"));

  Bytes five = kvtest::Type12Image({{0, kvtest::Section("a")}, {3, kvtest::Section("b")}});
  five.resize(4096, 0);
  EXPECT_NE(RefusalOf([&] { Extract(five); }).find("slot 3"), std::string::npos);
}

TEST_F(ExtractCompileTest, CompileRefusals) {
  EXPECT_EQ(RefusalOf([&] { Compile(); }).substr(0, 30), "Specified path was not found !");

  kv::fs::create_directories(Sections());
  EXPECT_NE(RefusalOf([&] { Compile(); }).find("Hdr.bin"), std::string::npos) << "missing Hdr.bin";

  kvtest::WriteFile(Sections() / "Hdr.bin", Bytes(100, 0));
  EXPECT_NE(RefusalOf([&] { Compile(); }).find("no address table magic"), std::string::npos);

  Bytes header12(244, 0);
  kvtest::PutU32(header12, 4 * 42, 0x1000);
  kvtest::WriteFile(Sections() / "Hdr.bin", header12);
  EXPECT_NE(RefusalOf([&] { Compile(); }).find("size slot 3"), std::string::npos);
  EXPECT_FALSE(kv::fs::exists(dir / "FW.mod")) << "a refused compile writes nothing";
}

TEST_F(ExtractCompileTest, FailedCompileKeepsTheOldImage) {
  Extract(kvtest::Type7Image(16, {{0, kvtest::Section("b")}}));
  kvtest::WriteFile(dir / "FW.mod", std::string("previous image"));
  kv::fs::remove(Sections() / "Bst.bin");
  kv::fs::create_directory(Sections() / "Bst.bin");  // a folder where the file should be
  EXPECT_THROW(Compile(), kv::Error);
  EXPECT_EQ(kvtest::ReadText(dir / "FW.mod"), "previous image");
}

TEST_F(ExtractCompileTest, AddressTableHeaderOf244BytesCompilesBackByteForByte) {
  // 17 table dwords and 176 tail bytes: dword 0 is 244, the size of a size-table header.
  const Bytes image = kvtest::Type7Image(16, {{0, kvtest::Section("boot")}, {3, kvtest::Section("main")}}, Bytes(176, 0));
  ASSERT_EQ(U32At(image, 0), 244u);
  Extract(image);
  EXPECT_EQ(Compile(), image);
}

TEST_F(ExtractCompileTest, HdrBinOf244BytesIsASizeTableUnlessItIsAnAddressTable) {
  struct Case {
    const char* what;
    std::vector<std::pair<size_t, uint32_t>> dwords;  // index, value
    kv::TFirmwareType expected;
  } cases[] = {
      {"zeros", {}, kv::TFirmwareType::SizeTable},
      {"size marker and table magic", {{9, kv::FW_SIZE_MARKER}, {16, kv::FW_TABLE_MAGIC}}, kv::TFirmwareType::SizeTable},
      {"table magic without the size marker", {{16, kv::FW_TABLE_MAGIC}}, kv::TFirmwareType::AddressTable},
  };
  kv::fs::create_directories(Sections());
  for (const Case& c : cases) {
    Bytes header(244, 0);
    for (auto [index, value] : c.dwords) kvtest::PutU32(header, 4 * index, value);
    kvtest::WriteFile(Sections() / "Hdr.bin", header);
    EXPECT_EQ(kv::ReadHeaderFile(Sections()).type, c.expected) << c.what;
  }
}

TEST_F(ExtractCompileTest, ReadHeaderFileZeroesTheTable) {
  Extract(kvtest::Type7Image(16, EightSections(), Bytes{9, 9, 9, 9}));
  auto hf = kv::ReadHeaderFile(Sections());
  EXPECT_EQ(hf.type, kv::TFirmwareType::AddressTable);
  EXPECT_EQ(hf.header.AdrSection, std::vector<uint32_t>(16, 0));
  EXPECT_EQ(hf.header.BytesSec, (Bytes{0xBD, 0x9F, 0x21, 0x33, 9, 9, 9, 9}));
}

}  // namespace
