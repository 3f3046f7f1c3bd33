/*
 * Builds a new font file from glyph bitmaps. CompileFonts first writes the header, the counts, the
 * font records and a placeholder page table. For each font record's pages, CompilePage then loads
 * every selected glyph BMP and turns its colours into colour table indices (GlyphIndices). It
 * places the glyphs side by side in one matrix (PlaceGlyphPicture), recodes the cells to 0/1/16/17
 * (MapGlyphColours), packs the matrix and appends it. Finally the page table is rewritten in place
 * with each page's offset, width and length, and the file is committed.
 */
#include "resources/fonts/font_compile.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <tuple>
#include <unordered_map>

#include "core/common/error.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "core/common/output_file.h"
#include "core/common/output_folder.h"
#include "core/picture/bmp_file.h"
#include "core/picture/picture_file.h"
#include "resources/fonts/font_settings.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

// Masks off the top byte, so colours are always compared as 0x00RRGGBB whatever the source puts
// there.
constexpr uint32_t kRgb = 0x00FFFFFFu;

// The one ordering shared by the sort in the constructor and the lower_bound in find: font folder,
// then font page, then code. Both must use it or find would miss entries.
auto Key(const TCodePage& e) { return std::make_tuple(e.FontDir, e.NumFontPage, e.NumCodePage); }

// The lowest table index of each colour of the table.
std::unordered_map<uint32_t, uint8_t> LowestIndices(const ColourEntries& colours) {
  std::unordered_map<uint32_t, uint8_t> lowest;
  // Walks from the last entry down, so a colour held by several entries ends up mapped to the
  // lowest index. For example, white at 3 and 7 gives 3.
  for (size_t i = colours.size(); i-- > 0;) lowest[colours[i] & kRgb] = uint8_t(i);
  return lowest;
}

Error NotInTable(const std::string& name, uint32_t x, uint32_t y, uint32_t colour) {
  return PictureError(ErrorKind::Refused, name,
                      fmt::format("pixel ({}, {}) has the colour #{:06X}, which the colour table does not hold", x, y,
                                  colour & kRgb));
}

// The header, counts and font records that Compile writes, from the settings.
struct SettingsLayout {
  TFontHeader header;
  TFontStruc counts;
  std::vector<TFontDir> dirs;
};

// Sets the fixed constant, the table offset and the name, then lets ReadFontIni fill in the header
// and counts from the settings. Refuses settings whose page count differs from the loaded tables,
// or whose font record reaches past the last page.
SettingsLayout ReadSettingsLayout(const IniFile& ini, const FontTables& loaded) {
  const IniDocument doc = ini.load();
  SettingsLayout s;
  s.header.FontConst = kFontConst;
  s.header.StartAdrDir = uint16_t(kFontTablesOffset);
  std::memcpy(s.header.NameConst.data(), "fonts", TFontHeader::kNameSize);
  ReadFontIni(doc, s.header, s.counts);
  if (s.counts.FontPages != loaded.pages.size()) {
    throw Error(ErrorKind::Refused, kFontSettingsError,
                fmt::format("[{}] {} records {} font pages, the loaded fonts.bin has {}: load fonts.bin again (UnPack, "
                            "or open the Fonts editor) to record its layout",
                            fonts_ini::kSection, fonts_ini::kCountFontPages, s.counts.FontPages, loaded.pages.size()));
  }
  for (size_t i = 0; i < s.counts.FontDirs; ++i) {
    TFontDir d;
    ReadDirsIni(doc, d, FontDirSection(i));
    // A record whose start page is after its end page names no pages, so it is not checked.
    if (d.StFontPage <= d.EnFontPage && d.EnFontPage >= s.counts.FontPages) {
      throw Error(ErrorKind::Refused, kFontSettingsError,
                  fmt::format("[{}] names the font pages {}..{}, past the {} pages of the font file", FontDirSection(i),
                              d.StFontPage, d.EnFontPage, s.counts.FontPages));
    }
    s.dirs.push_back(d);
  }
  return s;
}

// One page of the new file: its position table and packed rows.
struct CompiledPage {
  // Entry 0 is 0 and entry k+1 is the end column after code k. For example, widths 5, unselected
  // and 3 give 0, 5, 5, 8, so an unselected code has zero width.
  std::vector<uint8_t> positions;  // n + 1 little-endian u16
  TMatrixPage packed;
  size_t glyphs = 0;
};

