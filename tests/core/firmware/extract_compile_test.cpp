/*
 * Round-trips firmware images through extraction into a sections folder and compilation back into
 * one file. ExtractImage splits an image into Hdr.bin plus one named file per occupied slot.
 * CompileFirmware reads Hdr.bin to tell an address table of start and end offsets from a size
 * table, then rebuilds the image, preferring a .mod over a .bin for each section. The tests cover
 * byte-exact round trips, fill after sections, refusals before anything is written, cancellation
 * through the progress recorder, and files the header does not list.
 */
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

// Extract writes the image to fw.bin and extracts into a nested Sections folder that need not
// exist yet; Compile builds FW.mod from that folder and returns its bytes. Both share one progress
// recorder, so setting cancelAfter can stop either.
class ExtractCompileTest : public kvtest::TempDirTest {
 protected:
  kv::fs::path Sections() { return dir / "deep" / "Sections"; }

  kv::ExtractResult Extract(const Bytes& image, bool decompress = false) {
    kvtest::WriteFile(dir / "fw.bin", image);
    kv::IniFile ini(dir / "kv.ini");
    return kv::ExtractImage(dir / "fw.bin", Sections(), decompress, ini, progress);
  }
  Bytes Compile(bool includeUnlisted = false) {
    kv::CompileFirmware(Sections(), dir / "FW.mod", progress, {includeUnlisted});
    return ReadFile(dir / "FW.mod");
  }

  kvtest::RecordingProgress progress;
};

// Sections in slots 0 to 7 built from patterns of 17, 1017, up to 7017 bytes, so each section
// differs in size.
std::map<size_t, Bytes> EightSections() {
  std::map<size_t, Bytes> s;
  for (size_t i = 0; i < 8; ++i) s[i] = kvtest::Section(kvtest::Pattern(1000 * i + 17, uint8_t(i)));
  return s;
}

TEST_F(ExtractCompileTest, ShortTableExtractsEveryNamedFileAndCompilesBackByteForByte) {
  const Bytes image = kvtest::Type7Image(16, EightSections());
  auto r = Extract(image);
  EXPECT_EQ(r.sections, 8);
  // Hdr.bin holds the image's first bytes, up to the offset stored in dword 0.
  EXPECT_EQ(ReadFile(Sections() / "Hdr.bin"), Bytes(image.begin(), image.begin() + U32At(image, 0)));
  const char* names[] = {"Bst", "Bld", "Hal", "Pri", "X-5", "Rom", "Dsp", "X-8"};
  for (size_t i = 0; i < 8; ++i) {
    Bytes file = ReadFile(Sections() / (std::string(names[i]) + ".bin"));
    // Slot i's start and end are the dwords at byte offsets 8*i and 8*i+4, so a section file's
    // size is their difference.
    EXPECT_EQ(file.size(), U32At(image, 8 * i + 4) - U32At(image, 8 * i)) << names[i];
  }
  EXPECT_EQ(progress.maximum, 16);
  EXPECT_EQ(Compile(), image);
}

TEST_F(ExtractCompileTest, LongTableRoundTrip) {
  // A 64-dword table with sections only in slots 0, 5, 9 and 14; slot 14 is extracted as Ads.bin.
  const Bytes image = kvtest::Type7Image(64, {{0, kvtest::Section("boot")}, {5, kvtest::Section(kvtest::Pattern(4096 - 256))},
                                              {9, kvtest::Section(kvtest::Pattern(5000))}, {14, kvtest::Section("ads")}});
  EXPECT_EQ(Extract(image).sections, 4);
  EXPECT_TRUE(kv::fs::exists(Sections() / "Ads.bin"));
  EXPECT_EQ(Compile(), image);
}

