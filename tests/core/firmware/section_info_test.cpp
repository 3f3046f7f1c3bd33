/*
 * Checks ReadFirmwareInfo, which reads an image file into a grid of text columns, one for each
 * present section. Each column is headed by the section name, with offsets, header fields and
 * verdicts in the rows below. Walk writes each built image to the test folder and reads it without
 * progress reporting, and Grid addresses cells the way the grid shows them. Short, long and size
 * tables, CRC and gzip verdicts, payloads past the file end and unnamed slots are covered.
 */
#include "core/firmware/section_info.h"

#include <gtest/gtest.h>

#include <map>

#include "core/common/progress.h"

#include "core/common/error.h"
#include "core/common/hex.h"
#include "support/image_builder.h"

namespace {

using kvtest::Bytes;

// The grid of an image written to the test folder, with cells addressed as
// the grid shows them: column 1 is the first section.
struct Grid {
  kv::FirmwareInfo info;
  int columns() const { return info.sections(); }
  // Both lookups use at(), so a missing column or row throws instead of reading out of range.
  const std::string& at(int column, int row) const { return info.columns.at(size_t(column - 1)).at(size_t(row)); }
};

class SectionInfoTest : public kvtest::TempDirTest {
 protected:
  Grid Walk(const Bytes& image) {
    kvtest::WriteFile(dir / "fw.bin", image);
    kv::NoProgress none;
    return {kv::ReadFirmwareInfo(dir / "fw.bin", none)};
  }
};

TEST_F(SectionInfoTest, ShortTableWithAllSlotsNamesEightColumns) {
  std::map<size_t, Bytes> sections;
  for (size_t s = 0; s < 8; ++s) sections[s] = kvtest::Section(kvtest::Pattern(100 + s));
  auto t = Walk(kvtest::Type7Image(16, sections));
  EXPECT_EQ(t.columns(), 8);
  EXPECT_EQ(t.info.statusText(), "Found 8 sections");
  EXPECT_EQ(t.info.type, kv::TFirmwareType::AddressTable);
  const char* names[] = {"Bst", "Bld", "Hal", "Pri", "X-5", "Rom", "Dsp", "X-8"};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(t.at(c + 1, 0), names[c]);
}

// Only present slots become columns, and in the long table they are named by slot number: slots 2,
// 5 and 9 are Bld, Pri and Rom here.
TEST_F(SectionInfoTest, LongTableNamesBySlot) {
  std::map<size_t, Bytes> sections;
  for (size_t s : {0, 2, 5, 9}) sections[s] = kvtest::Section("payload" + std::to_string(s));
  auto t = Walk(kvtest::Type7Image(64, sections));
  EXPECT_EQ(t.columns(), 4);
  EXPECT_EQ(t.at(1, 0), "Bst");
  EXPECT_EQ(t.at(2, 0), "Bld");
  EXPECT_EQ(t.at(3, 0), "Pri");
  EXPECT_EQ(t.at(4, 0), "Rom");
}

// Version 0x00020003 is shown as its two halves, 2.3. The date packs year << 16 | month << 8 | day
// and is shown day first. Row 6 is the payload length, 0x12C = 300, and row 3 is the section's
// first dword.
TEST_F(SectionInfoTest, CellTextsOfOneSection) {
  kvtest::HeaderFields f;
  f.version = 0x00020003;
  f.date = (2016u << 16) | (1u << 8) | 5u;
  f.memAdress = 0xC0000000;
  f.flag = 0x12;
  f.magicConst = 0xABCDEF01;
  Bytes section = kvtest::Section(kvtest::Pattern(300), f);
  Bytes img = kvtest::Type7Image(16, {{0, section}});
  auto t = Walk(img);
  EXPECT_EQ(t.at(1, 1), "0x00000064") << "after 17 table dwords and 32 tail bytes";
  EXPECT_EQ(t.at(1, 2), kv::Hex8(0x64 + uint32_t(section.size())));
  EXPECT_EQ(t.at(1, 3), kv::Hex8(kvtest::U32At(section, 0)));
  EXPECT_EQ(t.at(1, 4), "2.3");
  EXPECT_EQ(t.at(1, 5), "5.1.2016");
  EXPECT_EQ(t.at(1, 6), "0x0000012C");
  EXPECT_EQ(t.at(1, 7), "0xC0000000");
  EXPECT_EQ(t.at(1, 8), "0x00000012");
  EXPECT_EQ(t.at(1, 9), "0xABCDEF01");
  EXPECT_EQ(t.at(1, 10), "Ok !");
  EXPECT_EQ(t.at(1, 11), "no");
}

TEST_F(SectionInfoTest, CrcAndCompressionVerdicts) {
  Bytes good = kvtest::Section(kvtest::Pattern(500));
  Bytes changed = good;
  changed[300] ^= 1;
  Bytes gzip = kvtest::Section(Bytes{0x1F, 0x8B, 0x08, 0, 0});
  Bytes notGzip = kvtest::Section(Bytes{0x1F, 0x8B, 0x09, 0, 0});
  // A payload of two bytes cannot hold the signature that the byte after it completes.
  Bytes tooShort = kvtest::Section(Bytes{0x1F, 0x8B, 0x08});
  // Offset 12 of the section holds the payload length; cutting it to 2 leaves the 0x08 byte
  // outside the payload.
  kvtest::PutU32(tooShort, 12, 2);
  auto t = Walk(kvtest::Type7Image(16, {{0, good}, {1, changed}, {2, gzip}, {3, notGzip}, {4, tooShort}}));
  EXPECT_EQ(t.at(1, 10), "Ok !");
  EXPECT_EQ(t.at(2, 10), "Wrong !");
  EXPECT_EQ(t.at(3, 11), "gzip");
  EXPECT_EQ(t.at(4, 11), "no");
  EXPECT_EQ(t.at(5, 11), "no");
}

TEST_F(SectionInfoTest, PayloadPastTheEndCountsAsZeros) {
  // The last section claims 4096 more payload bytes than the file holds; its
  // CRC-32 is computed over the bytes present followed by zeros.
  Bytes payload = kvtest::Pattern(100);
  Bytes padded = payload;
  padded.resize(100 + 4096, 0);
  Bytes section = kvtest::Section(padded);
  section.resize(256 + 100);  // the file ends after 100 payload bytes
  // Slot 1's start and end, dwords 2 and 3 at bytes 8 and 12, point at the appended section. Its
  // end is the file size, so only the stated payload overruns.
  Bytes img = kvtest::Type7Image(16, {{0, kvtest::Section("first")}});
  const uint32_t start = uint32_t(img.size());
  img.insert(img.end(), section.begin(), section.end());
  kvtest::PutU32(img, 8, start);
  kvtest::PutU32(img, 12, uint32_t(img.size()));
  auto t = Walk(img);
  EXPECT_EQ(t.at(2, 10), "Ok !");
}

// The first column starts at 0xF4 = 244, right after the 61-dword size table, and the second
// starts right after the first section.
TEST_F(SectionInfoTest, SizeTableNamesBySlotAndUsesSizes) {
  Bytes sec1 = kvtest::Section(kvtest::Pattern(3000));
  Bytes rom2 = kvtest::Section(kvtest::Pattern(100, 7));
  Bytes img = kvtest::Type12Image({{0, sec1}, {2, rom2}});
  img.resize(std::max<size_t>(img.size(), 4096), 0);
  auto t = Walk(img);
  EXPECT_EQ(t.columns(), 2);
  EXPECT_EQ(t.at(1, 0), "Sec1");
  EXPECT_EQ(t.at(1, 1), "0x000000F4");
  EXPECT_EQ(t.at(2, 0), "Rom2") << "named by slot, as extraction names the file";
  EXPECT_EQ(t.at(2, 1), kv::Hex8(244 + uint32_t(sec1.size())));
  EXPECT_EQ(t.at(2, 4), "1.0") << "the version is shown for this layout too";
  EXPECT_EQ(t.at(2, 10), "Ok !");
}

TEST_F(SectionInfoTest, UnnamedSlotIsListedNotDropped) {
  auto t = Walk(kvtest::Type7Image(64, {{0, kvtest::Section("a")}, {1, kvtest::Section("b")}}));
  EXPECT_EQ(t.columns(), 2);
  EXPECT_EQ(t.at(2, 0), "(slot 1)");
}

}  // namespace
