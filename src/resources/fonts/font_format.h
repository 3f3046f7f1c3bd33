#pragma once

// fonts.bin: the camera's bitmap fonts, one file of the ROM file system.
//
//   offset            size       content
//   0                 128        TFontHeader ("fonts", the constant 0x01001234)
//   128               18         TFontStruc: page count, directory record size, directory count
//   146               D * 48     directory table: one TFontDir per font
//   146 + D * 48      P * 24     page table: one TFontPage per page
//   further on                   per page at OffsetTab: n + 1 u16 glyph positions, then
//                                Y_Table rows of X_Table bytes, four 2-bit pixels a byte
//
// The tables follow each other from offset 146 whatever the record sizes in
// the header say. All integers are little-endian. A page of codes s..e holds
// n = e - s + 1 codes; the glyph of code s + k is present when position k is
// below position k + 1, and spans the matrix columns between them.
//
// Pixel codes (2 bits, the leftmost pixel of a byte in bits 7-6) are held in
// decoded pages as one byte 16 * b1 + b0: 0, 1, 16 or 17.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/byte_io.h"

namespace kv {

// The file as it lies in the Rom folder; found there without regard to case.
inline constexpr const char* kFontsFileName = "Fonts.bin";
// What Compile writes into the Rom folder.
inline constexpr const char* kFontsModName = "fonts.mod";

// Refusal of a file that is not a font file or contradicts itself.
inline constexpr const char* kFontsError = "File \"fonts.bin\" ERROR !";
// No Fonts.bin in the Rom folder.
inline constexpr const char* kFontsNotFound = "File \"fonts.bin\" is not found !";

inline constexpr uint32_t kFontConst = 0x01001234;
inline constexpr uint16_t kFontPageConst = 2;
inline constexpr size_t kFontTablesOffset = 146;  // directory table, right after header and counts
// Positions are 16-bit: no page is wider than this many pixels.
inline constexpr uint32_t kMaxPageWidth = 0xFFFF;

struct TFontHeader {
  static constexpr size_t kSize = 128;
  static constexpr size_t kNameSize = 5;

  uint32_t FontConst = 0;
  uint16_t StartAdrDir = 0;
  uint16_t LengthHdrFP = 0;
  std::array<uint8_t, kNameSize> NameConst{};  // "fonts"
  std::array<uint8_t, 115> ZeroHeader{};

  template <class IO, class Self>
  static void fields(IO& io, Self& h) {
    io.u32("FontConst", h.FontConst);
    io.u16("StartAdrDir", h.StartAdrDir);
    io.u16("LengthHdrFP", h.LengthHdrFP);
    io.bytes("NameConst", h.NameConst);
    io.bytes("ZeroHeader", h.ZeroHeader);
  }
  static TFontHeader read(ByteReader& r) { return ReadRecord<TFontHeader>(r); }
  void write(ByteWriter& w) const { WriteRecord(w, *this); }
  bool operator==(const TFontHeader&) const = default;
};
static_assert(4 + 2 + 2 + TFontHeader::kNameSize + 115 == TFontHeader::kSize);

struct TFontStruc {
  static constexpr size_t kSize = 18;

  uint16_t FontPages = 0;
  uint16_t LenNameDir = 0;  // size of a directory record as the file states it
  uint16_t FontDirs = 0;
  std::array<uint8_t, 12> ZeroStruc{};

  template <class IO, class Self>
  static void fields(IO& io, Self& s) {
    io.u16("FontPages", s.FontPages);
    io.u16("LenNameDir", s.LenNameDir);
    io.u16("FontDirs", s.FontDirs);
    io.bytes("ZeroStruc", s.ZeroStruc);
  }
  static TFontStruc read(ByteReader& r) { return ReadRecord<TFontStruc>(r); }
  void write(ByteWriter& w) const { WriteRecord(w, *this); }
  bool operator==(const TFontStruc&) const = default;
};
static_assert(TFontHeader::kSize + TFontStruc::kSize == kFontTablesOffset);

// One font: its glyph height, its pages and its codes.
struct TFontDir {
  static constexpr size_t kSize = 48;
  static constexpr size_t kNameSize = 38;

