/*
 * Tests GenerateRom, which builds one Rom<n>.mod per variant from files under the Rom folder for
 * the selected entries. The test checks the byte layout against the fixture's RomImage and a full
 * round trip through ListRomFiles and UnpackRomFiles. It also checks ".mod" replacements beside a
 * source, header fields from the "ROM" INI records, left-out variants, cancellation, and refusals
 * that leave older files untouched. Each test shares the sections and rom folders, the kv.ini
 * settings and a recording progress.
 */
#include "resources/rom/rom_generate.h"

#include <gtest/gtest.h>
#include <ostream>

#include "core/common/crc32.h"
#include "core/common/file_io.h"
#include "core/common/ini_file.h"
#include "resources/rom/rom_fixtures.h"
#include "resources/rom/rom_unpack.h"

namespace {

using kvtest::Bytes;
using kvtest::ReadFile;
using kvtest::RomFile;
using kvtest::RomImage;
using kvtest::Text;
using kvtest::U32At;

class RomGenerateTest : public kvtest::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    sections = dir / "Sections";
    rom = dir / "Rom";
    ini = kv::IniFile(dir / "kv.ini");
    kv::CreateFolders(sections);
  }
  // Puts a file into the Rom folder under a shown name ("res\a.bin").
  void PutSource(const std::string& name, const Bytes& data) {
    // Shown names use backslashes; they become "/" to build the path under the Rom folder.
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    kvtest::WriteFile(rom / path, data);
  }
  // Only the list of written files is kept from the result.
  std::vector<kv::fs::path> Generate(const kv::RomEntryList& list) {
    return kv::GenerateRom(rom, sections, list, ini, progress).files;
  }

  kv::fs::path sections;
  kv::fs::path rom;
  kv::IniFile ini{kvtest::fs::path()};  // set in SetUp, once `dir` exists
  kvtest::RecordingProgress progress;
};

TEST_F(RomGenerateTest, WorkedExampleComesOutByteForByte) {
  PutSource("a\\b.txt", Text("hello"));
  // Number 1001 places the entry in variant 1, so the output is Rom1.mod.
  const auto written = Generate({kv::MakeRomEntry(1001, "a/b.txt", 0, 0)});
  ASSERT_EQ(written, (std::vector<kv::fs::path>{sections / "Rom1.mod"}));
  const Bytes out = ReadFile(sections / "Rom1.mod");

  // 256 + 2048 + 128 + 1920 fill + 5 + 2043 fill makes 6400; the payload is 6144, which is 0x1800.
  ASSERT_EQ(out.size(), 6400u);
  EXPECT_EQ(U32At(out, 0), kv::Crc32Buf(out.data() + 256, out.size() - 256)) << "Crc32 over everything after the header";
  EXPECT_EQ(U32At(out, 4), 0x00010000u) << "Version without a ROM1 record";
  EXPECT_EQ(U32At(out, 12), 0x1800u) << "Length";
  EXPECT_EQ(U32At(out, 20), 0x18000u) << "Flag of Rom1.mod is Length * 16";
  EXPECT_EQ(U32At(out, 256), 1u) << "file count";
  EXPECT_EQ(U32At(out, 260), 0x66FC328Au);
  EXPECT_EQ(std::string(out.begin() + 2304, out.begin() + 2312), std::string("a/b.txt\0", 8));
  EXPECT_EQ(U32At(out, 2304 + 116), 0x1000u) << "OffsetFile";
  EXPECT_EQ(U32At(out, 2304 + 120), 5u) << "LengthFile";
  EXPECT_EQ(U32At(out, 2304 + 124), 0x2387AB76u);
  // 2432 is the end of the only directory entry, and 4352 is 256 + 4096, where the data starts at
  // OffsetFile 0x1000.
  EXPECT_EQ(Bytes(out.begin() + 2432, out.begin() + 4352), Bytes(1920, 0xFF)) << "fill after the directory";
  EXPECT_EQ(Bytes(out.begin() + 4352, out.begin() + 4357), Text("hello"));
  EXPECT_EQ(Bytes(out.begin() + 4357, out.end()), Bytes(2043, 0xFF));

  // Without a settings record, date and memory address are zero and the flag is the payload length
  // times 16.
  kvtest::HeaderFields fields;  // what the rules give without a settings record
  fields.date = 0;
  fields.memAdress = 0;
  fields.flag = 0x18000;
  EXPECT_EQ(out, RomImage({{"a/b.txt", Text("hello")}}, fields));
  // Progress takes one step per written entry.
  EXPECT_EQ(progress.maximum, 1);
  EXPECT_EQ(progress.values, (std::vector<int64_t>{1}));
}

