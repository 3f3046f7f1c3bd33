/*
 * Fills the glyph list from the pictures in the font folders and checks folders against that list.
 * ScanGlyphPictures first lists every folder so the progress maximum is known. It then reads each
 * picture's BMP header and keeps a picture ReasonToSkip accepts, with the page FindGlyphPage
 * picks; any other picture goes to the skipped list with its reason. CheckGlyphFolders counts, per
 * font, the folder's pictures that the list holds selected at that font's height, and compares
 * each count with the first font's.
 */
#include "resources/fonts/font_scan.h"

#include <fmt/format.h>

#include <optional>
#include <set>
#include <utility>

#include "core/common/error.h"
#include "core/common/file_io.h"
#include "core/common/output_folder.h"
#include "core/picture/bmp_file.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

// The information header sizes of the BMP versions from BITMAPINFOHEADER (40) to BITMAPV5HEADER
// (124).
bool KnownInfoHeader(uint32_t size) { return size == 40 || size == 52 || size == 56 || size == 108 || size == 124; }

// Why a picture cannot stand for a glyph of `height` rows, or nothing.
std::string ReasonToSkip(const BmpHeader& h, uint32_t height) {
  if (!KnownInfoHeader(h.biSize)) return fmt::format("an information header of {} bytes is not supported", h.biSize);
  if (h.biBitCount != 8 && h.biBitCount != 24 && h.biBitCount != 32) {
    return fmt::format("{}-bit pixels are not supported (8, 24 or 32 bits)", h.biBitCount);
  }
  // Compression 3 and 6 only describe channel masks, not compressed data, so they are accepted for
  // 32-bit pixels alone.
  const bool masks = h.biBitCount == 32 && (h.biCompression == 3 || h.biCompression == 6);
  if (h.biCompression != 0 && !masks) return "compressed pixels are not supported";
  if (h.biWidth <= 0 || h.biHeight == 0) return fmt::format("a size of {} x {} pixels is not valid", h.biWidth, h.biHeight);
  // A negative height marks rows stored top-down; widened to 64 bits so negating the smallest
  // 32-bit value cannot overflow. Example: -12 gives 12.
  const int64_t rows = h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight;
  if (rows != height) return fmt::format("its height {} differs from the font's height {}", rows, height);
  return {};
}

// The part of a picture refusal after the quoted file name.
std::string Why(const Error& e) {
  const std::string& d = e.detail();
  // Keeps what follows the first quote-colon-blank; a detail without one is kept whole.
  const size_t cut = d.find("\": ");
  return cut == std::string::npos ? d : d.substr(cut + 3);
}

}  // namespace

std::string GlyphScanResult::statusText() const {
  return glyphs.empty() ? kGlyphsNotFoundStatus : fmt::format("Found {} files ...", glyphs.size());
}

std::string GlyphScanResult::messageText() const {
  return glyphs.empty() ? kGlyphsNotFound : fmt::format("Found {} files...", glyphs.size());
}

uint16_t FindGlyphPage(const std::vector<TFontPage>& pages, uint16_t code, uint32_t height, const TFontDir* font) {
  auto search = [&](size_t first, size_t last) -> std::optional<uint16_t> {
    // The bound on pages.size() lets a font range running past the table, and the call with last =
    // pages.size(), stay in range.
    for (size_t p = first; p <= last && p < pages.size(); ++p) {
      if (pages[p].Y_Table == height && pages[p].holdsCode(code)) return uint16_t(p);
    }
    return std::nullopt;
  };
  // An empty font range (start after end) goes straight to the search over all pages.
  if (font && font->StFontPage <= font->EnFontPage) {
    if (auto p = search(font->StFontPage, font->EnFontPage)) return *p;
  }
  // 0 is returned both for a match on page 0 and for no match.
  return search(0, pages.size()).value_or(0);
}

GlyphScanResult ScanGlyphPictures(const FontTables& tables, const fs::path& fontsFolder, Progress& progress) {
  const std::vector<std::string> names = FontFolderNames(tables.dirs);
  std::vector<std::vector<GlyphFile>> listed;
  int64_t total = 0;
  for (const std::string& name : names) {
    // Everything is listed first so the progress maximum is known; a missing folder adds nothing.
    listed.push_back(ListGlyphFiles(SafeJoin(fontsFolder, name, kFontsError)));
    total += int64_t(listed.back().size());
  }
  progress.setMaximum(total);

  GlyphScanResult result;
  int64_t done = 0;
  for (size_t di = 0; di < tables.dirs.size(); ++di) {
    const TFontDir& dir = tables.dirs[di];
    for (const GlyphFile& file : listed[di]) {
      progress.throwIfCancelled();
      std::string why;
      try {
        const BmpHeader h = ReadBmpHeader(file.path);
        why = ReasonToSkip(h, dir.HeigthFont);
        if (why.empty()) {
          const uint32_t rows = uint32_t(h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight);
          result.glyphs.push_back({file.name, file.code, rows, uint32_t(h.biWidth),
                                   FindGlyphPage(tables.pages, file.code, rows, &dir), di, names[di], true});
        }
      } catch (const Error& e) {
        why = Why(e);
      }
      if (!why.empty()) result.skipped.push_back({names[di], file.name, why});
      progress.setValue(++done);
    }
  }
  return result;
}

GlyphFolderCheck CheckGlyphFolders(const fs::path& fontsFolder, const std::vector<TFontDir>& dirs, const GlyphList& glyphs) {
  // Keyed by name and height only, so a selected glyph from one font also counts for another font
  // of the same height holding a file of that name; duplicate entries count once.
  std::set<std::pair<std::string, uint32_t>> selected;
  for (const GlyphEntry& g : glyphs) {
    if (g.selected) selected.emplace(g.name, g.height);
  }
  const std::vector<std::string> names = FontFolderNames(dirs);
  GlyphFolderCheck check;
  for (size_t di = 0; di < dirs.size(); ++di) {
    size_t k = 0;
    for (const GlyphFile& file : ListGlyphFiles(SafeJoin(fontsFolder, names[di], kFontsError))) {
      k += selected.count({file.name, dirs[di].HeigthFont});
    }
    check.counts.push_back(k);
    // Example: counts 95, 95, 0 pass; a fourth font with 40 fails, ends the loop and leaves four
    // counts.
    const bool pass = di == 0 ? k > 0 : (k == check.counts.front() || k == 0);
    if (!pass) {
      check.ok = false;
      check.detail = di == 0 ? fmt::format("font 1 \"{}\" has no selected glyph picture", names[di])
                             : fmt::format("font {} \"{}\" has {} selected glyph pictures, font 1 \"{}\" has {}", di + 1,
                                           names[di], k, names[0], check.counts.front());
      break;
    }
  }
  return check;
}

}  // namespace kv
