// Reading bitmaps.bin: the records of a hand-built file, and one refusal per
// way a file can lie about itself.
#include "resources/bitmaps/bitmaps_file.h"

#include <gtest/gtest.h>

#include "resources/bitmaps/bitmaps_fixtures.h"
#include "resources/bitmaps/bitmaps_unpack.h"

namespace {

using kvtest::Bytes;
using kvtest::PutU32;

// Copies a view into the file's bytes so it can be compared with a Bytes literal.
Bytes Of(std::span<const uint8_t> s) { return Bytes(s.begin(), s.end()); }

// at(group, picture) counts both from 1. The single frame holds one 16-bit packet, count 1 and
// pixel 0xFF88, which decodes to two white pixels, 0xFFFFFFFF, in the default colours.
TEST(BitmapsFileTest, ReadsEveryRecordOfAHandBuiltFile) {
  const kv::BitmapsFile file = kv::ReadBitmapsFile(kvtest::HandBuiltBitmaps(), "bitmaps.bin");
  EXPECT_EQ(file.header.BmpFileConst, 0x02002345u);
  EXPECT_EQ(file.header.CountGroup, 1);
  EXPECT_EQ(file.header.CountPicture, 2);
  ASSERT_EQ(file.pictures.size(), 2u);

  const kv::BitmapPicture& single = file.at(1, 1);
  EXPECT_EQ(single.kind, kv::PictureKind::Single);
  EXPECT_EQ(single.entry.OffsetPictFile, 64u);
  EXPECT_EQ(single.header.FormatPict, 0x07);
  EXPECT_EQ(Of(file.data(single)), (Bytes{0x01, 5}));

  const kv::BitmapPicture& multi = file.at(1, 2);
  EXPECT_EQ(multi.kind, kv::PictureKind::Multi);
  ASSERT_EQ(multi.frames.size(), 1u);
  EXPECT_EQ(multi.frames[0].header.DW_3_xxxMulti, 0x55u);
  EXPECT_EQ(Of(file.data(multi.frames[0])), (Bytes{0x01, 0, 0x88, 0xFF}));
  EXPECT_EQ(file.frameCount(), 1u);
  EXPECT_EQ(kv::BitmapsFoundText(file.header), "Found 1 groups  2 pictures");

  const auto decoded = kv::DecodeForSaving(file, multi, 0, kv::DefaultColours());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->picture.pixels, (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF}));
}

TEST(BitmapsFileTest, RecognisesTheThreeConstantsInFilesLongerThanTheHeader) {
  auto bytes = [](uint32_t constant, size_t size) {
    Bytes b(size, 0);
    PutU32(b, 0, constant);
    return b;
  };
  // A file must begin with one of three constants and hold more than the 32-byte header; another
  // top byte, such as 0x00, 0x04 or 0x81, or another low word is not recognised.
  for (uint32_t c : {0x01002345u, 0x02002345u, 0x03002345u}) {
    EXPECT_TRUE(kv::CheckBitmapsBytes(bytes(c, 33))) << std::hex << c;
    EXPECT_FALSE(kv::CheckBitmapsBytes(bytes(c, 32))) << "32 bytes hold only the header";
  }
  for (uint32_t c : {0x00002345u, 0x04002345u, 0x81002345u, 0x01002346u})
    EXPECT_FALSE(kv::CheckBitmapsBytes(bytes(c, 64))) << std::hex << c;
  // An unknown constant is refused as Unsupported, unlike the Damaged refusals below.
  EXPECT_TRUE(kvtest::Refuses([&] { kv::ReadBitmapsFile(bytes(0x04002345, 64), "bitmaps.bin"); },
                              kv::ErrorKind::Unsupported, kv::kBitmapsError, "begins with 0x04002345"));
}

