#pragma once

// Glyph pictures on disk: one picture per glyph, named by its code
// ("0041.bmp"), in one folder per font below the fonts folder; and the glyph
// list that UnPack and Read Dirs fill and Compile reads.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resources/fonts/font_format.h"

namespace kv {

// "0041.bmp": four upper-case hex digits of the code and ".bmp".
std::string GlyphFileName(uint16_t code);
// The code of a name made by GlyphFileName; nothing for any other name. On
// systems whose file names ignore case the digits and extension may be in
// either case, as a lookup of the name there would find them.
std::optional<uint16_t> GlyphCodeOfName(std::string_view name);
// The character of a code as UTF-8 text (U+FFFD for a lone surrogate half).
std::string GlyphCharText(uint16_t code);

// The folder of each font below the fonts folder, made safe from the name
// in the file: letters, digits, blanks, "-", "_" and "." stay; every other
// byte becomes "_"; a name that is empty or only dots becomes "Font N" (N
// the directory number from 1). A name that an earlier font already uses
// (compared without regard to case) gets " (N)" appended, N again its
// directory number. Every operation uses these names; the file keeps the
// original ones.
std::vector<std::string> FontFolderNames(const std::vector<TFontDir>& dirs);

// A glyph picture found in a font folder.
struct GlyphFile {
  uint16_t code = 0;
  std::string name;  // as on disk
  std::filesystem::path path;
};

// The glyph pictures of a folder in ascending code order, from one listing:
// the regular files (symbolic links followed) whose names GlyphCodeOfName
// takes. Where several names give one code (only where case counts), the
// exact GlyphFileName is taken. A missing folder has none.
std::vector<GlyphFile> ListGlyphFiles(const std::filesystem::path& folder);

// One row of the glyph list.
struct GlyphEntry {
  std::string name;  // the picture's file name
  uint16_t code = 0;
  uint32_t height = 0;
  uint32_t width = 0;
  uint16_t page = 0;     // the font page it belongs to
  size_t dir = 0;        // its font directory, 0-based
  std::string font;      // that directory's folder name
  bool selected = true;  // only selected glyphs are compiled
};
using GlyphList = std::vector<GlyphEntry>;

// A picture that Read Dirs leaves out, and why.
struct SkippedPicture {
  std::string font;
  std::string name;
  std::string why;
};

}  // namespace kv
