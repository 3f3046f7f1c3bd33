/*
 * Turns the pages of a loaded fonts.bin into 8-bit BMP glyph pictures. UnpackFonts makes every
 * font folder before writing anything. For each font it then decodes each page of its range, maps
 * the pixel codes to palette indices with ColourGlyphPage, and writes each glyph through
 * WriteGlyphPicture while adding it to the glyph list. The layout goes to the settings last.
 */
#include "resources/fonts/font_unpack.h"

#include <algorithm>

#include "core/common/file_io.h"
#include "core/common/output_file.h"
#include "core/common/output_folder.h"
#include "core/picture/bmp_file.h"
#include "core/picture/picture.h"
#include "resources/fonts/font_settings.h"

namespace kv {

namespace fs = std::filesystem;

void ColourGlyphPage(TDataPage& page, const ColourIndices& indices) {
  // Cells with any other value map to index 0.
  uint8_t lookup[256] = {};
  lookup[0] = uint8_t(indices.transparent);
  lookup[1] = uint8_t(indices.background);
  lookup[16] = uint8_t(indices.foreground);
  lookup[17] = 17;
  for (uint8_t& cell : page.MatrixByte.cells) cell = lookup[cell];
}

std::vector<uint8_t> EncodeGlyphPicture(const TMatrixSymbol& glyph, uint32_t width, const ColourEntries& colours) {
  Picture picture = MakeIndexedPicture(width, glyph.rows, OpaquePalette(colours));
  // Only the first `width` bytes of each row are copied, so a longer matrix row is cut to the
  // glyph.
  for (uint32_t y = 0; y < glyph.rows; ++y) std::copy_n(glyph.row(y), width, picture.indexRow(y).begin());
  return EncodeBmp(picture, "glyph");
}

void WriteGlyphPicture(const fs::path& file, const TMatrixSymbol& glyph, uint32_t width, const ColourEntries& colours) {
  WriteFileAtomically(file, EncodeGlyphPicture(glyph, width, colours));
}

FontUnpackResult UnpackFonts(const LoadedFont& font, const fs::path& fontsFolder, const ColourTable& colours,
                             IniFile& ini, Progress& progress) {
  const FontTables& t = font.tables;
  const std::vector<std::string> names = FontFolderNames(t.dirs);
  // Every folder is checked and made before the first glyph is written: a
  // symbolic link below the Fonts folder is refused, not written through.
  const OutputFolder out(fontsFolder, kFontsError);
  std::vector<fs::path> folders;
  for (const std::string& name : names) {
    // makeFolder takes a path relative to the fonts folder, so the joined path is made relative
    // again.
    folders.push_back(out.makeFolder(SafeJoin(out.path(), name, kFontsError).lexically_relative(out.path())));
  }

  int64_t visits = 0;
  // An empty range counts 0 pages; pages 2 to 3 count 2.
  for (const TFontDir& d : t.dirs) visits += d.StFontPage <= d.EnFontPage ? d.EnFontPage - d.StFontPage + 1 : 0;
  progress.setMaximum(visits);

  FontUnpackResult result;
  result.tables = t;
  int64_t done = 0;
  for (size_t di = 0; di < t.dirs.size(); ++di) {
    const TFontDir& d = t.dirs[di];
    // Range entries past the page table are not visited.
    for (size_t p = d.StFontPage; p <= d.EnFontPage && p < t.pages.size(); ++p) {
      progress.throwIfCancelled();
      TDataPage page = DecodeFontPage(font.bytes, t.pages[p], p);
      ColourGlyphPage(page, colours.indices());
      for (size_t g = 0; g < page.NumberSym.size(); ++g) {
        const uint16_t code = page.NumberSym[g];
        const std::string name = GlyphFileName(code);
        WriteGlyphPicture(folders[di] / name, ExtractGlyph(page, g), page.WidthSym[g], colours.entries());
        result.glyphs.push_back({name, code, page.MatrixByte.rows, page.WidthSym[g], uint16_t(p), di, names[di], true});
      }
      progress.setValue(++done);
    }
  }
  // Reached only when no cancel was thrown, so a cancelled UnPack leaves the settings unchanged.
  SaveFontIni(ini, t);
  return result;
}

FontUnpackResult UnpackFonts(const fs::path& romFolder, const fs::path& fontsFolder, const ColourTable& colours,
                             IniFile& ini, Progress& progress) {
  // Loads the file, then does the same work as the overload above.
  return UnpackFonts(LoadFontFile(romFolder), fontsFolder, colours, ini, progress);
}

}  // namespace kv
