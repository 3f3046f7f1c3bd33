/*
 * Checks how firmware images are classified and how their headers are read. DetectFirmwareType
 * sees only head bytes with one or two dwords set, PadLength is probed at block edges, and
 * ReadHeaderFW reads files written to the test folder through InputFile with a given layout type.
 * Headers whose length, table size or slot bounds contradict the file must be refused as Damaged
 * with the firmware error. OpenImage, which detects and reads in one step, refuses unknown and
 * short files.
 */
#include "core/firmware/image.h"

#include <gtest/gtest.h>

#include "core/common/error.h"
#include "support/image_builder.h"

namespace {

using kv::TFirmwareType;
using kvtest::Bytes;
using kvtest::PutU32;

// Builds a zero-filled head of `size` bytes (260 by default, 65 dwords) with dword `index` set. A
// dword that would not fit is skipped, so the dword 65 case passes a 300-byte size.
Bytes HeadWithDword(size_t index, uint32_t value, size_t size = 260) {
  Bytes b(size, 0);
  if (4 * index + 4 <= size) PutU32(b, 4 * index, value);
  return b;
}

// One detection case; operator<< lets gtest name a failing case by `what` instead of printing its
// bytes.
struct DetectCase {
  const char* what;
  Bytes head;
  TFirmwareType expected;
  friend std::ostream& operator<<(std::ostream& os, const DetectCase& c) { return os << c.what; }
};

class DetectTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectTest, RecognisesLayout) { EXPECT_EQ(kv::DetectFirmwareType(GetParam().head), GetParam().expected); }

// Puts both signals in one head: the size marker in dword 9 and the table magic in dword 0.
Bytes MarkerAndMagic() {
  Bytes b = HeadWithDword(9, kv::FW_SIZE_MARKER);
  PutU32(b, 0, kv::FW_TABLE_MAGIC);
  return b;
}

// The magic is recognised at dwords 16 and 64 but not at 65, and the marker takes precedence over
// the magic. Heads with neither signal, or too short to hold one, are Unsupported.
INSTANTIATE_TEST_SUITE_P(
    Heads, DetectTest,
    ::testing::Values(DetectCase{"magic at dword 16", HeadWithDword(16, kv::FW_TABLE_MAGIC), TFirmwareType::AddressTable},
                      DetectCase{"magic at dword 64", HeadWithDword(64, kv::FW_TABLE_MAGIC), TFirmwareType::AddressTable},
                      DetectCase{"magic at dword 65", HeadWithDword(65, kv::FW_TABLE_MAGIC, 300), TFirmwareType::Unsupported},
                      DetectCase{"marker in dword 9", HeadWithDword(9, kv::FW_SIZE_MARKER), TFirmwareType::SizeTable},
                      DetectCase{"marker wins over magic", MarkerAndMagic(), TFirmwareType::SizeTable},
                      DetectCase{"nothing", Bytes(260, 0), TFirmwareType::Unsupported},
                      DetectCase{"short file", Bytes{0xBD, 0x9F}, TFirmwareType::Unsupported},
                      DetectCase{"empty file", Bytes{}, TFirmwareType::Unsupported}));

// The padding is 2048 minus the length modulo 2048, so an exact multiple still gets a whole block.
// For example, 2049 leaves 1 byte in its block and needs 2047, while 0 and 4096 need 2048.
TEST(PadLength, AlwaysFillsToTheNextBlock) {
  EXPECT_EQ(kv::PadLength(2048), 2048u);
  EXPECT_EQ(kv::PadLength(2049), 2047u);
  EXPECT_EQ(kv::PadLength(1), 2047u);
  EXPECT_EQ(kv::PadLength(0), 2048u);
  EXPECT_EQ(kv::PadLength(4096), 2048u);
}

class ReadHeaderTest : public kvtest::TempDirTest {
 protected:
  kv::THeaderFW Read(const Bytes& image, TFirmwareType type = TFirmwareType::AddressTable) {
    kvtest::WriteFile(dir / "fw.bin", image);
    kv::InputFile in(dir / "fw.bin");
    return kv::ReadHeaderFW(in, type);
  }
  ::testing::AssertionResult Refused(const Bytes& image, const char* detail) {
    return kvtest::Refuses([&] { Read(image); }, kv::ErrorKind::Damaged, kv::kFirmwareError, detail);
  }
};

// The 16-dword table is followed by the magic, which makes 17 dwords. Header length 72 is the 68
// table bytes plus the 4 tail bytes, and those tail bytes come back in BytesSec.
TEST_F(ReadHeaderTest, ShortTableKeepsMagicLastAndTail) {
  Bytes img = kvtest::Type7Image(16, {{0, kvtest::Section("boot")}}, Bytes{1, 2, 3, 4});
  auto h = Read(img);
  ASSERT_EQ(h.AdrSection.size(), 17u);
  EXPECT_EQ(h.AdrSection[0], 72u) << "dword 0 is the header length: 17 dwords + 4 tail bytes";
  EXPECT_EQ(h.AdrSection.back(), kv::FW_TABLE_MAGIC);
  EXPECT_EQ(h.BytesSec, (Bytes{1, 2, 3, 4}));
}

// The size-table layout is read as a fixed 61 dwords, with the marker at index 9 and no tail
// bytes.
TEST_F(ReadHeaderTest, SizeTableReads61Dwords) {
  Bytes img = kvtest::Type12Image({{0, kvtest::Section("x")}});
  img.resize(4096, 0);
  auto h = Read(img, TFirmwareType::SizeTable);
  EXPECT_EQ(h.AdrSection.size(), 61u);
  EXPECT_EQ(h.AdrSection[9], kv::FW_SIZE_MARKER);
  EXPECT_TRUE(h.BytesSec.empty());
}