// Glyphs of one page are laid left to right in code order, and x is the running end column. Each
// picture must have exactly Y_Table rows, and the total width may not pass kMaxPageWidth.
CompiledPage CompilePage(const TFontPage& page, size_t pageIndex, size_t dir, const fs::path& folder,
                         const GlyphSelection& selection, const ColourTable& colours) {
  const size_t n = page.codeCount();
  CompiledPage out;
  ByteWriter positions;
  positions.u16(0);
  std::vector<std::pair<ByteMatrix, uint32_t>> placed;  // glyph and its end column
  uint32_t x = 0;
  for (size_t k = 0; k < n; ++k) {
    const uint16_t code = uint16_t(page.StCodePage + k);
    if (const TCodePage* sel = selection.find(dir, uint16_t(pageIndex), code)) {
      const fs::path file = folder / PathFromUtf8(sel->name);
      const std::string name = PathToUtf8(file);
      const Picture picture = DecodeBmp(ReadWholeFile(file, limits::kPictureFile), name);
      if (picture.height != page.Y_Table) {
        throw PictureError(ErrorKind::Refused, name,
                           fmt::format("its height {} is not the {} rows of font page {}", picture.height, page.Y_Table,
                                       pageIndex));
      }
      if (x + picture.width > kMaxPageWidth) {
        throw PictureError(ErrorKind::Refused, name,
                           fmt::format("font page {} would be {} pixels wide with it, more than {}", pageIndex,
                                       uint64_t(x) + picture.width, kMaxPageWidth));
      }
      x += picture.width;
      placed.emplace_back(GlyphIndices(picture, colours.entries(), name), x);
    }
    positions.u16(uint16_t(x));
  }
  // A page with no selected glyph gets a matrix with no rows, while its positions are all zero.
  TMatrixPage matrix(placed.empty() ? 0 : page.Y_Table, x);
  for (const auto& [glyph, end] : placed) PlaceGlyphPicture(matrix, glyph, end);
  MapGlyphColours(matrix, colours.indices());
  out.positions = positions.take();
  out.packed = PackFontPage(matrix);
  out.glyphs = placed.size();
  return out;
}

}  // namespace

// Keeps only the selected glyphs, so find answers null for any glyph that is not selected.
GlyphSelection::GlyphSelection(const GlyphList& glyphs) {
  for (const GlyphEntry& g : glyphs) {
    if (g.selected) entries_.push_back({g.dir, g.page, g.code, true, g.name});
  }
  // The first entry of a glyph wins, as the list is searched from its start.
  std::stable_sort(entries_.begin(), entries_.end(), [](const TCodePage& a, const TCodePage& b) { return Key(a) < Key(b); });
}

// Compares on the Key only, so the probe's empty name does not matter. It returns the first entry
// with that key, or null.
const TCodePage* GlyphSelection::find(size_t dir, uint16_t page, uint16_t code) const {
  const TCodePage probe{dir, page, code, true, {}};
  auto it = std::lower_bound(entries_.begin(), entries_.end(), probe,
                             [](const TCodePage& a, const TCodePage& b) { return Key(a) < Key(b); });
  return it != entries_.end() && Key(*it) == Key(probe) ? &*it : nullptr;
}

bool IsGlyphSelected(const GlyphSelection& selection, size_t dir, uint16_t page, uint16_t code) {
  return selection.find(dir, page, code) != nullptr;
}