TEST_F(ExtractCompileTest, SizeTableExtractsBySlotAndCompilesWithoutFill) {
  Bytes sec1 = kvtest::Section(kvtest::Pattern(2000));
  Bytes rom2 = kvtest::Section(kvtest::Pattern(300, 3));
  // A size table with sections in slots 0 and 2; slot 1 is empty and gets no file.
  Bytes image = kvtest::Type12Image({{0, sec1}, {2, rom2}});
  EXPECT_EQ(Extract(image).sections, 2);
  EXPECT_EQ(ReadFile(Sections() / "Sec1.bin"), sec1);
  EXPECT_EQ(ReadFile(Sections() / "Rom2.bin"), rom2) << "taken right after the first section's bytes";
  EXPECT_FALSE(kv::fs::exists(Sections() / "Rom1.bin"));
  EXPECT_EQ(ReadFile(Sections() / "Hdr.bin").size(), 244u);
  Bytes fw = Compile();
  EXPECT_EQ(fw, image);
  // Size slots lie 8 bytes apart from offset 144: slot 0 at 144, slot 1 at 152 holding 0, and slot
  // 2 at 160.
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
  // Slot 5's start and end are read at bytes 40 and 44. Here 4097 + 2047 = 6144, three times 2048,
  // so the section is padded with zeros to that size before slot 6 starts at byte 48.
  EXPECT_EQ(U32At(fw, 48), romEnd + 2047) << "4097 bytes are followed by 2047 fill bytes";
  EXPECT_TRUE(std::all_of(fw.begin() + romEnd, fw.begin() + romEnd + 2047, [](uint8_t b) { return b == 0; }));

  // Extracting again replaces the .bin files and leaves the .mod alone.
  Extract(kvtest::Type7Image(16, {{0, kvtest::Section("b")}, {5, kvtest::Section("rom")}}));
  // Rom.mod is kept even though this extraction wrote Rom.bin again.
  EXPECT_EQ(ReadFile(Sections() / "Rom.mod"), mod);
}

TEST_F(ExtractCompileTest, MissingFilesLeaveSlotsEmpty) {
  Extract(kvtest::Type7Image(16, {{0, kvtest::Section("b")}, {1, kvtest::Section("c")}}));
  kv::fs::remove(Sections() / "Bst.bin");
  kv::fs::rename(Sections() / "Bld.bin", Sections() / "bld.bin");  // wrong case is not found
  Bytes fw = Compile();
  // With both listed sections gone, all 16 table dwords are written as zero.
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(U32At(fw, 4 * i), 0u) << "dword " << i;
  // 68 bytes are the 17 dwords of the table, the rest completes the header, and no section bytes
  // follow.
  EXPECT_EQ(fw.size(), 68u + 32) << "only the header is left";
}

TEST_F(ExtractCompileTest, RefusesUnnamedSlotsBeforeWritingAnything) {
  Bytes image = kvtest::Type7Image(64, {{0, kvtest::Section("a")}, {1, kvtest::Section("b")}});
  // Slot 1 of a 64-dword table has no file name, so extraction refuses before even Hdr.bin is
  // written.
  EXPECT_TRUE(kvtest::Refuses([&] { Extract(image); }, kv::kFirmwareError, "slot 1 holds a section"));
  EXPECT_FALSE(kv::fs::exists(Sections() / "Hdr.bin"));

  Bytes five = kvtest::Type12Image({{0, kvtest::Section("a")}, {3, kvtest::Section("b")}});
  five.resize(4096, 0);
  EXPECT_TRUE(kvtest::Refuses([&] { Extract(five); }, kv::kFirmwareError, "slot 3"));
}

TEST_F(ExtractCompileTest, CompileRefusals) {
  // The refusals follow the folder as it is filled in: no folder, no Hdr.bin, a header without the
  // table magic, a size table with slot 3 set, then an oversized header tail.
  EXPECT_TRUE(kvtest::Refuses([&] { Compile(); }, kv::ErrorKind::NotFound, kv::kPathNotFound));

  kv::fs::create_directories(Sections());
  EXPECT_TRUE(kvtest::Refuses([&] { Compile(); }, kv::ErrorKind::FileAccess, kv::kFileError, "Hdr.bin"));

  kvtest::WriteFile(Sections() / "Hdr.bin", Bytes(100, 0));
  EXPECT_TRUE(kvtest::Refuses([&] { Compile(); }, kv::kFirmwareError, "no address table magic"));

  Bytes header12(244, 0);
  // 4 * 42 = 168 = 144 + 3 * 8, the size dword of slot 3 in the layout checked above.
  kvtest::PutU32(header12, 4 * 42, 0x1000);
  kvtest::WriteFile(Sections() / "Hdr.bin", header12);
  EXPECT_TRUE(kvtest::Refuses([&] { Compile(); }, kv::kFirmwareError, "size slot 3"));

  kv::fs::resize_file(Sections() / "Hdr.bin", 0xC0000000);  // sparse
  // The reported tail, 3,221,225,212 bytes, is the file's 3,221,225,472 bytes less 260.
  EXPECT_TRUE(kvtest::Refuses([&] { Compile(); }, kv::kFirmwareError,
                              "Hdr.bin: header tail: 3,221,225,212 bytes after the longest table, more than the 16 MiB"));
  EXPECT_FALSE(kv::fs::exists(dir / "FW.mod")) << "a refused compile writes nothing";
}

