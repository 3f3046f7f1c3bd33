#pragma once

// strings.bin: the texts of the camera's on-screen menus, one list of S
// strings held once per language. All integers little-endian.
//
//   offset               size       content
//   0                    32         TStringsHeader
//   LengthHdr            L * 4      data length of each language (TArrLO, first half)
//   LengthHdr + L * 4    L * 4      block offset of each language (TArrLO, second half)
//   LengthHdr + L * 8               the language blocks, one after the other:
//                                   S string offsets (TArrLW), then the string data
//
// String data: every non-empty text in string order as UTF-16LE code units
// and a 16-bit zero, then one more 16-bit zero. An empty text takes no bytes.
// The data length of a language is the size of its string data; a language
// whose data length is 2 or less holds no text and is called empty.
//
// String offsets as written (offsets count from the start of the string data;
// the running offset before string k is the size of the non-empty strings
// before it):
//   language empty                 0xFFFFFFFF for every string
//   string 1                       0
//   string 2                       the running offset before it, empty or not
//   string k >= 3, not empty       the running offset before it
//   string k >= 3, empty           0

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/common/byte_io.h"

namespace kv {

inline constexpr uint32_t kStrConst = 0x01003456;
inline constexpr uint16_t kStringsHeaderLength = 32;
inline constexpr uint32_t kEmptyLanguageOffset = 0xFFFFFFFF;
// CountStr and CountLang are 16-bit.
inline constexpr uint32_t kMaxStringCount = 0xFFFF;
inline constexpr uint32_t kMaxLanguageCount = 0xFFFF;

inline constexpr const char* kStringsFileName = "strings.bin";
inline constexpr const char* kStringsModName = "strings.mod";

// The refusal of a strings.bin that is no string table or cannot be read whole.
inline constexpr const char* kStringsError = "File \"strings.bin\" ERROR !";
// The warning when the Rom folder holds no strings.bin.
inline constexpr const char* kStringsNotFound = "File \"strings.bin\" is not found !";
// The report of a completed save or export.
inline constexpr const char* kStringsSaved = "File successfully saved ...";
// The refusal of a table without strings or languages to write.
inline constexpr const char* kStringTableEmpty = "String table is empty !";
// The refusal of a request to leave out language 1 or a language that does not exist.
inline constexpr const char* kLanguageNotDropped = "Language can not be left out !";

// The 32-byte header.
struct TStringsHeader {
  static constexpr size_t kSize = 32;
  static constexpr size_t kZeroSize = 22;

  uint32_t StrConst = 0;    // kStrConst in a string table
  uint16_t LengthHdr = 0;   // where the language table begins
  uint16_t CountLang = 0;   // L
  uint16_t CountStr = 0;    // S
  std::array<uint8_t, kZeroSize> ZeroHdr{};  // zero; ignored on reading

  template <class IO, class Self>
  static void fields(IO& io, Self& h) {
    io.u32("StrConst", h.StrConst);
    io.u16("LengthHdr", h.LengthHdr);
    io.u16("CountLang", h.CountLang);
    io.u16("CountStr", h.CountStr);
    io.bytes("ZeroHdr", h.ZeroHdr);
  }
  static TStringsHeader read(ByteReader& r) { return ReadRecord<TStringsHeader>(r); }
  void write(ByteWriter& w) const { WriteRecord(w, *this); }
  bool isStringTable() const { return StrConst == kStrConst; }
};
static_assert(sizeof(uint32_t) + 3 * sizeof(uint16_t) + TStringsHeader::kZeroSize == TStringsHeader::kSize);

// The language table: L data lengths, then L block offsets.
using TArrLO = std::vector<uint32_t>;
// The string offset table of one language block: S entries.
using TArrLW = std::vector<uint32_t>;

}  // namespace kv
