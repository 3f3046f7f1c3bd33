/*
 * Reads and checks the font file's tables, turns page data into one byte per pixel and packs
 * assembled pages back, finds the file in the Rom folder, and converts font names between raw
 * bytes and text. LoadFontFile chains FindFontFile, ReadWholeFile, ParseFontHeader with
 * IsFontFile, and ReadFontTables. That last step runs the per-page checks (CheckPage), the
 * directory page-range checks and the shown-data limit before any offset is trusted.
 * DecodeFontPage and PackFontPage are inverses on pixel codes: bit pairs 00, 01, 10, 11 correspond
 * to bytes 0, 1, 16, 17.
 */
#include "resources/fonts/font_format.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "core/common/ascii.h"
#include "core/common/error.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "core/common/limits.h"

namespace kv {

namespace {

namespace fs = std::filesystem;

// Compared as exactly these five bytes, with no terminator, so the case of each letter counts.
constexpr std::array<uint8_t, TFontHeader::kNameSize> kFontName = {'f', 'o', 'n', 't', 's'};

// Every table and page refusal shares kind Damaged and message kFontsError; only the detail
// differs.
Error Damaged(const std::string& detail) { return Error(ErrorKind::Damaged, kFontsError, detail); }

// Reads the k-th little-endian u16 of a position table; the caller must already know that offset +
// 2k + 1 lies in the file, which CheckPage ensures through positionBytes.
uint16_t PositionAt(std::span<const uint8_t> file, size_t offset, size_t k) {
  const uint8_t* p = file.data() + offset + 2 * k;
  return uint16_t(p[0] | p[1] << 8);
}

// Uses the number of directories actually read, not any record size from the header; e.g. 2
// directories, page 3: 146 + 96 + 72 = 314.
size_t PageRecordOffset(const FontTables& t, size_t index) {
  return kFontTablesOffset + t.dirs.size() * TFontDir::kSize + index * TFontPage::kSize;
}

std::string PageWhat(size_t index, size_t recordOffset) {
  return fmt::format("font page {} (record at {})", index, HexOffset(recordOffset));
}

// Checks one page record against the file: its data and its glyph positions.
void CheckPage(std::span<const uint8_t> file, const TFontPage& page, const std::string& what) {
  // Tested first because codeCount treats a reversed range as empty, which would otherwise let the
  // record pass.
  if (page.EnCodePage < page.StCodePage) {
    throw Damaged(fmt::format("{}: its code range {}..{} is reversed", what, Hex4(page.StCodePage),
                              Hex4(page.EnCodePage)));
  }
  // 64-bit sums, so OffsetTab + LengthTab near 2^32 cannot wrap. Whichever is larger, the stated
  // length or the length the codes and matrix need, must fit, so the reads below stay inside the
  // file; e.g. codes 0x20..0x7F need 194 position bytes, plus 1200 for 12 rows of 100.
  const uint64_t start = page.OffsetTab;
  const uint64_t stated = start + page.LengthTab;
  const uint64_t needed = start + page.positionBytes() + page.matrixBytes();
  const uint64_t end = std::max(stated, needed);
  if (end > file.size()) {
    throw Damaged(fmt::format("{}: its data {} lies past the end of the file ({})", what, HexRange(start, end),
                              HexOffset(file.size())));
  }
  // Four 2-bit pixels per byte, so a row of X_Table bytes has 4 * X_Table columns.
  const uint32_t columns = 4u * page.X_Table;
  const size_t n = page.codeCount();
  for (size_t k = 0; k < n; ++k) {
    const uint16_t left = PositionAt(file, page.OffsetTab, k);
    const uint16_t right = PositionAt(file, page.OffsetTab, k + 1);
    // An absent glyph is skipped, so its positions are never compared with the matrix width.
    if (left >= right) continue;
    if (right > columns) {
      throw Damaged(fmt::format("{}: the glyph of code {} spans columns {}..{}, past its matrix of {} columns", what,
                                Hex4(uint32_t(page.StCodePage + k)), left, right, columns));
    }
    // A page with no present glyphs may have zero rows; only a present glyph demands rows.
    if (page.Y_Table == 0) throw Damaged(fmt::format("{}: it holds glyphs but its matrix has no rows", what));
  }
}

}  // namespace

std::string FontTables::statusText() const { return fmt::format("{} dirs  {} pages", dirs.size(), pages.size()); }

TFontHeader ParseFontHeader(std::span<const uint8_t> file) {
  // A file of 128 bytes or fewer yields the all-zero header, which IsFontFile refuses.
  if (file.size() <= TFontHeader::kSize) return {};
  ByteReader r(file.first(TFontHeader::kSize), "fonts.bin", kFontsError);
  const TFontHeader h = TFontHeader::read(r);
  return h.NameConst == kFontName ? h : TFontHeader{};
}

TFontHeader ReadFontHeader(const fs::path& file) {
  InputFile in(file);
  // One byte beyond the header is requested so ParseFontHeader can tell a longer file from one of
  // exactly 128 bytes.
  std::array<uint8_t, TFontHeader::kSize + 1> head{};
  const size_t got = in.readAt(0, head);
  return ParseFontHeader(std::span<const uint8_t>(head.data(), got));
}

bool IsFontFile(const TFontHeader& header) { return header.FontConst == kFontConst; }

FontTables ReadFontTables(std::span<const uint8_t> file) {
  FontTables t;
  ByteReader r(file, "fonts.bin", kFontsError);
  // Sequential reads: header and counts end at offset 146, then the directories and pages follow
  // directly.
  t.header = TFontHeader::read(r);
  t.counts = TFontStruc::read(r);
  // Computed in 64 bits and checked before any record is read, so no directory or page read can
  // run past the file.
  const uint64_t dirsEnd = kFontTablesOffset + uint64_t(t.counts.FontDirs) * TFontDir::kSize;
  const uint64_t pagesEnd = dirsEnd + uint64_t(t.counts.FontPages) * TFontPage::kSize;
  if (pagesEnd > file.size()) {
    throw Damaged(fmt::format("{} font directories and {} font pages need the tables {}, past the end of the file ({})",
                              t.counts.FontDirs, t.counts.FontPages, HexRange(kFontTablesOffset, pagesEnd),
                              HexOffset(file.size())));
  }
  t.dirs.reserve(t.counts.FontDirs);
  for (size_t i = 0; i < t.counts.FontDirs; ++i) t.dirs.push_back(TFontDir::read(r));
  t.pages.reserve(t.counts.FontPages);
  for (size_t i = 0; i < t.counts.FontPages; ++i) t.pages.push_back(TFontPage::read(r));

  for (size_t i = 0; i < t.dirs.size(); ++i) {
    const TFontDir& d = t.dirs[i];
    // A font with a reversed page range names no pages and passes; otherwise its last page must
    // index the page table.
    if (d.StFontPage <= d.EnFontPage && d.EnFontPage >= t.pages.size()) {
      throw Damaged(fmt::format("font directory {} \"{}\" (record at {}): its pages {}..{} reach past the page table "
                                "of {} pages",
                                i + 1, FontNameText(d.name()), HexOffset(kFontTablesOffset + i * TFontDir::kSize),
                                d.StFontPage, d.EnFontPage, t.pages.size()));
    }
  }
  // Every page is checked, including ones no font names.
  for (size_t i = 0; i < t.pages.size(); ++i) CheckPage(file, t.pages[i], PageWhat(i, PageRecordOffset(t, i)));

  // Fonts may show the same pages and pages may point at the same data, so
  // that a small file could list millions of glyphs to unpack. The page data
  // the fonts show, counted each time it is shown, stays within its limit.
  std::vector<uint64_t> before(t.pages.size() + 1, 0);  // page data of the pages before each
  // Prefix sums give the data of any page range in one subtraction; sizes 10, 20, 30 give 0, 10,
  // 30, 60, so pages 1..2 cost 60 - 10 = 50.
  for (size_t i = 0; i < t.pages.size(); ++i) {
    before[i + 1] = before[i] + t.pages[i].positionBytes() + t.pages[i].matrixBytes();
  }
  uint64_t shown = 0;
  for (const TFontDir& d : t.dirs) {
    // EnFontPage + 1 is a valid index here because of the directory check above.
    if (d.StFontPage <= d.EnFontPage) shown += before[size_t(d.EnFontPage) + 1] - before[d.StFontPage];
  }
  // The limit is judged against the file's size, so larger files may show more data.
  if (limits::kFontPageDataShown.exceeded(shown, file.size())) {
    throw Damaged(LimitPhrase(limits::kFontPageDataShown, shown, "shown", file.size()));
  }
  return t;
}

TDataPage DecodeFontPage(std::span<const uint8_t> file, const TFontPage& page, size_t index) {
  // Checks again so the reads below stay inside the file whatever page record is passed in.
  CheckPage(file, page, fmt::format("font page {}", index));
  TDataPage out;
  const size_t n = page.codeCount();
  for (size_t k = 0; k < n; ++k) {
    const uint16_t left = PositionAt(file, page.OffsetTab, k);
    const uint16_t right = PositionAt(file, page.OffsetTab, k + 1);
    if (left >= right) continue;
    // Only present glyphs are listed, so an index here differs from k once an absent code precedes
    // it.
    out.NumberSym.push_back(uint16_t(page.StCodePage + k));
    out.WidthSym.push_back(uint16_t(right - left));
    out.PositionSym.push_back(left);
  }
  // The matrix has exactly matrixBytes * 4 cells, and the loop below writes each of them once.
  out.MatrixByte = ByteMatrix(page.Y_Table, 4u * page.X_Table);
  const uint8_t* src = file.data() + page.OffsetTab + page.positionBytes();
  uint8_t* dst = out.MatrixByte.cells.data();
  for (size_t i = 0, count = page.matrixBytes(); i < count; ++i) {
    const uint8_t b = src[i];
    // Each pair b1 b0 becomes 16 * b1 + b0.
    for (int shift = 6; shift >= 0; shift -= 2) {
      // e.g. byte 0xB4 = 10 11 01 00 gives 16, 17, 1, 0, leftmost pixel first.
      const uint8_t code = uint8_t((b >> shift) & 3);
      *dst++ = uint8_t((code >> 1) * 16 + (code & 1));
    }
  }
  return out;
}

TMatrixSymbol ExtractGlyph(const TDataPage& page, size_t glyph) {
  const uint32_t width = page.WidthSym.at(glyph);
  const uint32_t left = page.PositionSym.at(glyph);
  const ByteMatrix& m = page.MatrixByte;
  // The sum of two u16 values cannot overflow 32 bits; the test guards pages not built by
  // DecodeFontPage.
  if (left + width > m.columns) throw std::out_of_range("ExtractGlyph: the glyph lies outside its page");
  // Rounded up to a multiple of 4, e.g. width 5 gives 8 columns; the extra cells keep the
  // constructor's zeros.
  TMatrixSymbol out(m.rows, (width + 3) / 4 * 4);
  for (uint32_t y = 0; y < m.rows; ++y) std::memcpy(out.row(y), m.row(y) + left, width);
  return out;
}

TMatrixPage PackFontPage(const TMatrixPage& pixels) {
  // Rounded up, e.g. 10 pixels give 3 bytes; the unused low bits of the last byte stay 0.
  const uint32_t packed = (pixels.columns + 3) / 4;
  TMatrixPage out(pixels.rows, packed);
  for (uint32_t y = 0; y < pixels.rows; ++y) {
    const uint8_t* src = pixels.row(y);
    uint8_t* dst = out.row(y);
    for (uint32_t x = 0; x < pixels.columns; ++x) {
      // A value 16 * b1 + b0 contributes the two bits b1 b0.
      const uint8_t code = uint8_t((src[x] >> 4 & 1) << 1 | (src[x] & 1));
      dst[x / 4] = uint8_t(dst[x / 4] | code << (6 - 2 * (x % 4)));
    }
  }
  return out;
}

fs::path FindFontFile(const fs::path& romFolder) {
  std::vector<fs::path> found;
  std::error_code ec;
  // An error ends the scan with what was found so far; a folder that cannot be opened gives an
  // empty path.
  for (fs::directory_iterator it(romFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = PathToUtf8(it->path().filename());
    std::error_code typeEc;
    // An entry whose type cannot be read is treated as not a regular file.
    if (!EqualNoCase(name, kFontsFileName) || !it->is_regular_file(typeEc)) continue;
    // The exact spelling wins at once, whatever the directory order.
    if (name == kFontsFileName) return it->path();
    found.push_back(it->path());
  }
  if (found.empty()) return {};
  // Among case variants, the smallest path wins, independent of the order the folder lists them
  // in.
  return *std::min_element(found.begin(), found.end());
}

LoadedFont LoadFontFile(const fs::path& romFolder) {
  LoadedFont font;
  font.path = FindFontFile(romFolder);
  if (font.path.empty()) {
    throw Error(ErrorKind::NotFound, kFontsNotFound, "No Fonts.bin in " + PathToUtf8(romFolder));
  }
  font.bytes = ReadWholeFile(font.path, limits::kFontsFile);
  // The header is checked before the tables are parsed, so an unrelated file is refused as
  // Unsupported rather than Damaged.
  if (!IsFontFile(ParseFontHeader(font.bytes))) {
    throw Error(ErrorKind::Unsupported, kFontsError,
                PathToUtf8(font.path) + ": not a font file (no \"fonts\" header with the constant 0x01001234)");
  }
  try {
    font.tables = ReadFontTables(font.bytes);
  } catch (const Error& e) {
    // Keeps the kind and message, prefixing the detail with the file's path.
    throw Error(e.kind(), e.message(), PathToUtf8(font.path) + ": " + e.detail());
  }
  return font;
}

std::string FontNameText(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (unsigned char c : raw) {
    // e.g. 0x0A becomes E2 90 8A (U+240A).
    if (c < 0x20) {
      // Control bytes show as their pictures U+2400.., whose low byte is the
      // byte again; a line break never reaches a grid cell or the settings file.
      out += "\xE2\x90";
      out += char(0x80 + c);
    } else if (c < 0x80) {
      out += char(c);
    } else {
      // Bytes 0x80..0xFF become U+0080..U+00FF, e.g. 0xE9 gives C3 A9.
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string FontNameBytes(std::string_view text, size_t limit) {
  std::string out;
  // `limit` counts output bytes, one per character consumed.
  for (size_t i = 0; i < text.size() && out.size() < limit;) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The length of a UTF-8 sequence; a byte that starts none stands for itself.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    for (size_t k = 1; k < len; ++k) {
      // A truncated sequence, or one with a byte that is not a continuation byte, falls back to
      // emitting the lead byte alone.
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) len = 0;
    }
    if (len <= 1) {
      out += char(c);
      ++i;
      continue;
    }
    // 0x7F >> len masks the lead byte's payload: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
    uint32_t code = c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    // Only the low byte is kept, so C3 A9 gives 0xE9 and E2 90 8A gives 0x0A, undoing
    // FontNameText.
    out += char(uint8_t(code));
    i += len;
  }
  return out;
}

}  // namespace kv
