#pragma once

// Font files made in memory: laid out as Compile writes them, from glyph
// pixel codes. The sample image carries one, and tests build theirs here.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "resources/fonts/font_format.h"

namespace kv {

// One page: its rows, codes and the glyphs present, each a matrix of pixel
// codes (0, 1, 16, 17) of `rows` rows; its width is the glyph's.
struct FontBuildPage {
  uint8_t rows = 0;
  uint16_t first = 0;
  uint16_t last = 0;
  std::map<uint16_t, ByteMatrix> glyphs;
};

// One font: the directory record's fields.
struct FontBuildDir {
  std::string name;  // raw bytes
  uint16_t height = 0;
  uint16_t firstPage = 0;
  uint16_t lastPage = 0;
  uint16_t firstCode = 0;
  uint16_t lastCode = 0;
};

struct FontBuild {
  std::vector<FontBuildDir> dirs;
  std::vector<FontBuildPage> pages;
};

// The file: header ("fonts", 0x01001234, StartAdrDir 146, LengthHdrFP
// 0x18), counts (LenNameDir 0x30), directories, page table; then the pages
// of every font in directory order, each its position table and packed rows
// with the smallest X_Table (a page without glyphs has none), and last the
// pages no font names, empty. Throws std::invalid_argument for a glyph whose
// rows are not its page's or a code outside its page.
std::vector<uint8_t> BuildFontFile(const FontBuild& build);

// fonts.bin of the sample ROM: two fonts, "Kestrova Sans" of 12 rows (codes
// 0x20 to 0xFF in two pages) and "Kestrova Bold" of 16 rows (0x20 to 0x5F
// and 0x410 to 0x44F), every glyph drawn from its code, with glyphs of width
// 0 and all four pixel codes.
std::vector<uint8_t> SampleFontsBin();

}  // namespace kv