// Indexed pictures are resolved once per palette slot, not per pixel. A slot equal to the table
// entry at the same index keeps that index; otherwise it takes the lowest table index holding its
// colour. A slot past the palette is marked -2 and counts as damage only if a pixel uses it. Other
// pictures look up each pixel's colour.
ByteMatrix GlyphIndices(const Picture& picture, const ColourEntries& colours, const std::string& name) {
  // Built on the first colour that is not simply the table's own entry.
  std::unordered_map<uint32_t, uint8_t> lowest;
  auto lookup = [&](uint32_t colour) -> int {
    if (lowest.empty()) lowest = LowestIndices(colours);
    auto it = lowest.find(colour & kRgb);
    return it == lowest.end() ? -1 : it->second;
  };

  ByteMatrix out(picture.height, picture.width);
  if (picture.isIndexed()) {
    std::array<int, 256> resolved;
    for (size_t i = 0; i < resolved.size(); ++i) {
      if (i >= picture.palette.size()) {
        resolved[i] = -2;
      } else if ((picture.palette[i] & kRgb) == (colours[i] & kRgb)) {
        resolved[i] = int(i);
      } else {
        resolved[i] = lookup(picture.palette[i]);
      }
    }
    for (uint32_t y = 0; y < picture.height; ++y) {
      const auto row = picture.indexRow(y);
      uint8_t* dst = out.row(y);
      for (uint32_t x = 0; x < picture.width; ++x) {
        const int index = resolved[row[x]];
        if (index == -2) {
          throw PictureError(ErrorKind::Damaged, name,
                             fmt::format("pixel ({}, {}) has the index {}, beyond its palette of {} colours", x, y,
                                         row[x], picture.palette.size()));
        }
        if (index < 0) throw NotInTable(name, x, y, picture.palette[row[x]]);
        dst[x] = uint8_t(index);
      }
    }
    return out;
  }
  for (uint32_t y = 0; y < picture.height; ++y) {
    const auto row = picture.pixelRow(y);
    uint8_t* dst = out.row(y);
    for (uint32_t x = 0; x < picture.width; ++x) {
      const int index = lookup(row[x]);
      if (index < 0) throw NotInTable(name, x, y, row[x]);
      dst[x] = uint8_t(index);
    }
  }
  return out;
}

// Copies the glyph right-aligned so that it ends at endColumn. The width is clipped to endColumn
// so the start never goes below column 0. For example, 3 columns ending at 8 land in columns 5 to
// 7.
void PlaceGlyphPicture(TMatrixPage& page, const ByteMatrix& glyph, uint32_t endColumn) {
  const uint32_t width = std::min(glyph.columns, endColumn);
  // Grows the page when the glyph has a different row count or ends past the page. Existing rows
  // are kept and the page never narrows.
  if (page.rows != glyph.rows || page.columns < endColumn) {
    TMatrixPage grown(glyph.rows, std::max(page.columns, endColumn));
    for (uint32_t y = 0; y < std::min(page.rows, grown.rows); ++y) std::memcpy(grown.row(y), page.row(y), page.columns);
    page = std::move(grown);
  }
  for (uint32_t y = 0; y < glyph.rows; ++y) std::memcpy(page.row(y) + (endColumn - width), glyph.row(y), width);
}

// Replaces table indices with the codes the font file stores.
void MapGlyphColours(TMatrixPage& page, const ColourIndices& indices) {
  // Leaves an empty page alone, since the fallback below reads its first cell.
  if (page.cells.empty()) return;
  std::array<uint8_t, 256> code{};
  std::array<bool, 256> known{};
  const int t = indices.transparent, b = indices.background, f = indices.foreground;
  const std::set<int> distinct = {t, b, f, 17};
  bool exact = distinct.size() == 4;
  // The exact mapping is used only when transparent, background, foreground and 17 are four
  // different indices and every cell is one of them.
  if (exact) {
    known[size_t(t)] = known[size_t(b)] = known[size_t(f)] = known[17] = true;
    exact = std::all_of(page.cells.begin(), page.cells.end(), [&](uint8_t v) { return known[v]; });
  }
  if (exact) {
    code[size_t(t)] = 0;
    code[size_t(b)] = 1;
    code[size_t(f)] = 16;
    code[17] = 17;
  } else {
    // Otherwise the first cell's value becomes 0, the first different value becomes 16, and every
    // other value becomes 1. For example, cells 4, 4, 9, 2 become 0, 0, 16, 1.
    const uint8_t a = page.cells.front();
    code.fill(1);
    const auto other = std::find_if(page.cells.begin(), page.cells.end(), [a](uint8_t v) { return v != a; });
    if (other != page.cells.end()) code[*other] = 16;
    code[a] = 0;
  }
  for (uint8_t& v : page.cells) v = code[v];
}

