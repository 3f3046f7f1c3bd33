/*
 * Maps glyph codes to and from picture file names (four hex digits plus ".bmp"), turns codes into
 * UTF-8 text, derives folder names for fonts, and lists the glyph pictures in a folder. Whether
 * file names match without regard to case follows the platform, both in GlyphCodeOfName and in the
 * de-duplication done by ListGlyphFiles. FontFolderNames keeps names distinct in lower case, so
 * the folders can coexist on any file system.
 */
#include "resources/fonts/font_glyphs.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "core/common/ascii.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"

namespace kv {

namespace {

namespace fs = std::filesystem;

#if defined(_WIN32) || defined(__APPLE__)
// On these systems lower-case hex digits and a ".BMP" extension are accepted as well.
constexpr bool kNamesIgnoreCase = true;
#else
constexpr bool kNamesIgnoreCase = false;
#endif

bool KeptInFolderName(unsigned char c) {
  // Only ASCII letters and digits pass the isalnum test, since bytes from 0x80 up are excluded
  // first.
  return (c < 0x80 && std::isalnum(c)) || c == ' ' || c == '-' || c == '_' || c == '.';
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string GlyphFileName(uint16_t code) { return HexDigits(code, 4) + ".bmp"; }

std::optional<uint16_t> GlyphCodeOfName(std::string_view name) {
  if (name.size() != 8) return std::nullopt;
  const std::string_view ext = name.substr(4);
  if (kNamesIgnoreCase ? !EqualNoCase(ext, ".bmp") : ext != ".bmp") return std::nullopt;
  uint32_t code = 0;
  for (char c : name.substr(0, 4)) {
    const int digit = HexDigitValue(c);
    // On case-sensitive systems lower-case hex digits are refused, so each code has only one
    // accepted spelling there.
    if (digit < 0 || (!kNamesIgnoreCase && c >= 'a' && c <= 'f')) return std::nullopt;
    code = code << 4 | uint32_t(digit);
  }
  return uint16_t(code);
}

std::string GlyphCharText(uint16_t code) {
  // Surrogate codes cannot stand alone in UTF-8, so they show as U+FFFD.
  if (code >= 0xD800 && code <= 0xDFFF) return "\xEF\xBF\xBD";
  std::string out;
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | code >> 6);
    out += char(0x80 | (code & 0x3F));
  } else {
    // Three bytes from 0x800 up, e.g. 0x20AC gives E2 82 AC.
    out += char(0xE0 | code >> 12);
    out += char(0x80 | (code >> 6 & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
  return out;
}

std::vector<std::string> FontFolderNames(const std::vector<TFontDir>& dirs) {
  std::vector<std::string> names;
  std::set<std::string> taken;  // lower case: folders must differ on every system
  for (size_t i = 0; i < dirs.size(); ++i) {
    std::string name = dirs[i].name();
    for (char& c : name) {
      // Every other byte, including each byte of a multi-byte sequence, becomes '_'.
      if (!KeptInFolderName(static_cast<unsigned char>(c))) c = '_';
    }
    // An empty name or one made only of dots gets a number counted from 1.
    if (name.find_first_not_of('.') == std::string::npos) name = fmt::format("Font {}", i + 1);
    while (taken.count(Lower(name)) != 0) name += fmt::format(" ({})", i + 1);
    taken.insert(Lower(name));
    names.push_back(std::move(name));
  }
  return names;
}

std::vector<GlyphFile> ListGlyphFiles(const fs::path& folder) {
  std::vector<GlyphFile> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = PathToUtf8(it->path().filename());
    const auto code = GlyphCodeOfName(name);
    std::error_code typeEc;
    if (!code || !it->is_regular_file(typeEc)) continue;
    files.push_back({*code, name, it->path()});
  }
  // Code order; for one code the exact name first, then by name.
  std::sort(files.begin(), files.end(), [](const GlyphFile& a, const GlyphFile& b) {
    // Sorting puts the preferred file first for each code, and unique then keeps only that first
    // one per code.
    if (a.code != b.code) return a.code < b.code;
    const bool exactA = a.name == GlyphFileName(a.code), exactB = b.name == GlyphFileName(b.code);
    if (exactA != exactB) return exactA;
    return a.name < b.name;
  });
  files.erase(std::unique(files.begin(), files.end(), [](const GlyphFile& a, const GlyphFile& b) { return a.code == b.code; }),
              files.end());
  return files;
}

}  // namespace kv