// A picture whose flags byte names neither kind reads as Other and its data offset is not checked,
// so 0xFFFFFFF0 does not refuse the file; a multi-frame picture of 0 frames reads as an empty
// list.
TEST(BitmapsFileTest, KindsWithoutDataAndEmptyFrameListsReadNothingMore) {
  Bytes b = kvtest::HandBuiltBitmaps();
  b[kvtest::hand::kPicture1Flags] = 0x15;  // 0x11 + 0x04 is not a multi-frame kind
  PutU32(b, kvtest::hand::kPicture1Data, 0xFFFFFFF0);
  PutU32(b, kvtest::hand::kNumFrames, 0);
  const kv::BitmapsFile file = kv::ReadBitmapsFile(b, "bitmaps.bin");
  EXPECT_EQ(file.at(1, 1).kind, kv::PictureKind::Other);
  EXPECT_TRUE(file.at(1, 2).frames.empty());
}

// One field of the hand-built file overwritten with a value that cannot hold: at is its byte
// offset, u16 marks a two-byte field written low byte first, and detail is text expected in the
// refusal.
struct Lie {
  const char* label;
  size_t at;
  uint32_t value;
  const char* detail;
  bool u16 = false;
  friend void PrintTo(const Lie& c, std::ostream* os) { *os << c.label; }
};

class LyingFileTest : public ::testing::TestWithParam<Lie> {};

TEST_P(LyingFileTest, IsRefusedNamingThePictureAndOffset) {
  const Lie& c = GetParam();
  Bytes b = kvtest::HandBuiltBitmaps();
  if (c.u16) {
    b[c.at] = uint8_t(c.value);
    b[c.at + 1] = uint8_t(c.value >> 8);
  } else {
    PutU32(b, c.at, c.value);
  }
  EXPECT_TRUE(kvtest::Refuses([&] { kv::ReadBitmapsFile(b, "bitmaps.bin"); }, kv::ErrorKind::Damaged,
                              kv::kBitmapsError, c.detail));
}

// The picture width is a 16-bit field, so writing 0xFFFFFFFF there sets the height too, giving
// 65535 x 65535 = 4,294,836,225 pixels against a limit of 16,777,216 (4096 x 4096); the frame
// width is 32 bits, so its case is 4294967295 x 1.
INSTANTIATE_TEST_SUITE_P(
    Fields, LyingFileTest,
    ::testing::Values(
        // Every group is a folder on unpack and a page in the window, even
        // when it holds no picture.
        Lie{"more groups than a file may hold", kvtest::hand::kCountGroup, 1025,
            "bitmap groups: 1,025 groups, more than the 1,024 a bitmaps.bin may hold", true},
        Lie{"a table longer than the file", kvtest::hand::kCountPicture, 0xFFFF, "picture table of 65535 entries",
            true},
        Lie{"a picture offset past the end", kvtest::hand::kEntry1Offset, 146,
            "Group #1 picture 001 at 0x00000092: picture header"},
        Lie{"a picture block longer than the file", kvtest::hand::kEntry1Length, 0xFFFFFF00,
            "Group #1 picture 001 at 0x00000040: picture block"},
        Lie{"picture data past the end", kvtest::hand::kPicture1Data, 1000,
            "Group #1 picture 001 at 0x00000040: picture data"},
        Lie{"more frames than the file can hold", kvtest::hand::kNumFrames, 0x10000000,
            "Group #1 picture 002 at 0x00000052: 268435456 frames"},
        Lie{"frame data past the end", kvtest::hand::kLengthFrame, 0xFFFFFFFF,
            "Group #1 picture 002 at 0x00000052, frame 0 at 0x0000006A: frame data"},
        Lie{"a picture of 65535 x 65535 pixels", kvtest::hand::kPicture1Width, 0xFFFFFFFF,
            "bitmap size: 4,294,836,225 pixels (65535 x 65535), more than the 16,777,216 a picture or frame may hold"},
        Lie{"a frame of 4294967295 x 1 pixels", kvtest::hand::kFrameWidth, 0xFFFFFFFF,
            "frame 0 at 0x0000006A: bitmap size: 4,294,967,295 pixels (4294967295 x 1)"}));

