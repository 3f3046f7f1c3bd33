#pragma once

// UnPack: every glyph of fonts.bin becomes an 8-bit BMP picture in the
// folder of its font below the fonts folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/common/ini_file.h"
#include "core/common/progress.h"
#include "resources/colour/colour_table.h"
#include "resources/fonts/font_format.h"
#include "resources/fonts/font_glyphs.h"

namespace kv {

// Status text and message of a completed UnPack.
inline constexpr const char* kFontsUnpacked = "File \"fonts.bin\" unpacked ...";

// Replaces the pixel codes of a decoded page by palette indices: 00 the
// Transparent index, 01 the Background index, 10 the Foreground index, 11
// index 17.
void ColourGlyphPage(TDataPage& page, const ColourIndices& indices);

// The glyph picture: an 8-bit BMP of `width` x glyph.rows pixels with the
// colour table as its 256-colour palette, rows bottom-up padded with zeros
// to a multiple of 4 bytes, bfOffBits 1078, resolutions and colour counts 0.
// `glyph` holds palette indices, rows of at least `width` bytes.
std::vector<uint8_t> EncodeGlyphPicture(const TMatrixSymbol& glyph, uint32_t width, const ColourEntries& colours);
// Writes that picture to `file` through a temporary file renamed into place.
void WriteGlyphPicture(const std::filesystem::path& file, const TMatrixSymbol& glyph, uint32_t width,
                       const ColourEntries& colours);

// What UnPack did.
struct FontUnpackResult {
  FontTables tables;  // of the file unpacked
  GlyphList glyphs;   // one entry per picture written, all selected
  std::string statusText() const { return kFontsUnpacked; }
};

// UnPack of a loaded font file: creates the fonts folder and a folder per
// font (FontFolderNames) when missing; for every font in directory order,
// every page of its range and every present glyph in code order, writes the
// glyph's picture (replacing one of that name) in the colours of `colours`
// and adds it to the glyph list. A page in two fonts' ranges is written into
// both folders; a page in none is not written. Then records the layout in
// the settings (SaveFontIni). The progress runs over the pages visited; a
// cancel stops between pages, pictures written before stay.
FontUnpackResult UnpackFonts(const LoadedFont& font, const std::filesystem::path& fontsFolder,
                             const ColourTable& colours, IniFile& ini, Progress& progress);

// The same for Fonts.bin of the Rom folder, read afresh (LoadFontFile).
FontUnpackResult UnpackFonts(const std::filesystem::path& romFolder, const std::filesystem::path& fontsFolder,
                             const ColourTable& colours, IniFile& ini, Progress& progress);

}  // namespace kv
