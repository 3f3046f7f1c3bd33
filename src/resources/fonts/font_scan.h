#pragma once

// Read Dirs and Check directory: the glyph pictures of the font folders.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/common/progress.h"
#include "resources/fonts/font_format.h"
#include "resources/fonts/font_glyphs.h"

namespace kv {

// Texts of Read Dirs.
inline constexpr const char* kGlyphsNotFoundStatus = "Files not found ...";
inline constexpr const char* kGlyphsNotFound = "Error ! Files not found...";

// What Read Dirs found.
struct GlyphScanResult {
  GlyphList glyphs;                     // all selected
  std::vector<SkippedPicture> skipped;  // in the order met
  // "Found N files ..." or "Files not found ..."
  std::string statusText() const;
  // "Found N files..." (the message of a scan that found some)
  std::string messageText() const;
};

// The page a glyph of `code` and `height` belongs to: the first page in
// page order of its font's range (when `font` is given), else of all pages,
// whose Y_Table equals the height and whose codes hold the code; 0 when
// there is none.
uint16_t FindGlyphPage(const std::vector<TFontPage>& pages, uint16_t code, uint32_t height,
                       const TFontDir* font = nullptr);

// Read Dirs: for every font in directory order, the glyph pictures of its
// folder in ascending code order (ListGlyphFiles: one listing per folder).
// A picture is listed when it is an uncompressed BMP of 8, 24 or 32 bits
// (BmpHeader fields as common programs write them, rows either way up)
// whose height equals the font's height; every other one is skipped, with
// the reason. Only the first 54 bytes of each picture are read. The progress
// runs over the pictures found; a cancel stops between pictures.
GlyphScanResult ScanGlyphPictures(const FontTables& tables, const std::filesystem::path& fontsFolder,
                                  Progress& progress);

// Check directory: per font in directory order, the pictures of its folder
// that the glyph list holds selected with the font's height (by name). The
// first font must have some; every later one as many as the first, or none.
struct GlyphFolderCheck {
  bool ok = true;
  std::vector<size_t> counts;  // per font checked, up to the first that fails
  std::string detail;          // why it failed
};
GlyphFolderCheck CheckGlyphFolders(const std::filesystem::path& fontsFolder, const std::vector<TFontDir>& dirs,
                              const GlyphList& glyphs);

}  // namespace kv