// Entries may point at the same block; a small file whose entries all share
// one picture must not make the reader (and unpack after it) hold or write
// more than the file could encode without sharing.
TEST(BitmapsFileTest, SharedBlocksCannotListMoreThanTheFileHolds) {
  struct Case {
    const char* label;
    bool multi;
    const char* detail;
  };
  const uint16_t entries = 64;
  for (const Case& c : {Case{"a multi-frame picture of 64 frames", true, "entries share their frames"},
                        Case{"a picture of 4096 x 4096 pixels from two bytes", false,
                             "pixels in the pictures so far, more than the"}}) {
    SCOPED_TRACE(c.label);
    kvtest::LeBytes f;
    // The header is 32 bytes with the entry count at byte 10; each entry is 16 bytes, offset and
    // length then 8 bytes of 0, and every entry points at the block at 32 + 16 x 64 = 1056.
    f.u32(0x02002345).u16(32).u16(16).u16(1).u16(entries).u8(0x00).zeros(19);
    const uint32_t block = 32 + 16u * entries;
    const uint32_t frames = 64;
    // The multi-frame block is a 16-byte picture header, 8 bytes of frame count and 0, and 36
    // bytes per frame: 16 + 8 + 64 x 36 = 2328; the single picture's block is its header and two
    // data bytes.
    const uint32_t length = c.multi ? 16 + 8 + frames * 36 : 16 + 2;
    for (uint16_t i = 0; i < entries; ++i) f.u32(block).u32(length).zeros(8);
    if (c.multi) {
      f.u8(0x85).u8(8).u16(1).u16(1).u16(0).u32(0).u32(8 + frames * 36).u32(frames).u32(0);
      for (uint32_t i = 0; i < frames; ++i) f.u32(i).u32(1).u32(1).zeros(20).u32(0);
    } else {
      // Run-pair packet 0x7F, 5 fills 128 pixels; 4096 x 4096 is exactly the per-picture limit, so
      // one entry reads but 64 entries sharing it are refused.
      f.u8(0x01).u8(8).u16(4096).u16(4096).u16(0x07).u32(0).u32(2).u8(0x7F).u8(5);
    }
    EXPECT_TRUE(kvtest::Refuses([&] { kv::ReadBitmapsFile(f.b, "bitmaps.bin"); }, kv::ErrorKind::Damaged,
                                kv::kBitmapsError, c.detail));
    // One entry of the same block reads.
    kvtest::LeBytes one;
    one.raw(Bytes(f.b.begin(), f.b.begin() + 32));
    // The entry count becomes 1, written low byte first at byte 10; the one entry sits at 48,
    // right after the header, and the same block is copied behind it.
    one.b[10] = 1;
    one.b[11] = 0;
    one.u32(48).u32(length).zeros(8).raw(Bytes(f.b.begin() + block, f.b.end()));
    EXPECT_EQ(kv::ReadBitmapsFile(one.b, "bitmaps.bin").pictures.size(), 1u);
  }
}

class FindBitmapsFileTest : public kvtest::TempDirTest {};

// FindBitmapsFile gives the name as it is on disk, and LocateBitmapsFile refuses a folder that
// does not exist as NotFound.
TEST_F(FindBitmapsFileTest, IgnoresLetterCase) {
  EXPECT_FALSE(kv::FindBitmapsFile(dir));
  kvtest::WriteFile(dir / "BITMAPS.BIN", Bytes{1});
  ASSERT_TRUE(kv::FindBitmapsFile(dir));
  EXPECT_EQ(kv::FindBitmapsFile(dir)->filename(), "BITMAPS.BIN");
  EXPECT_TRUE(kvtest::Refuses([&] { kv::LocateBitmapsFile(dir / "none"); }, kv::ErrorKind::NotFound,
                              kv::kBitmapsNotFound));
}

}  // namespace