// The round trip: ROM files built by the layout rules, unpacked and
// generated again, come back byte for byte.
TEST_F(RomGenerateTest, UnpackThenGenerateReproducesTheRoms) {
  kvtest::HeaderFields fields0;  // Rom.mod takes every field from the "ROM" record
  fields0.version = 0x00030001;
  fields0.flag = 0x12345678;
  fields0.magicConst = 0xCAFEF00D;
  fields0.unknownFlag = 0x11;
  // The names exercise repeats, a 116-byte name with no terminator, a stored "#", and a Latin-1
  // byte, while the data sizes exercise exact multiples and empty fill.
  const std::vector<RomFile> files0 = {
      {"strings.bin", kvtest::Pattern(3000)},
      {"res/img/logo.bin", kvtest::Pattern(2048, 7)},  // a multiple of 2048: a full 2048 of fill follows
      {"empty.dat", {}},                               // no data, a full 2048 of fill
      {"res/img/logo.bin", Text("second copy")},       // unpacked under "#res"
      {std::string(116, 'L'), Text("long name")},      // no terminator in NameFile
      {"#x", Text("read with a mark")},                // a stored name that begins with "#"
      {"x", Text("x1")},
      {"x", Text("x2")},
      {"caf\xE9", Text("latin-1 name")},
  };
  const Bytes rom0 = RomImage(files0, fields0);

  std::vector<RomFile> files1;
  // Twenty files spread over d0..d2, sized 0, 700, … 13300 bytes, with a pattern seeded per file.
  for (int i = 0; i < 20; ++i) files1.push_back({"d" + std::to_string(i % 3) + "/f" + std::to_string(i), kvtest::Pattern(size_t(i) * 700, uint8_t(i))});
  files1.push_back({"strings.bin", Text("repeats a name of Rom.bin")});
  const Bytes payload1 = kvtest::RomPayload(files1);
  kvtest::HeaderFields fields1;
  fields1.flag = uint32_t(payload1.size()) * 16;  // the rule for Rom1.mod
  const Bytes rom1 = RomImage(files1, fields1);

  kvtest::WriteFile(sections / "Rom.bin", rom0);
  kvtest::WriteFile(sections / "Rom1.bin", rom1);
  const kv::RomSet set = kv::ListRomFiles(sections);
  kv::NoProgress none;
  // Every entry of both files is unpacked; the name Rom1.bin repeats from Rom.bin is written as
  // "#strings.bin".
  ASSERT_EQ(kv::UnpackRomFiles(set, rom, ini, none).files, int(files0.size() + files1.size()));
  EXPECT_EQ(ReadFile(rom / "#strings.bin"), Text("repeats a name of Rom.bin"));

  // The listed entries are generated again. No entry is in variant 2, so Rom2.mod must not appear.
  Generate(set.entries);
  EXPECT_EQ(ReadFile(sections / "Rom.mod"), rom0);
  EXPECT_EQ(ReadFile(sections / "Rom1.mod"), rom1);
  EXPECT_FALSE(kv::fs::exists(sections / "Rom2.mod"));
}

TEST_F(RomGenerateTest, SixteenEntriesPutTheFirstFileAt0x1800) {
  kv::RomEntryList list;
  for (int i = 0; i < 16; ++i) {
    PutSource("f" + std::to_string(i), Text("x"));
    list.push_back(kv::MakeRomEntry(i + 1, "f" + std::to_string(i), 0, 0));
  }
  Generate(list);
  const Bytes out = ReadFile(sections / "Rom.mod");
  // The 16 × 128 directory is a multiple of 2048, so 2048 + 2048 + 2048 puts the first file at
  // 0x1800. One data byte plus 2047 fill puts the second at 0x2000.
  EXPECT_EQ(U32At(out, 2304 + 116), 0x1800u) << "2048 directory bytes are followed by a full 2048 of fill";
  EXPECT_EQ(U32At(out, 2304 + 128 + 116), 0x2000u);
}

// A ".mod" with the entry's stem in the same folder replaces its data, whatever the case of either
// name. One in another folder is ignored.
TEST_F(RomGenerateTest, ModFileBesideTheEntryTakesItsPlace) {
  PutSource("res\\x.bin", Text("original"));
  PutSource("res\\X.MOD", Text("edited"));
  PutSource("Bitmaps.bin", Text("old pictures"));
  PutSource("bitmaps.mod", Text("new pictures"));
  PutSource("y.bin", Text("y"));
  PutSource("sub\\y.mod", Text("not beside y.bin"));
  Generate({kv::MakeRomEntry(1, "res/x.bin", 0, 0), kv::MakeRomEntry(2, "Bitmaps.bin", 0, 0),
            kv::MakeRomEntry(3, "y.bin", 0, 0)});
  EXPECT_EQ(ReadFile(sections / "Rom.mod"),
            RomImage({{"res/x.bin", Text("edited")}, {"Bitmaps.bin", Text("new pictures")}, {"y.bin", Text("y")}},
                     {.version = 0x00010000, .date = 0, .memAdress = 0}))
      << "the entries keep their names";
}

