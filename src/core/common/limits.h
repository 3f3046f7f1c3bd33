#pragma once

// The bounds the program sets on what an input may make it do: how much it
// reads, keeps, inflates or writes. Each is one entry of the table below,
// with the name its refusal gives, its value and the reason for that value;
// readers and writers take their bounds from here and nowhere else.
//
// A refusal at a limit keeps the message of the operation (for example
// "File "fonts.bin" ERROR !") and carries one phrase as its detail:
//
//   NAME: FIGURE[ NOUN][ HOW], more than the BOUND ALLOWANCE[ (V per byte of its N bytes)][; HINT]
//
//   palette search: 1,047,807 addresses found, more than the 4,096 a search
//   may keep; give a more specific colour or --start
//
// Counts are written with thousands separators, sizes as whole MiB or GiB
// where they are such, else in bytes.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "core/common/error.h"

namespace kv {

// How a limit's figures are written.
enum class LimitUnit : uint8_t {
  Count,  // "1,047,807 addresses"
  Bytes,  // "256 MiB", "268,435,457 bytes"
};

// Whether a limit is a fixed figure or scales with the input.
enum class LimitScale : uint8_t {
  Absolute,      // `value` is the bound
  PerInputByte,  // the bound is `value` per byte of the input
};

struct Limit {
  std::string_view name;  // what the refusal calls it: "palette search"
  uint64_t value = 0;
  LimitUnit unit = LimitUnit::Count;
  LimitScale scale = LimitScale::Absolute;
  std::string_view noun;       // what a Count counts: "addresses" (Bytes: none)
  std::string_view allowance;  // ends "more than the 4,096 ...": "a search may keep"
  std::string_view hint;       // what the user can do or what happened; may be empty
  std::string_view reason;     // why the value is what it is

