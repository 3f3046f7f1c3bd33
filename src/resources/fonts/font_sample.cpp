/*
 * Builds a fonts.bin image in memory from a FontBuild description. The header, counts and
 * directory records are written first, then zeros are reserved for the page table, then each
 * page's position table and packed rows follow. The page table is written over those zeros at the
 * end, once every page's offset and length are known. Pages are written by walking each font's
 * page range in directory order; pages no range reaches are written afterwards without glyphs.
 * SampleFontsBin supplies two fonts whose glyphs SamplePage and SampleGlyph draw from their codes.
 */
#include "resources/fonts/font_sample.h"

#include <stdexcept>

#include "core/common/byte_io.h"
#include "resources/fonts/font_compile.h"

namespace kv {

namespace {

// A page's position table and its pixel matrix, glyphs side by side.
void EncodePage(const FontBuildPage& page, ByteWriter& positions, TMatrixPage& matrix) {
  // x is the running right edge. The table opens with 0 and gets one entry per code, so a code
  // without a glyph repeats the previous edge (width 0). Example: widths 5 and 7 for the first two
  // codes give 0, 5, 12.
  uint32_t x = 0;
  positions.u16(0);
  // A 32-bit counter, so a page ending at 0xFFFF does not wrap and loop forever.
  for (uint32_t code = page.first; code <= page.last; ++code) {
    if (auto it = page.glyphs.find(uint16_t(code)); it != page.glyphs.end()) {
      if (it->second.rows != page.rows) throw std::invalid_argument("a glyph's rows differ from its page's");
      x += it->second.columns;
      // x already includes this glyph's columns, so it is the glyph's right edge.
      PlaceGlyphPicture(matrix, it->second, x);
    }
    positions.u16(uint16_t(x));
  }
  // The loop above only visits codes inside the page, so a glyph outside it would be dropped
  // silently; it is refused here instead.
  for (const auto& [code, glyph] : page.glyphs) {
    if (code < page.first || code > page.last) throw std::invalid_argument("a glyph's code lies outside its page");
  }
}

// A glyph drawn from its code: a foreground frame with the code's low bits
// as dots inside, a background shadow right and below, and on odd codes a
// corner of code 11.
ByteMatrix SampleGlyph(uint16_t code, uint8_t rows) {
  // Width runs from 5 to 8 by code % 4. For code 0x41 with 12 rows: width 6, right 4, bottom 9, so
  // the frame covers columns 0..4 of rows 1..9, column 5 is the shadow and row 10 is the lower
  // shadow.
  const uint32_t width = 5 + code % 4;
  ByteMatrix g(rows, width);
  const uint32_t right = width - 2, bottom = rows - 3u;
  for (uint32_t y = 1; y <= bottom; ++y) {
    for (uint32_t x = 0; x <= right; ++x) {
      if (y == 1 || y == bottom || x == 0 || x == right) g.row(y)[x] = 16;
    }
    g.row(y)[width - 1] = 1;
  }
  for (uint32_t x = 1; x < width; ++x) g.row(rows - 2)[x] = 1;
  for (uint32_t bit = 0; bit < 8; ++bit) {
    // Bits go to x 1 or 3 and y 3, 5, 7 or 9, and are drawn only strictly inside the frame. With
    // 12 rows y 9 equals bottom, so bits 6 and 7 never show; with width 5, x 3 equals right and
    // odd bits drop.
    const uint32_t x = 1 + bit % 2 * 2, y = 3 + bit / 2 * 2;
    if (x < right && y < bottom && (code >> bit & 1)) g.row(y)[x] = 16;
  }
  if (code % 2) g.row(1)[0] = 17;
  return g;
}

FontBuildPage SamplePage(uint8_t rows, uint16_t first, uint16_t last, uint16_t gapEvery) {
  FontBuildPage page{rows, first, last, {}};
  for (uint32_t code = first; code <= last; ++code) {
    // Some codes have no glyph: width 0 in the position table.
    if (code == 0x7F || (gapEvery && code % gapEvery == 0)) continue;
    page.glyphs.emplace(uint16_t(code), SampleGlyph(uint16_t(code), rows));
  }
  return page;
}

}  // namespace

std::vector<uint8_t> BuildFontFile(const FontBuild& build) {
  ByteWriter w;
  TFontHeader header;
  header.FontConst = kFontConst;
  header.StartAdrDir = uint16_t(kFontTablesOffset);
  header.LengthHdrFP = uint16_t(TFontPage::kSize);
  header.NameConst = {'f', 'o', 'n', 't', 's'};
  header.write(w);
  TFontStruc counts;
  counts.FontPages = uint16_t(build.pages.size());
  counts.LenNameDir = uint16_t(TFontDir::kSize);
  counts.FontDirs = uint16_t(build.dirs.size());
  counts.write(w);
  for (const FontBuildDir& d : build.dirs) {
    TFontDir r{d.height, d.firstPage, d.lastPage, d.firstCode, d.lastCode, {}};
    r.setName(d.name);
    r.write(w);
  }
  // Page offsets are unknown until the pages are written, so the table's bytes are reserved here
  // and filled at the end.
  const size_t tableAt = w.size();
  std::vector<TFontPage> records(build.pages.size());
  w.fill(records.size() * TFontPage::kSize, 0);

  std::vector<bool> written(records.size(), false);
  auto writePage = [&](const FontBuildPage& page, size_t p) {
    ByteWriter positions;
    TMatrixPage matrix;
    EncodePage(page, positions, matrix);
    const TMatrixPage packed = PackFontPage(matrix);
    TFontPage& r = records[p];
    r.Y_Table = page.rows;
    r.StCodePage = page.first;
    r.EnCodePage = page.last;
    r.X_Table = uint16_t(packed.columns);
    // An absolute offset in the file.
    r.OffsetTab = uint32_t(w.size());
    r.LengthTab = uint32_t(positions.size() + packed.cells.size());
    w.bytes(positions.data());
    w.bytes(packed.cells);
    written[p] = true;
  };
  for (const FontBuildDir& d : build.dirs) {
    // A page in two ranges is written twice; records[p] keeps the later copy's offset. Page
    // numbers past the page list are ignored.
    for (size_t p = d.firstPage; p <= d.lastPage && p < records.size(); ++p) writePage(build.pages[p], p);
  }
  // A page no font names is written without its glyphs, as Compile does.
  for (size_t p = 0; p < records.size(); ++p) {
    if (written[p]) continue;
    // The copy keeps rows and code range, so the record still carries Y_Table and codes while
    // every position entry is 0.
    FontBuildPage empty = build.pages[p];
    empty.glyphs.clear();
    writePage(empty, p);
  }
  std::vector<uint8_t> bytes = w.take();
  ByteWriter table;
  for (const TFontPage& r : records) r.write(table);
  // Overwrites the reserved zeros with the finished records.
  std::copy(table.data().begin(), table.data().end(), bytes.begin() + std::ptrdiff_t(tableAt));
  return bytes;
}

std::vector<uint8_t> SampleFontsBin() {
  FontBuild build;
  // Fields are name, height, first and last page, first and last code: Bold uses pages 2 and 3.
  build.dirs = {{"Kestrova Sans", 12, 0, 1, 0x0020, 0x00FF}, {"Kestrova Bold", 16, 2, 3, 0x0020, 0x044F}};
  build.pages = {SamplePage(12, 0x0020, 0x007F, 0), SamplePage(12, 0x00A0, 0x00FF, 3),
                 SamplePage(16, 0x0020, 0x005F, 7), SamplePage(16, 0x0410, 0x044F, 0)};
  return BuildFontFile(build);
}

}  // namespace kv
