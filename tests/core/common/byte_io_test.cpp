#include "core/common/byte_io.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

TEST(ByteReader, ReadsLittleEndianFields) {
  const uint8_t data[] = {0x01, 0x02, 0x03, 0x04,  // u32 0x04030201
                          0xCD, 0xAB,              // u16 0xABCD
                          0x7F};                   // u8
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
  EXPECT_THROW(r.skip(size_t(-1), "huge"), kv::Error) << "no overflow on a huge length";
  EXPECT_THROW(r.seek(7), kv::Error);
}

TEST(ByteWriter, WritesAndPatches) {
  kv::ByteWriter w;
  w.u32(0x11223344);
  w.u16(0x5566);
  w.fill(2, 0xFF);
  w.patchU32(0, 0xAABBCCDD);
  EXPECT_EQ(w.data(), (std::vector<uint8_t>{0xDD, 0xCC, 0xBB, 0xAA, 0x66, 0x55, 0xFF, 0xFF}));
}

}  // namespace