  // The bound for an input of `inputBytes` (saturated, never wrapping).
  constexpr uint64_t allowed(uint64_t inputBytes = 0) const {
    if (scale == LimitScale::Absolute) return value;
    const uint64_t most = std::numeric_limits<uint64_t>::max();
    return value != 0 && inputBytes > most / value ? most : inputBytes * value;
  }
  constexpr bool exceeded(uint64_t actual, uint64_t inputBytes = 0) const { return actual > allowed(inputBytes); }
  // The same limit with another value (a caller's stricter bound).
  constexpr Limit with(uint64_t other) const {
    Limit l = *this;
    l.value = other;
    return l;
  }
};

// The refusal phrase for `actual` against `limit`; `how` follows the figure
// ("found", "inflated so far"); `inputBytes` is the input's size for limits
// that scale with it.
std::string LimitPhrase(const Limit& limit, uint64_t actual, std::string_view how = {}, uint64_t inputBytes = 0);

// Error(kind, message, detail) whose detail is the phrase, after "where: "
// when `where` is given.
Error LimitError(ErrorKind kind, std::string message, std::string_view where, const Limit& limit, uint64_t actual,
                 std::string_view how = {}, uint64_t inputBytes = 0);

// "1,047,807".
std::string GroupedNumber(uint64_t n);
// "256 MiB", "1 GiB" for whole MiB or GiB, else "268,435,457 bytes".
std::string SizeText(uint64_t bytes);

namespace limits {

inline constexpr uint64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
using enum LimitUnit;
using enum LimitScale;

// ---- Files read whole -------------------------------------------------------
inline constexpr Limit kWholeFile{"file size", 2 * kGiB, Bytes, Absolute, {}, "a file is read whole up to", {},
    "the default for a file held in memory: far beyond any firmware image, within what a process can hold"};
inline constexpr Limit kSettingsFile{"settings file size", 64 * kMiB, Bytes, Absolute, {},
    "a settings file is read up to", {}, "kv.ini holds a few hundred keys; a larger file is none the program wrote"};
inline constexpr Limit kFontsFile{"fonts.bin size", 256 * kMiB, Bytes, Absolute, {}, "a fonts.bin is read up to", {},
    "far more than any camera carries"};
inline constexpr Limit kBitmapsFile{"bitmaps.bin size", 1 * kGiB, Bytes, Absolute, {},
    "a bitmaps.bin is read up to", {}, "far beyond any ROM resource"};
inline constexpr Limit kStringsFile{"strings.bin size", 64 * kMiB, Bytes, Absolute, {},
    "a string table is read from", {},
    "far above any camera's, and it keeps the table built from a file within a few hundred MiB of memory"};
inline constexpr Limit kWorkbookFile{"workbook size", 256 * kMiB, Bytes, Absolute, {}, "a workbook is read up to",
    {}, "a workbook of every text of a string table at its largest is a fraction of this"};
inline constexpr Limit kPictureFile{"picture file size", 512 * kMiB, Bytes, Absolute, {},
    "a picture file is read up to", {},
    "a picture of the most pixels at 4 bytes per pixel, with room for its headers and chunks"};
inline constexpr Limit kWrittenRecordFile{".kestrova-written size", 64 * kMiB, Bytes, Absolute, {},
    "a record of written files is read up to", {}, "a line per file the program wrote in a folder"};
inline constexpr Limit kPixelIndexFile{"pixel.txt size", 64, Bytes, Absolute, {}, "a pixel index file holds", {},
    "it holds one number from 0 to 255 and a line break"};

// ---- Firmware images --------------------------------------------------------
inline constexpr Limit kHeaderTail{"header tail", 16 * kMiB, Bytes, Absolute, {},
    "a header may carry after its table", {},
    "cameras carry a few KiB; a header that claims more is refused before anything of it is read"};

// ---- gzip payloads ----------------------------------------------------------
inline constexpr Limit kGunzipOutput{"payload size", 1 * kGiB, Bytes, Absolute, {}, "a payload may hold", {},
    "the largest section of a camera image is tens of MiB; nothing larger is written or packed"};
inline constexpr Limit kDeflateRatio{"deflate ratio", 1032, Count, PerInputByte, {}, "deflate data inflates to", {},
    "deflate cannot make more than 1032 bytes of one (258-byte matches of 2 bits), so a stated size beyond it is "
    "not believed"};
inline constexpr Limit kGzipStoredName{"gzip stored name", 4096, Bytes, Absolute, {}, "a stored name may take", {},
    "stored names are file names; a header whose name runs on is damaged"};

// ---- Pictures ---------------------------------------------------------------
inline constexpr Limit kPicturePixels{"picture size", 64'000'000, Count, Absolute, "pixels", "a picture may have",
    {}, "far beyond any camera screen, small enough that 4 bytes a pixel stay within 256 MB"};

// ---- bitmaps.bin ------------------------------------------------------------
inline constexpr Limit kBitmapGroups{"bitmap groups", 1024, Count, Absolute, "groups", "a bitmaps.bin may hold", {},
    "each group is a folder on unpack and a page in the editor even without pictures; cameras use a handful"};
inline constexpr Limit kBitmapPixels{"bitmap size", 4096 * 4096, Count, Absolute, "pixels",
    "a picture or frame may hold", {},
    "far beyond any camera screen, small enough that a lying header cannot ask for gigabytes"};
inline constexpr Limit kBitmapPixelsPerByte{"bitmap pixels", 128, Count, PerInputByte, "pixels",
    "the pictures of a file may hold", "entries share their data",
    "no run encoding stretches a byte over more than 64 pixels, so only entries that share their data (which lets "
    "a file of a megabyte list terabytes of pictures) come near it"};

// ---- Data that entries share ------------------------------------------------
inline constexpr Limit kFontPageDataShown{"font page data", 2, Bytes, PerInputByte, {},
    "the fonts of a file may show", "fonts or pages share their data",
    "fonts may show the same pages and pages may point at the same data; a file whose fonts and pages each have "
    "their own data never comes near it"};
inline constexpr Limit kRomEntryData{"ROM entry data", 2, Bytes, PerInputByte, {}, "the entries of a ROM may hold",
    "entries share their data",
    "entries may point at the same data, so that a small ROM would fill the disk; entries with data of their own "
    "never come near it"};

// ---- Workbooks (.xlsx) ------------------------------------------------------
inline constexpr Limit kWorkbookPart{"workbook part size", 256 * kMiB, Bytes, Absolute, {},
    "a workbook part may take", {}, "the sheet of the largest string table is a fraction of this"};
inline constexpr Limit kWorkbookPartRatio{"workbook part ratio", 400, Bytes, PerInputByte, {},
    "a workbook part may inflate to", "no workbook part compresses that well",
    "XML compresses well, but no real workbook part comes near this"};
inline constexpr Limit kWorkbookRatioFrom{"workbook ratio threshold", 1 * kMiB, Bytes, Absolute, {},
    "a part may inflate to without its ratio being checked", {},
    "a small part may compress far better than a sheet (a run of repeated text) and costs nothing"};
inline constexpr Limit kWorkbookCells{"workbook cells", uint64_t(1) << 22, Count, Absolute, "cells",
    "a string table is read with", {},
    "the block from A1 to the last value is walked whole; the largest string table fills far less"};

}  // namespace limits

}  // namespace kv