// Files another image left in the sections folder: Hdr.bin lists no section
// in their slots, so they are not built in unless asked for.
TEST_F(ExtractCompileTest, SectionFilesThatHdrBinDoesNotListAreRefusedUnlessIncluded) {
  struct Case {
    const char* what;
    Bytes other;  // extracted first: leaves files behind
    Bytes image;  // extracted second into the same folder
    int sections;  // of `image`
    std::vector<std::string> left;
  };
  const Bytes s = kvtest::Section(kvtest::Pattern(3000));
  // In each case the first image leaves files in slots the second image's Hdr.bin does not list;
  // after a short table without slots 4, 6 and 7, those are X-5, Dsp and X-8.
  const Case cases[] = {
      {"short table", kvtest::Type7Image(16, {{0, s}, {4, s}, {6, s}, {7, s}}), kvtest::Type7Image(16, {{0, s}, {1, s}, {3, s}}), 3,
       {"X-5.bin", "Dsp.bin", "X-8.bin"}},
      {"long table", kvtest::Type7Image(64, {{0, s}, {9, s}}), kvtest::Type7Image(64, {{0, s}, {5, s}}), 2, {"Rom.bin"}},
      {"size table", kvtest::Type12Image({{0, s}, {1, s}}), kvtest::Type12Image({{0, s}}), 1, {"Rom1.bin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kv::fs::remove_all(Sections());
    kv::fs::remove(dir / "FW.mod");
    Extract(c.other);
    Extract(c.image);
    std::string names;
    for (const std::string& n : c.left) names += (names.empty() ? "" : ", ") + n;
    // The refusal names the left-over files in the listed order, joined by commas.
    EXPECT_TRUE(kvtest::Refuses([&] { Compile(); }, kv::ErrorKind::Unlisted, kv::kUnlistedSections, names));
    EXPECT_FALSE(kv::fs::exists(dir / "FW.mod"));

    // Without them, Hdr.bin's image comes back exactly.
    for (const std::string& n : c.left) kv::fs::rename(Sections() / n, dir / n);
    EXPECT_EQ(Compile(), c.image);
    for (const std::string& n : c.left) kv::fs::rename(dir / n, Sections() / n);

    // With them on purpose, they are built in.
    const kv::CompileResult r = kv::CompileFirmware(Sections(), dir / "FW.mod", progress, {true});
    EXPECT_EQ(r.unlisted, c.left);
    // Included files add to the section count; for the short table, 3 listed plus 3 left over make
    // 6.
    EXPECT_EQ(r.sections, c.sections + int(c.left.size()));
  }
}

TEST_F(ExtractCompileTest, CancelledCompileLeavesTheOldImage) {
  Extract(kvtest::Type7Image(16, EightSections()));
  kvtest::WriteFile(dir / "FW.mod", std::string("previous image"));
  progress.values.clear();
  progress.cancelAfter = 3;  // after three slots
  EXPECT_TRUE(kvtest::Refuses([&] { Compile(); }, kv::ErrorKind::Cancelled, kv::kCancelledText));
  EXPECT_EQ(progress.values.size(), 3u);
  // The previous FW.mod survives and no .tmp- file remains, so a cancelled compile leaves the
  // folder as it found it.
  EXPECT_EQ(kvtest::ReadText(dir / "FW.mod"), "previous image");
  for (const auto& entry : kv::fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << "temporary file left behind";
}

// Extracting over another image's files either replaces all of them or,
// stopped half-way, none: the folder never holds a mix that would compile.
TEST_F(ExtractCompileTest, StoppedExtractLeavesTheOlderSetWhole) {
  const std::map<size_t, Bytes> older = EightSections();
  Extract(kvtest::Type7Image(16, older));
  std::map<size_t, Bytes> newer;
  for (size_t i = 0; i < 8; ++i) newer[i] = kvtest::Section(kvtest::Pattern(900 * i + 5, uint8_t(40 + i)));
  const Bytes newerImage = kvtest::Type7Image(16, newer);
  progress.values.clear();
  progress.cancelAfter = 4;  // after four of the eight sections
  EXPECT_TRUE(kvtest::Refuses([&] { Extract(newerImage); }, kv::ErrorKind::Cancelled, kv::kCancelledText));
  EXPECT_EQ(progress.values.size(), 4u);
  // -1 turns cancellation off for the reads and the compile that follow.
  progress.cancelAfter = -1;
  const char* names[] = {"Bst", "Bld", "Hal", "Pri", "X-5", "Rom", "Dsp", "X-8"};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(ReadFile(Sections() / (std::string(names[i]) + ".bin")), older.at(i)) << names[i];
  size_t files = 0;
  for (const auto& entry : kv::fs::directory_iterator(Sections())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << "temporary file left behind";
    ++files;
  }
  // Nine entries: Hdr.bin and the eight section files, with nothing extra.
  EXPECT_EQ(files, 9u);
  EXPECT_EQ(Compile(), kvtest::Type7Image(16, older));

  Extract(newerImage);
  EXPECT_EQ(Compile(), newerImage);
}

// A section file too large for the table is refused from its size, before
// anything is copied (the progress would stop a copy at once).
TEST_F(ExtractCompileTest, SectionsPast4GiBAreRefusedBeforeCopying) {
  struct Case {
    const char* what;
    Bytes image;
    const char* big;  // a sparse file of 4.1 GiB
    const char* detail;
  } cases[] = {
      {"address table", kvtest::Type7Image(16, {{0, kvtest::Section("b")}, {3, kvtest::Section("p")}}), "Pri.bin",
       "The end of Pri.bin does not fit in 32 bits"},
      {"size table", kvtest::Type12Image({{0, kvtest::Section("s")}, {1, kvtest::Section(kvtest::Pattern(3000))}}), "Rom1.bin",
       "The size of Rom1.bin does not fit in 32 bits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kv::fs::remove_all(Sections());
    Extract(c.image);
    // 0x106000000 is above 0xFFFFFFFF, so this section's end or size cannot be stored in a 32-bit
    // dword.
    kv::fs::resize_file(Sections() / c.big, 0x106000000);
    // Any progress report would cancel, so getting Damaged rather than Cancelled shows the size
    // check runs before any copying.
    progress.cancelAfter = 0;
    EXPECT_TRUE(kvtest::Refuses([&] { Compile(); }, kv::ErrorKind::Damaged, kv::kFirmwareError, c.detail));
    progress.cancelAfter = -1;
    EXPECT_FALSE(kv::fs::exists(dir / "FW.mod"));
  }
}

TEST_F(ExtractCompileTest, FailedCompileKeepsTheOldImage) {
  Extract(kvtest::Type7Image(16, {{0, kvtest::Section("b")}}));
  kvtest::WriteFile(dir / "FW.mod", std::string("previous image"));
  kv::fs::remove(Sections() / "Bst.bin");
  // Reading Bst.bin then fails, and that failure must leave the old FW.mod as it was.
  kv::fs::create_directory(Sections() / "Bst.bin");  // a folder where the file should be
  EXPECT_THROW(Compile(), kv::Error);
  EXPECT_EQ(kvtest::ReadText(dir / "FW.mod"), "previous image");
}

TEST_F(ExtractCompileTest, AddressTableHeaderOf244BytesCompilesBackByteForByte) {
  // 17 table dwords and 176 tail bytes: dword 0 is 244, the size of a size-table header.
  const Bytes image = kvtest::Type7Image(16, {{0, kvtest::Section("boot")}, {3, kvtest::Section("main")}}, Bytes(176, 0));
  // The image's dword 0 equals the length of a size-table header, yet compiling must still treat
  // it as an address table and give back the same bytes.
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
  // A 244-byte Hdr.bin is read as a size table unless the table magic at dword 16 appears without
  // the size marker at dword 9.
  for (const Case& c : cases) {
    Bytes header(244, 0);
    for (auto [index, value] : c.dwords) kvtest::PutU32(header, 4 * index, value);
    kvtest::WriteFile(Sections() / "Hdr.bin", header);
    EXPECT_EQ(kv::ReadHeaderFile(Sections()).type, c.expected) << c.what;
  }
}

TEST_F(ExtractCompileTest, ReadHeaderFileZeroesTheTableAndKnowsTheListedSlots) {
  const Bytes image = kvtest::Type7Image(16, {{0, kvtest::Section("a")}, {5, kvtest::Section("b")}}, Bytes{9, 9, 9, 9});
  Extract(image);
  auto hf = kv::ReadHeaderFile(Sections());
  EXPECT_EQ(hf.type, kv::TFirmwareType::AddressTable);
  // The returned header has all 16 table dwords zeroed.
  EXPECT_EQ(hf.header.AdrSection, std::vector<uint32_t>(16, 0));
  EXPECT_EQ(hf.header.BytesSec, (Bytes{0xBD, 0x9F, 0x21, 0x33, 9, 9, 9, 9}));
  // storedTable is indexed by dword, so entry 10 is slot 5's start, found at byte 40 of the image.
  EXPECT_EQ(hf.storedTable[10], U32At(image, 40)) << "the old offsets are kept beside the table";
  // Only the slots that held sections, 0 and 5, are reported as listed.
  for (size_t slot = 0; slot < 8; ++slot) EXPECT_EQ(hf.lists(slot), slot == 0 || slot == 5) << "slot " << slot;
}

}  // namespace