  uint16_t HeigthFont = 0;
  uint16_t StFontPage = 0;
  uint16_t EnFontPage = 0;
  uint16_t StCodePage = 0;
  uint16_t EnCodePage = 0;
  // One byte per character, zero-filled; a name of 38 bytes has no terminator.
  std::array<uint8_t, kNameSize> FontDirName{};

  template <class IO, class Self>
  static void fields(IO& io, Self& d) {
    io.u16("HeigthFont", d.HeigthFont);
    io.u16("StFontPage", d.StFontPage);
    io.u16("EnFontPage", d.EnFontPage);
    io.u16("StCodePage", d.StCodePage);
    io.u16("EnCodePage", d.EnCodePage);
    io.bytes("FontDirName", d.FontDirName);
  }
  static TFontDir read(ByteReader& r) { return ReadRecord<TFontDir>(r); }
  void write(ByteWriter& w) const { WriteRecord(w, *this); }

  // The name bytes up to the first zero byte.
  std::string name() const { return ZeroEndedText(FontDirName); }
  // Stores the first 38 bytes of `raw`, zero-filling the rest.
  void setName(std::string_view raw) { StoreZeroFilled(FontDirName, raw); }
  // Whether page `page` lies in StFontPage..EnFontPage.
  bool holdsPage(size_t page) const { return StFontPage <= page && page <= EnFontPage; }

  bool operator==(const TFontDir&) const = default;
};
static_assert(5 * 2 + TFontDir::kNameSize == TFontDir::kSize);

// One page: a run of codes whose glyphs lie side by side in one matrix.
struct TFontPage {
  static constexpr size_t kSize = 24;

  uint16_t ConstPage = kFontPageConst;
  uint8_t ZeroByte = 0;
  uint8_t Y_Table = 0;   // matrix rows: the glyph height
  uint16_t X_Table = 0;  // bytes per matrix row
  uint16_t StCodePage = 0;
  uint16_t EnCodePage = 0;
  uint16_t ZeroWord = 0;
  uint32_t OffsetTab = 0;  // position table, then the matrix
  uint32_t ZeroDword = 0;
  uint32_t LengthTab = 0;  // bytes of position table and matrix

  template <class IO, class Self>
  static void fields(IO& io, Self& p) {
    io.u16("ConstPage", p.ConstPage);
    io.u8("ZeroByte", p.ZeroByte);
    io.u8("Y_Table", p.Y_Table);
    io.u16("X_Table", p.X_Table);
    io.u16("StCodePage", p.StCodePage);
    io.u16("EnCodePage", p.EnCodePage);
    io.u16("ZeroWord", p.ZeroWord);
    io.u32("OffsetTab", p.OffsetTab);
    io.u32("ZeroDword", p.ZeroDword);
    io.u32("LengthTab", p.LengthTab);
  }
  static TFontPage read(ByteReader& r) { return ReadRecord<TFontPage>(r); }
  void write(ByteWriter& w) const { WriteRecord(w, *this); }

  // Codes StCodePage..EnCodePage (0 when the range is reversed).
  size_t codeCount() const { return EnCodePage >= StCodePage ? size_t(EnCodePage - StCodePage) + 1 : 0; }
  bool holdsCode(uint32_t code) const { return StCodePage <= code && code <= EnCodePage; }
  size_t positionBytes() const { return 2 * (codeCount() + 1); }
  size_t matrixBytes() const { return size_t(Y_Table) * X_Table; }

  bool operator==(const TFontPage&) const = default;
};

// Everything before the page data.
struct FontTables {
  TFontHeader header;
  TFontStruc counts;
  std::vector<TFontDir> dirs;
  std::vector<TFontPage> pages;