// An empty glyph list returns at once: written stays false and no file is created.
FontCompileResult CompileFonts(const FontTables& tables, const GlyphList& glyphs, const IniFile& ini,
                               const fs::path& romFolder, const fs::path& fontsFolder, const ColourTable& colours,
                               const FontCompileOptions& options, Progress& progress) {
  FontCompileResult result;
  if (glyphs.empty()) return result;
  auto status = [&](const char* text) {
    if (options.status) options.status(text);
  };

  status(kCheckingFolders);
  if (options.checkDir) {
    progress.setMaximum(0);
    const GlyphFolderCheck check = CheckGlyphFolders(fontsFolder, tables.dirs, glyphs);
    if (!check.ok) throw Error(ErrorKind::Refused, kCheckFailed, check.detail);
  }

  status(kCreatingHeader);
  const SettingsLayout layout = ReadSettingsLayout(ini, tables);
  result.output = romFolder / kFontsModName;
  OutputFile out(result.output);
  ByteWriter head;
  layout.header.write(head);
  layout.counts.write(head);
  for (const TFontDir& d : layout.dirs) d.write(head);
  // Remembers where the page records start, so they can be rewritten once every page's offset and
  // length are known.
  const uint64_t pageTableAt = head.size();
  std::vector<TFontPage> records;
  for (const TFontPage& loaded : tables.pages) {
    // Only the height and the code range are copied from the loaded page; the offset, width and
    // length are filled in by writePage.
    TFontPage r;
    r.Y_Table = loaded.Y_Table;
    r.StCodePage = loaded.StCodePage;
    r.EnCodePage = loaded.EnCodePage;
    r.write(head);
    records.push_back(r);
  }
  out.write(head.data());

  progress.setMaximum(int64_t(records.size()));
  status(kCreatingPages);
  const GlyphSelection selection(glyphs);
  const std::vector<std::string> names = FontFolderNames(tables.dirs);
  std::vector<bool> written(records.size(), false);
  int64_t done = 0;
  // The offset is taken before the page is written. The length covers the position table plus the
  // packed cells. The size check runs after the write, so it refuses a file that has grown past
  // what a 32-bit offset can hold.
  auto writePage = [&](size_t p, const CompiledPage& page) {
    TFontPage& r = records[p];
    r.OffsetTab = uint32_t(out.position());
    out.write(page.positions);
    out.write(page.packed.cells);
    r.X_Table = uint16_t(page.packed.columns);
    r.LengthTab = uint32_t(page.positions.size() + page.packed.cells.size());
    if (out.position() > UINT32_MAX) {
      throw Error(ErrorKind::Refused, kFontsError, "fonts.mod would grow past 4 GiB, which its offsets cannot reach");
    }
    written[p] = true;
  };
  for (size_t di = 0; di < tables.dirs.size(); ++di) {
    const TFontDir& d = tables.dirs[di];
    const fs::path folder = SafeJoin(fontsFolder, names[di], kFontsError);
    // The range is clipped to the page count. A page named by more than one record is compiled
    // again and its record points at the last copy.
    for (size_t p = d.StFontPage; p <= d.EnFontPage && p < records.size(); ++p) {
      progress.throwIfCancelled();
      const CompiledPage page = CompilePage(tables.pages[p], p, di, folder, selection, colours);
      writePage(p, page);
      result.glyphs += page.glyphs;
      // The done counter is capped at the page count, so progress never passes its maximum even
      // when pages repeat.
      progress.setValue(std::min<int64_t>(++done, int64_t(records.size())));
    }
  }
  // A page no font names gets an empty matrix, so that no record points
  // into the header.
  for (size_t p = 0; p < records.size(); ++p) {
    if (written[p]) continue;
    CompiledPage empty;
    // Each zero position gives every code zero width, and with no cells the page's width is 0.
    empty.positions.assign(records[p].positionBytes(), 0);
    writePage(p, empty);
  }

  ByteWriter table;
  for (const TFontPage& r : records) r.write(table);
  // Overwrites the placeholder records with the final offsets, widths and lengths.
  out.writeAt(pageTableAt, table.data());
  out.commit();
  // Set only after commit returns, so a refusal or cancellation anywhere above leaves written
  // false.
  result.written = true;
  status(kCompiledStatus);
  return result;
}

}  // namespace kv
