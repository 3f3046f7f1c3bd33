#pragma once

// The ROM file system: the camera's read-only resource files packed into one
// section file (Rom.bin, Rom1.bin, Rom2.bin).
//
//   offset  size      content
//   0       256       TSectionHeader: Length = file size - 256, Crc32 over
//                     every byte after the header, fill included
//   256     2048      ROM header block: file count, kRomBlockMagic, 0xFF filler
//   2304    N * 128   directory: N TRomFileName entries
//   then              sector fill of 0xFF after the directory, then each
//                     file's data at 256 + OffsetFile followed by its own fill
//
// All integers are 32-bit little-endian. Every piece is followed by the
// 2048-byte sector fill (PadLength), so every OffsetFile is a multiple of 2048.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/common/byte_io.h"
#include "core/common/section_header.h"

namespace kv {

inline constexpr uint64_t kRomHeaderBlockOffset = TSectionHeader::kSize;
inline constexpr size_t kRomHeaderBlockSize = 2048;
inline constexpr uint64_t kRomDirectoryOffset = kRomHeaderBlockOffset + kRomHeaderBlockSize;
static_assert(kRomDirectoryOffset == 2304);

inline constexpr uint32_t kRomBlockMagic = 0x66FC328A;  // second word of the ROM header block
inline constexpr uint32_t kRomNameMagic = 0x2387AB76;   // last word of every directory entry
inline constexpr uint8_t kRomFill = 0xFF;

// Entry numbers are 1000 per variant, so a directory cannot hold more.
inline constexpr uint32_t kRomMaxEntries = 1000;

// The ROM header block: the file count and a constant, the rest 0xFF.
struct TRomHeaderBlock {
  static constexpr size_t kSize = kRomHeaderBlockSize;
  static constexpr size_t kFillerSize = kSize - 2 * sizeof(uint32_t);

  uint32_t FileCount = 0;
  uint32_t Magic = kRomBlockMagic;  // written, never checked on reading

  // Reading skips the filler; writing writes it as 0xFF.
  template <class IO, class Self>
  static void fields(IO& io, Self& b) {
    io.u32("ROM file count", b.FileCount);
    io.u32("ROM header constant", b.Magic);
    io.fill("ROM header filler", kFillerSize, kRomFill);
  }
  static TRomHeaderBlock read(ByteReader& r) { return ReadRecord<TRomHeaderBlock>(r); }
  void write(ByteWriter& w) const { WriteRecord(w, *this); }
};
static_assert(TRomHeaderBlock::kFillerSize == 2040);

// One directory entry.
struct TRomFileName {
  static constexpr size_t kNameSize = 116;
  static constexpr size_t kSize = 128;

  // One byte per character, "/" between folder levels; ends at the first zero
  // byte or fills all 116 bytes without one.
  std::array<uint8_t, kNameSize> NameFile{};
  uint32_t OffsetFile = 0;  // data start, counted from the ROM header block (file offset 256)
  uint32_t LengthFile = 0;
  uint32_t ConstFileName = kRomNameMagic;  // written, never checked on reading

  template <class IO, class Self>
  static void fields(IO& io, Self& e) {
    io.bytes("ROM entry NameFile", e.NameFile);
    io.u32("ROM entry OffsetFile", e.OffsetFile);
    io.u32("ROM entry LengthFile", e.LengthFile);
    io.u32("ROM entry ConstFileName", e.ConstFileName);
  }
  static TRomFileName read(ByteReader& r) { return ReadRecord<TRomFileName>(r); }
  void write(ByteWriter& w) const { WriteRecord(w, *this); }

  // The name bytes up to the first zero (all 116 when there is none).
  std::string name() const { return ZeroEndedText(NameFile); }
  // Stores the first 116 bytes of `raw`, zero-filling the rest.
  void setName(std::string_view raw) { StoreZeroFilled(NameFile, raw); }
};
static_assert(TRomFileName::kNameSize + 3 * sizeof(uint32_t) == TRomFileName::kSize);

// What distinguishes the three ROM files an image may carry.
struct RomVariant {
  const char* sectionFile;    // as extracted into the sections folder
  const char* generatedFile;  // written by generation beside it
  const char* metaSection;    // settings section of its header fields
};
inline constexpr int kRomVariantCount = 3;
inline constexpr std::array<RomVariant, kRomVariantCount> kRomVariants = {{
    {"Rom.bin", "Rom.mod", "ROM"},
    {"Rom1.bin", "Rom1.mod", "ROM1"},
    {"Rom2.bin", "Rom2.mod", "ROM2"},
}};

// Entry numbers of a variant: 1000 * variant + 1 .. 1000 * variant + 1000.
inline constexpr int RomFirstNum(int variant) { return int(kRomMaxEntries) * variant + 1; }
inline constexpr int RomVariantOfNum(int num) { return (num - 1) / int(kRomMaxEntries); }

// The message of every refusal about a ROM file: File "Rom1.bin" ERROR !
std::string RomErrorText(const std::string& fileName);

}  // namespace kv