  // "D dirs  P pages"
  std::string statusText() const;
};

// Rows of one byte per pixel: a decoded page matrix, a glyph cut out of it,
// a page being assembled, or packed rows.
struct ByteMatrix {
  uint32_t rows = 0;
  uint32_t columns = 0;
  std::vector<uint8_t> cells;  // rows * columns, the top row first

  ByteMatrix() = default;
  ByteMatrix(uint32_t r, uint32_t c) : rows(r), columns(c), cells(size_t(r) * c, 0) {}
  uint8_t* row(uint32_t y) { return cells.data() + size_t(y) * columns; }
  const uint8_t* row(uint32_t y) const { return cells.data() + size_t(y) * columns; }
  bool operator==(const ByteMatrix&) const = default;
};
using TMatrixSymbol = ByteMatrix;  // one glyph, rows padded to a multiple of 4
using TMatrixPage = ByteMatrix;    // a page's pixels or its packed rows

// A decoded page: the present glyphs in code order, and the matrix with one
// byte per pixel (0, 1, 16 or 17), 4 * X_Table columns.
struct TDataPage {
  std::vector<uint16_t> NumberSym;    // code of each present glyph
  std::vector<uint16_t> WidthSym;     // its width in pixels
  std::vector<uint16_t> PositionSym;  // its left column
  ByteMatrix MatrixByte;
};

// The header of a font file: the first 128 bytes when the file is longer
// than that and they carry the name "fonts" (case counts); otherwise an
// all-zero header, which IsFontFile refuses.
TFontHeader ParseFontHeader(std::span<const uint8_t> file);
TFontHeader ReadFontHeader(const std::filesystem::path& file);
bool IsFontFile(const TFontHeader& header);

// Reads the counts, the directory table and the page table of a file that
// passed IsFontFile, and checks all of them against the file before anything
// relies on them. Refuses with kFontsError (ErrorKind::Damaged), the detail
// naming the record and its offset: tables past the end of the file, a font
// whose page range reaches past the page table, a page whose code range is
// reversed, whose data (by OffsetTab and LengthTab, or by its code count and
// matrix size) lies past the end, whose glyphs reach past its matrix, or
// whose matrix has no rows while it holds glyphs.
FontTables ReadFontTables(std::span<const uint8_t> file);

// Decodes page `index` of checked tables. Refuses as ReadFontTables does
// when the page does not hold up against the file.
TDataPage DecodeFontPage(std::span<const uint8_t> file, const TFontPage& page, size_t index);

// The glyph `glyph` of a decoded page: its columns of every matrix row, each
// row padded with zeros to a multiple of 4 pixels.
TMatrixSymbol ExtractGlyph(const TDataPage& page, size_t glyph);

// Packs a matrix of pixel codes (0, 1, 16, 17) into rows of bytes, four
// pixels a byte, the first in bits 7-6; a width that is not a multiple of 4
// is padded with code 0. The packed row length is the page's X_Table.
TMatrixPage PackFontPage(const TMatrixPage& pixels);

// A font file read whole and checked: where it was found, its bytes, its tables.
struct LoadedFont {
  std::filesystem::path path;
  std::vector<uint8_t> bytes;
  FontTables tables;
};

// The entry of the Rom folder named "Fonts.bin" without regard to case (an
// exact match first, else the first in name order), or an empty path.
std::filesystem::path FindFontFile(const std::filesystem::path& romFolder);

// Finds, reads and checks Fonts.bin of the Rom folder. Refuses with
// kFontsNotFound (ErrorKind::NotFound) when there is none, with kFontsError
// when it is not a font file or its tables do not hold up.
LoadedFont LoadFontFile(const std::filesystem::path& romFolder);

// A font name's bytes as text: each byte the character of that code (UTF-8),
// except control bytes, which become their pictures U+2400 + byte.
std::string FontNameText(std::string_view raw);
// The reverse: the low byte of each character's code, at most `limit` of them.
std::string FontNameBytes(std::string_view text, size_t limit = TFontDir::kNameSize);

}  // namespace kv
