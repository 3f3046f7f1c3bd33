#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kv {

// Layout code of an image.
enum class TFirmwareType : uint8_t {
  Unsupported = 0,
  AddressTable = 7,  // table of start/end offsets closed by FW_TABLE_MAGIC
  SizeTable = 12,    // 61-dword header with section sizes, FW_SIZE_MARKER in dword 9
};

inline constexpr uint32_t FW_TABLE_MAGIC = 0x33219FBD;
inline constexpr uint32_t FW_SIZE_MARKER = 0xA0001000;

// Images shorter than this are refused by every command.
inline constexpr uint64_t kMinImageSize = 2049;

// Type 12: the header is 61 dwords; dwords 36, 38, 40, 42, 44 are slot sizes.
inline constexpr size_t kSizeHeaderDwords = 61;
inline constexpr size_t kSizeHeaderBytes = kSizeHeaderDwords * 4;
inline constexpr size_t kSizeSlotDword0 = 36;
inline constexpr size_t kSizeSlotCount = 5;
inline constexpr size_t kSizeMarkerDword = 9;

// Type 7: a short table has fewer than 18 dwords (magic included), pairs of
// start and end; a long table has 64 dwords, starts then ends.
inline constexpr size_t kShortTableLimit = 18;
inline constexpr size_t kLongTableDwords = 64;
inline constexpr size_t kLongTableSlots = 32;

// Detection looks at the first 65 dwords.
inline constexpr size_t kDetectDwords = 65;

// Type 7: the longest table, its magic included. The header bytes after the
// table are carried without being read, up to limits::kHeaderTail; a header
// (dword 0) that claims more is refused before anything of it is read.
inline constexpr uint64_t kMaxTableBytes = 4 * (kLongTableDwords + 1);

inline constexpr std::array<std::string_view, 16> SectionNamesShort = {
    "Bst", "", "Bld", "", "Hal", "", "Pri", "", "X-5", "", "Rom", "", "Dsp", "", "X-8", ""};

inline constexpr std::array<std::string_view, 32> SectionNamesLong = {
    "Bst", "", "Bld", "Hal", "Pba", "Pri", "Sec", "Bak", "Rmd", "Rom", "Dsp", "Lnx", "Swp", "Add", "Ads", "",
    "",    "", "",    "",    "",    "",    "",    "",    "",    "",    "",    "",    "",    "",    "",    ""};

inline constexpr std::array<std::string_view, 3> SectionNamesSize = {"Sec1", "Rom1", "Rom2"};

// Whether `name` is, letter case aside, one of the files a sections folder
// holds besides payloads: Hdr.bin, FW.mod, kv.ini (and its lock), or NAME.bin
// or NAME.mod for a section name of either layout.
inline bool IsSectionsFolderFile(std::string_view name) {
  auto same = [&](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
      if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
  };
  for (std::string_view fixed : {"Hdr.bin", "FW.mod", "kv.ini", "kv.ini.lock"}) {
    if (same(name, fixed)) return true;
  }
  if (name.size() < 5) return false;
  const std::string_view stem = name.substr(0, name.size() - 4);
  const std::string_view ext = name.substr(name.size() - 4);
  if (!same(ext, ".bin") && !same(ext, ".mod")) return false;
  auto listed = [&](const auto& table) {
    for (std::string_view section : table) {
      if (!section.empty() && same(stem, section)) return true;
    }
    return false;
  };
  return listed(SectionNamesShort) || listed(SectionNamesLong) || listed(SectionNamesSize);
}

// Name of entry i of a table, or "" past its end.
template <size_t N>
std::string_view NameAt(const std::array<std::string_view, N>& table, size_t i) {
  return i < N ? table[i] : std::string_view();
}

// The header of an image or of Hdr.bin.
struct THeaderFW {
  // Type 7 from an image: the address table up to and including the magic.
  // Type 7 from Hdr.bin: one zero per table dword in front of the magic.
  // Type 12: all 61 header dwords.
  std::vector<uint32_t> AdrSection;
  // Type 7 only: the header bytes after the table (from an image: after the
  // magic; from Hdr.bin: the magic and everything after it).
  std::vector<uint8_t> BytesSec;
};

}  // namespace kv
