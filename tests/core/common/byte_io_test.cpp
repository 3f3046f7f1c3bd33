/*
 * Tests ByteReader, ByteWriter and the field-list records built on them. Fields are read and
 * written little-endian. A read past the end is refused with the source name, the field name, the
 * offset and the byte counts, and the position does not move. ReadRecord and WriteRecord both run
 * a type's single fields() template, so one list of fields serves reading and writing. A fill
 * field is skipped when reading and written as its value.
 */
#include "core/common/byte_io.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "support/test_support.h"

namespace {

TEST(ByteReader, ReadsLittleEndianFields) {
  const uint8_t data[] = {0x01, 0x02, 0x03, 0x04,  // u32 0x04030201
                          0xCD, 0xAB,              // u16 0xABCD
                          0x7F};                   // u8
  // The name given here, "fixture", is the source name that errors report.
  kv::ByteReader r(data, "fixture");
  EXPECT_EQ(r.u32("a"), 0x04030201u);
  EXPECT_EQ(r.u16("b"), 0xABCDu);
  EXPECT_EQ(r.u8("c"), 0x7Fu);
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteReader, RefusesReadsPastTheEndNamingFieldAndOffset) {
  const uint8_t data[] = {1, 2, 3, 4, 5, 6};
  kv::ByteReader r(data, "Hdr.bin");
  r.u32("first");
  EXPECT_TRUE(kvtest::Refuses([&] { r.u32("table entry"); }, kv::ErrorKind::Damaged, "File firmware ERROR !",
                              "Hdr.bin: table entry at 0x00000004 needs 4 bytes, 2 left"));
  EXPECT_EQ(r.tell(), 4u) << "a failed read does not move the position";
  // A length of size_t(-1) must be refused rather than wrapping the end position around.
  EXPECT_THROW(r.skip(size_t(-1), "huge"), kv::Error) << "no overflow on a huge length";
  EXPECT_THROW(r.seek(7), kv::Error);
}

TEST(ByteWriter, WritesAndPatches) {
  kv::ByteWriter w;
  w.u32(0x11223344);
  w.u16(0x5566);
  w.fill(2, 0xFF);
  // patchU32 overwrites bytes already written and leaves the size unchanged.
  w.patchU32(0, 0xAABBCCDD);
  EXPECT_EQ(w.data(), (std::vector<uint8_t>{0xDD, 0xCC, 0xBB, 0xAA, 0x66, 0x55, 0xFF, 0xFF}));
}

// A record of every kind of field the field lists use.
struct Sample {
  uint8_t Kind = 0;
  uint16_t Width = 0;
  uint32_t Offset = 0;
  int32_t Height = 0;
  std::array<uint8_t, 3> Name{};

  // Self is a template parameter, so the same list can take a record to fill when reading and a
  // const record when writing.
  template <class IO, class Self>
  static void fields(IO& io, Self& s) {
    io.u8("Kind", s.Kind);
    io.u16("Width", s.Width);
    io.u32("Offset", s.Offset);
    io.i32("Height", s.Height);
    io.bytes("Name", s.Name);
    io.fill("Filler", 2, 0xEE);
  }
};

TEST(FieldList, ReadsAndWritesEveryFieldOnceInOrder) {
  const std::vector<uint8_t> bytes = {0x05,                    // Kind
                                      0x34, 0x12,              // Width 0x1234
                                      0x78, 0x56, 0x34, 0x12,  // Offset 0x12345678
                                      0xFE, 0xFF, 0xFF, 0xFF,  // Height -2
                                      'a',  'b',  0,           // Name
                                      0x00, 0x11};             // Filler, skipped on reading
  kv::ByteReader r(bytes, "sample");
  const Sample s = kv::ReadRecord<Sample>(r);
  EXPECT_EQ(s.Kind, 5);
  EXPECT_EQ(s.Width, 0x1234);
  EXPECT_EQ(s.Offset, 0x12345678u);
  EXPECT_EQ(s.Height, -2);
  EXPECT_EQ(kv::ZeroEndedText(s.Name), "ab");
  EXPECT_EQ(r.remaining(), 0u);

  kv::ByteWriter w;
  kv::WriteRecord(w, s);
  std::vector<uint8_t> expected = bytes;
  // Bytes 14 and 15 are the filler. Reading skipped them, so writing puts out 0xEE rather than the
  // input's 0x00 and 0x11.
  expected[14] = expected[15] = 0xEE;  // the filler is written as its value
  EXPECT_EQ(w.data(), expected);

  // A record cut short names the field it stops in.
  kv::ByteReader cut(std::span<const uint8_t>(bytes).first(9), "sample");
  EXPECT_TRUE(kvtest::Refuses([&] { kv::ReadRecord<Sample>(cut); }, kv::ErrorKind::Damaged, "File firmware ERROR !",
                              "sample: Height at 0x00000007 needs 4 bytes, 2 left"));
}

TEST(FieldList, NameFieldsEndAtTheFirstZeroOrFillTheField) {
  std::array<uint8_t, 4> field{};
  kv::StoreZeroFilled(field, "abcdef");
  // Four letters fill the 4-byte field, so no zero ends the text and it stops at the field's end.
  EXPECT_EQ(kv::ZeroEndedText(field), "abcd") << "a full field has no terminator";
  kv::StoreZeroFilled(field, "x");
  EXPECT_EQ(field, (std::array<uint8_t, 4>{'x', 0, 0, 0})) << "the rest is zero-filled";
  EXPECT_EQ(kv::ZeroEndedText(field), "x");
}

}  // namespace
