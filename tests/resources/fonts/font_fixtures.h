#pragma once

// Fixtures of the fonts tests: fonts.bin built byte by byte from the layout
// rules, without the code under test, and a folder fixture with the Rom and
// fonts folders, kv.ini and the colour table.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/common/ini_file.h"
#include "resources/colour/colour_table.h"
#include "resources/fonts/font_compile.h"
#include "resources/fonts/font_format.h"
#include "resources/fonts/font_scan.h"
#include "resources/fonts/font_settings.h"
#include "resources/fonts/font_unpack.h"
#include "support/image_builder.h"

namespace kvtest {

// A glyph: one string per row, one digit per pixel, the 2-bit code 0..3.
struct FxGlyph {
  uint16_t code = 0;
  std::vector<std::string> rows;
};

struct FxPage {
  uint8_t rows = 0;
  uint16_t first = 0;
  uint16_t last = 0;
  std::vector<FxGlyph> glyphs;  // in code order
  uint16_t extraX = 0;          // matrix bytes per row beyond the smallest
};

struct FxDir {
  std::string name;
  uint16_t height = 0;
  uint16_t firstPage = 0;
  uint16_t lastPage = 0;
  uint16_t firstCode = 0;
  uint16_t lastCode = 0xFFFF;
};

inline void Put16(Bytes& b, size_t offset, uint16_t v) {
  b[offset] = uint8_t(v);
  b[offset + 1] = uint8_t(v >> 8);
}

inline size_t PageRecordAt(size_t dirs, size_t page) { return 146 + 48 * dirs + 24 * page; }

// fonts.bin as the compiler lays it out: the pages of every font in
// directory order, then the pages no font names.
inline Bytes FontsBin(const std::vector<FxDir>& dirs, const std::vector<FxPage>& pages) {
  Bytes b(146, 0);
  PutU32(b, 0, 0x01001234);                            // FontConst
  Put16(b, 4, 146);                                    // StartAdrDir
  Put16(b, 6, 0x18);                                   // LengthHdrFP
  std::copy_n("fonts", 5, b.begin() + 8);              // NameConst
  Put16(b, 128, uint16_t(pages.size()));               // FontPages
  Put16(b, 130, 0x30);                                 // LenNameDir
  Put16(b, 132, uint16_t(dirs.size()));                // FontDirs
  for (const FxDir& d : dirs) {
    Bytes r(48, 0);
    Put16(r, 0, d.height);
    Put16(r, 2, d.firstPage);
    Put16(r, 4, d.lastPage);
    Put16(r, 6, d.firstCode);
    Put16(r, 8, d.lastCode);
    std::copy_n(d.name.begin(), std::min<size_t>(d.name.size(), 38), r.begin() + 10);
    b.insert(b.end(), r.begin(), r.end());
  }
  b.resize(b.size() + 24 * pages.size(), 0);  // page table, filled as pages are laid out

  std::vector<size_t> order;
  auto lay = [&](size_t p) {
    if (std::find(order.begin(), order.end(), p) == order.end()) order.push_back(p);
  };
  for (const FxDir& d : dirs)
    for (size_t p = d.firstPage; p <= d.lastPage && p < pages.size(); ++p) lay(p);
  for (size_t p = 0; p < pages.size(); ++p) lay(p);

  for (size_t p : order) {
    const FxPage& page = pages[p];
    const size_t record = PageRecordAt(dirs.size(), p);
    const size_t offset = b.size();
    // Position table: a running sum of the widths of the glyphs present.
    uint16_t x = 0;
    std::string rowsText[256];
    Bytes positions(2, 0);
    for (uint32_t code = page.first; code <= page.last; ++code) {
      auto g = std::find_if(page.glyphs.begin(), page.glyphs.end(), [&](const FxGlyph& f) { return f.code == code; });
      if (g != page.glyphs.end()) {
        x = uint16_t(x + g->rows.at(0).size());
        for (size_t y = 0; y < page.rows; ++y) rowsText[y] += g->rows.at(y);
      }
      positions.resize(positions.size() + 2);
      Put16(positions, positions.size() - 2, x);
    }
    const size_t xBytes = (x + 3) / 4 + page.extraX;
    const size_t matrixRows = x == 0 && page.extraX == 0 ? 0 : page.rows;
    b.insert(b.end(), positions.begin(), positions.end());
    for (size_t y = 0; y < matrixRows; ++y) {
      std::string row = rowsText[y];
      row.resize(4 * xBytes, '0');
      for (size_t i = 0; i < xBytes; ++i) {
        uint8_t byte = 0;
        for (size_t k = 0; k < 4; ++k) byte = uint8_t(byte << 2 | (row[4 * i + k] - '0'));
        b.push_back(byte);
      }
    }
    Put16(b, record + 0, 2);                                    // ConstPage
    b[record + 3] = page.rows;                                  // Y_Table
    Put16(b, record + 4, uint16_t(xBytes));                     // X_Table
    Put16(b, record + 6, page.first);                           // StCodePage
    Put16(b, record + 8, page.last);                            // EnCodePage
    PutU32(b, record + 12, uint32_t(offset));                   // OffsetTab
    PutU32(b, record + 20, uint32_t(b.size() - offset));        // LengthTab
  }
  return b;
}

// A glyph of `rows` rows and `width` pixels, every pixel `code`, with the
// code `mark` in the top-left corner.
inline FxGlyph Block(uint16_t glyphCode, size_t rows, size_t width, char code = '2', char mark = '0') {
  FxGlyph g{glyphCode, std::vector<std::string>(rows, std::string(width, code))};
  g.rows[0][0] = mark;
  return g;
}

// A temporary application folder: Rom/, Fonts/, kv.ini, the default colour table.
class FontsFolderTest : public TempDirTest {
 protected:
  fs::path rom() const { return dir / "Rom"; }
  fs::path fonts() const { return dir / "Fonts"; }
  kv::IniFile ini() const { return kv::IniFile(dir / "kv.ini"); }

  void PutFonts(const Bytes& bytes, const char* name = "Fonts.bin") { WriteFile(rom() / name, bytes); }
  kv::LoadedFont Load() const { return kv::LoadFontFile(rom()); }

  kv::FontUnpackResult Unpack() {
    kv::IniFile settings = ini();
    kv::NoProgress progress;
    return kv::UnpackFonts(rom(), fonts(), colours, settings, progress);
  }
  kv::GlyphScanResult Scan() {
    kv::NoProgress progress;
    return kv::ScanGlyphPictures(Load().tables, fonts(), progress);
  }
  kv::FontCompileResult Compile(const kv::GlyphList& glyphs, bool checkDir = false) {
    kv::NoProgress progress;
    kv::FontCompileOptions options;
    options.checkDir = checkDir;
    return kv::CompileFonts(Load().tables, glyphs, ini(), rom(), fonts(), colours, options, progress);
  }
  Bytes Mod() const { return ReadFile(rom() / "fonts.mod"); }

  kv::ColourTable colours;
};

}  // namespace kvtest