TEST_F(ReadHeaderTest, RefusesLyingHeaders) {
  Bytes base = kvtest::Type7Image(16, {{0, kvtest::Section("boot")}});

  Bytes tooSmall = base;
  PutU32(tooSmall, 0, 40);  // header length smaller than the 17-dword table
  EXPECT_TRUE(Refused(tooSmall, "smaller than its address table"));

  // The detail quotes the file's size, which is 0x864 bytes for this image.
  Bytes pastEnd = base;
  PutU32(pastEnd, 0, 0x00100000);  // header longer than the file
  EXPECT_TRUE(Refused(pastEnd, "header length 0x00100000 (dword 0) lies past the end of the file (0x00000864)"));

  // Byte 60 is dword 15.
  Bytes odd(4096, 0);  // 15 dwords and the magic: not start/end pairs
  PutU32(odd, 0, 0x100);
  PutU32(odd, 60, kv::FW_TABLE_MAGIC);
  EXPECT_TRUE(Refused(odd, "15 dwords"));

  Bytes midLong(4096, 0);  // 40 dwords: neither short nor a 64-dword long table
  PutU32(midLong, 0, 0x200);
  PutU32(midLong, 160, kv::FW_TABLE_MAGIC);
  EXPECT_TRUE(Refused(midLong, "40 dwords"));
}

// Dword 0 is the header length; a header far longer than a table needs is
// refused before it is read (a sparse file of that size costs no disk).
TEST_F(ReadHeaderTest, HeaderLongerThanTableAndTailIsRefusedBeforeItIsRead) {
  // The table is 17 dwords, or 68 bytes. The cases sit far over the limit, one byte over it, and
  // exactly at 68 plus the allowed tail.
  const uint64_t table = 4 * 17;
  struct Case {
    uint64_t headerLength;
    bool refused;
  } cases[] = {{0xC0000000, true},
               {table + kv::limits::kHeaderTail.value + 1, true},
               {table + kv::limits::kHeaderTail.value, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headerLength);
    Bytes head = kvtest::Type7Image(16, {{0, kvtest::Section("boot")}});
    PutU32(head, 0, uint32_t(c.headerLength));
    kvtest::WriteFile(dir / "fw.bin", head);
    // The file is grown past the stated header length so that the file-size check passes and only
    // the tail limit can refuse.
    kv::fs::resize_file(dir / "fw.bin", c.headerLength + 4096);
    kv::InputFile in(dir / "fw.bin");
    if (c.refused) {
      EXPECT_TRUE(kvtest::Refuses([&] { kv::ReadHeaderFW(in, TFirmwareType::AddressTable); }, kv::ErrorKind::Damaged,
                                  kv::kFirmwareError, "more than the 16 MiB a header may carry after its table"));
    } else {
      EXPECT_EQ(kv::ReadHeaderFW(in, TFirmwareType::AddressTable).BytesSec.size(), kv::limits::kHeaderTail.value);
    }
  }
}

// Slot 0 is dwords 0 and 1 as start and end, checked against a file size of 0x1000. An end equal
// to the file size is accepted, and the all-zero slots are not listed.
TEST(ListSectionSlots, RefusesSlotsOutsideTheFile) {
  kv::THeaderFW h;
  h.AdrSection.assign(17, 0);
  h.AdrSection[16] = kv::FW_TABLE_MAGIC;
  h.AdrSection[0] = 0x100;
  h.AdrSection[1] = 0x80;  // end below start
  EXPECT_THROW(kv::ListSectionSlots(h, TFirmwareType::AddressTable, 0x1000), kv::Error);
  h.AdrSection[1] = 0x2000;  // end past the file
  EXPECT_THROW(kv::ListSectionSlots(h, TFirmwareType::AddressTable, 0x1000), kv::Error);
  h.AdrSection[1] = 0x1000;
  auto slots = kv::ListSectionSlots(h, TFirmwareType::AddressTable, 0x1000);
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0].name, "Bst");

  kv::THeaderFW s;
  s.AdrSection.assign(61, 0);
  s.AdrSection[36] = 0x800;
  s.AdrSection[38] = 0xFFFFFFFF;  // sizes run past the end
  EXPECT_THROW(kv::ListSectionSlots(s, TFirmwareType::SizeTable, 0x1000), kv::Error);
}

TEST_F(ReadHeaderTest, OpenImageRefusesUnsupportedAndShortFiles) {
  kvtest::WriteFile(dir / "junk.bin", Bytes(4096, 0x55));
  EXPECT_TRUE(kvtest::Refuses([&] { kv::OpenImage(dir / "junk.bin"); }, kv::ErrorKind::Unsupported,
                              "File format is not supported !"));
  // This head holds the magic at dword 16 and so is detected as an address table, yet at 2048
  // bytes it is refused as Damaged for being too short.
  Bytes small = HeadWithDword(16, kv::FW_TABLE_MAGIC, 2048);
  kvtest::WriteFile(dir / "small.bin", small);
  EXPECT_TRUE(kvtest::Refuses([&] { kv::OpenImage(dir / "small.bin"); }, kv::ErrorKind::Damaged,
                              "File firmware ERROR !", "2048 bytes is shorter"));
}

}  // namespace
