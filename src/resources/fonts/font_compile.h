#pragma once

// Compile: the selected glyph pictures of the font folders packed into
// fonts.mod in the Rom folder, laid out as fonts.bin.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/common/ini_file.h"
#include "core/common/progress.h"
#include "core/picture/picture.h"
#include "resources/colour/colour_table.h"
#include "resources/fonts/font_format.h"
#include "resources/fonts/font_glyphs.h"
#include "resources/fonts/font_scan.h"

namespace kv {

// Status texts and messages of Compile.
inline constexpr const char* kCheckingFolders = "Check directory. Please wait ...";
inline constexpr const char* kCheckFailedStatus = "ERROR !";
inline constexpr const char* kCheckFailed = "Error directory !";
inline constexpr const char* kCreatingHeader = "Create header fonts.mod ...";
inline constexpr const char* kCreatingPages = "Create FontPages ... ";
inline constexpr const char* kCompiledStatus = "Result \"OK\" !!!";
inline constexpr const char* kCompiled = "File \"fonts.mod\" created successfully !";

// One glyph of the selection list: its font, page and code, and whether it
// is compiled, with the name of its picture.
struct TCodePage {
  size_t FontDir = 0;
  uint16_t NumFontPage = 0;
  uint16_t NumCodePage = 0;
  bool SelCodePage = false;
  std::string name;
};

// The selection list of a glyph list, ordered for lookups.
class GlyphSelection {
 public:
  explicit GlyphSelection(const GlyphList& glyphs);
  // The selected entry of that font, page and code, or null.
  const TCodePage* find(size_t dir, uint16_t page, uint16_t code) const;

 private:
  std::vector<TCodePage> entries_;  // selected ones, by font, page and code
};

// Whether the glyph list holds that glyph of that font with its box set.
bool IsGlyphSelected(const GlyphSelection& selection, size_t dir, uint16_t page, uint16_t code);

// A glyph picture as palette indices of the colour table, top row first.
// An 8-bit picture keeps each index whose palette colour is the table's
// colour at that index; any other index, and every pixel of a 24- or 32-bit
// picture, takes the lowest table index of its colour (alpha aside).
// Refuses with kPictureError, naming the file and the pixel, a colour the
// table does not hold and an index beyond the picture's palette.
ByteMatrix GlyphIndices(const Picture& picture, const ColourEntries& colours, const std::string& name);

// Copies a glyph's indices into the page being assembled so that its last
// column is `endColumn` - 1; the page grows to the glyph's rows and to
// `endColumn` columns when smaller, keeping what it holds.
void PlaceGlyphPicture(TMatrixPage& page, const ByteMatrix& glyph, uint32_t endColumn);

// Turns an assembled page of palette indices into pixel codes (0, 1, 16, 17).
// A page whose pixels are all the Transparent, Background or Foreground
// index or 17 (four different indices) gets the codes they were unpacked
// from: 00, 01, 10 and 11. Any other page is coded by its colours as met:
// the colour of the first pixel gives 00, the next other colour met reading
// rows from the top gives 10, every other colour 01; each pixel is judged
// by its own colour.
void MapGlyphColours(TMatrixPage& page, const ColourIndices& indices);

struct FontCompileOptions {
  bool checkDir = false;  // "Check directory"
  // Receives the status texts as the compile goes (may be empty).
  std::function<void(const std::string&)> status;
};

struct FontCompileResult {
  bool written = false;  // false: the glyph list was empty, nothing happened
  std::filesystem::path output;
  size_t glyphs = 0;  // pictures compiled
  std::string statusText() const { return written ? kCompiledStatus : std::string(); }
};

// Compile. Does nothing for an empty glyph list. With `checkDir`, refuses
// with kCheckFailed when CheckGlyphFolders fails. Builds the header, the
// counts and the font directories from the settings (ReadFontIni,
// ReadDirsIni), refusing with kFontSettingsError a layout whose page count
// is not the loaded file's or whose fonts name pages past it. Then, for
// every loaded font in directory order and every page of its range, places
// the font's selected pictures of the page's codes side by side (an
// unselected or missing glyph gets width 0), codes the colours
// (MapGlyphColours), packs the matrix and writes position table and rows;
// a page no font names is written empty. Refuses a picture whose height is
// not its page's, a page wider than 65535 pixels and any picture the reader
// refuses. The file appears only when complete (fonts.mod in `romFolder`);
// any refusal leaves the old one.
FontCompileResult CompileFonts(const FontTables& tables, const GlyphList& glyphs, const IniFile& ini,
                               const std::filesystem::path& romFolder, const std::filesystem::path& fontsFolder,
                               const ColourTable& colours, const FontCompileOptions& options, Progress& progress);

}  // namespace kv