TEST_F(RomGenerateTest, RomModTakesFlagFromItsRecordOthersFromLength) {
  // Record values are eight hex digits. ROM sets the flag and address of Rom.mod; ROM2 gives
  // Rom2.mod its date, but its flag is still length × 16.
  ini.writeSection("ROM", {{"Flag", "00001234"}, {"MemAdress", "C0000000"}});
  ini.writeSection("ROM2", {{"Flag", "00005678"}, {"Date", "07E00101"}});
  PutSource("a", Text("a"));
  Generate({kv::MakeRomEntry(1, "a", 0, 0), kv::MakeRomEntry(2001, "a", 0, 0)});
  const Bytes r0 = ReadFile(sections / "Rom.mod");
  const Bytes r2 = ReadFile(sections / "Rom2.mod");
  EXPECT_EQ(U32At(r0, 20), 0x1234u);
  EXPECT_EQ(U32At(r0, 16), 0xC0000000u);
  EXPECT_EQ(U32At(r2, 20), U32At(r2, 12) * 16);
  EXPECT_EQ(U32At(r2, 8), 0x07E00101u) << "other fields still come from the record";
}

TEST_F(RomGenerateTest, UnselectedEntriesAreLeftOut) {
  // An older Rom1.mod is put in place to show that a variant with nothing selected leaves it
  // alone.
  kvtest::WriteFile(sections / "Rom1.mod", Text("older file"));
  PutSource("a", Text("a"));
  PutSource("b", Text("b"));
  kv::RomEntryList list = {kv::MakeRomEntry(1, "a", 0, 0), kv::MakeRomEntry(2, "b", 0, 0),
                           kv::MakeRomEntry(1001, "a", 0, 0)};
  list[0].Selected = false;
  list[2].Selected = false;
  const auto written = Generate(list);
  EXPECT_EQ(written, (std::vector<kv::fs::path>{sections / "Rom.mod"}));
  EXPECT_EQ(ReadFile(sections / "Rom.mod"), RomImage({{"b", Text("b")}}, {.version = 0x00010000, .date = 0, .memAdress = 0}));
  EXPECT_EQ(ReadFile(sections / "Rom1.mod"), Text("older file")) << "a variant with nothing selected writes nothing";
  // The maximum counts only the selected entry.
  EXPECT_EQ(progress.maximum, 1);
}

TEST_F(RomGenerateTest, CancelledGenerationKeepsTheOlderFile) {
  kvtest::WriteFile(sections / "Rom.mod", Text("older file"));
  kv::RomEntryList list;
  for (int i = 0; i < 4; ++i) {
    PutSource("f" + std::to_string(i), kvtest::Pattern(5000));
    list.push_back(kv::MakeRomEntry(i + 1, "f" + std::to_string(i), 0, 0));
  }
  // Each source is 5000 bytes, and cancelling after two steps leaves progress at 1, 2.
  progress.cancelAfter = 2;  // after two files
  EXPECT_TRUE(kvtest::Refuses([&] { Generate(list); }, kv::ErrorKind::Cancelled, kv::kCancelledText));
  EXPECT_EQ(progress.values, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(ReadFile(sections / "Rom.mod"), Text("older file"));
  // The older file is unchanged and is the only file in sections, so no partial output is left
  // behind.
  EXPECT_EQ(std::distance(kv::fs::directory_iterator(sections), kv::fs::directory_iterator()), 1);
}

// Refusals leave no generated file, no temporary file, and an older file as it was.
struct GenerateRefusal {
  const char* label;
  const char* name;  // shown name of the second entry
  const char* detail;
  // Named by its row, not dumped byte by byte, in test names and failures.
  friend void PrintTo(const GenerateRefusal& c, std::ostream* os) { *os << c.label; }
};

class GenerateRefusalTest : public RomGenerateTest, public ::testing::WithParamInterface<GenerateRefusal> {};

TEST_P(GenerateRefusalTest, WritesNothing) {
  kvtest::WriteFile(sections / "Rom.mod", Text("older file"));
  // A file just outside the Rom folder is what "../outside" would reach.
  kvtest::WriteFile(dir / "outside", Text("not to be read"));
  PutSource("a", Text("a"));
  // Only the second entry is bad, so the refusal comes after a valid first entry has been read.
  const auto error = kvtest::ErrorOf([&] { Generate({kv::MakeRomEntry(1, "a", 0, 0), kv::MakeRomEntry(2, GetParam().name, 0, 0)}); });
  ASSERT_TRUE(error) << "not refused";
  // The expected text may sit in either the message or the detail, so both are searched together.
  EXPECT_NE((error->message() + error->detail()).find(GetParam().detail), std::string::npos)
      << error->message() << error->detail();
  EXPECT_EQ(ReadFile(sections / "Rom.mod"), Text("older file"));
  EXPECT_EQ(std::distance(kv::fs::directory_iterator(sections), kv::fs::directory_iterator()), 1);
}

// A missing source is named in the error. A ".." name is refused with the Rom.mod error, and
// absolute and drive-letter names are refused with their own reasons.
INSTANTIATE_TEST_SUITE_P(Cases, GenerateRefusalTest,
                         ::testing::Values(GenerateRefusal{"MissingSource", "absent.bin", "absent.bin"},
                                           GenerateRefusal{"DotDot", "../outside", "File \"Rom.mod\" ERROR !"},
                                           GenerateRefusal{"Absolute", "/etc/passwd", "is absolute"},
                                           GenerateRefusal{"DriveLetter", "C:outside", "drive letter"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
