#pragma once

// Palette files (.pal): 256 lines of text, one colour per line as
// hexadecimal digits RRGGBB, each line ended by CR LF.

#include <filesystem>
#include <string>
#include <string_view>

#include "resources/colour/colour_table.h"

namespace kv {

// The message of every refused palette file; the detail names the file, the
// line number and the line's text.
inline constexpr const char* kPaletteError = "Palette file ERROR !";

// Longest line a palette may hold: 16 hexadecimal digits fill 64 bits.
inline constexpr size_t kMaxPaletteDigits = 16;

// Reads 256 colours from palette text. Each line (ended by LF or CR LF; the
// last one may lack its end) is a hexadecimal number of 1 to 16 digits, upper
// or lower case, without prefix or blanks; its low 32 bits become the entry.
// Lines after the 256th are ignored. An empty line, a line that is not such a
// number, or text of fewer than 256 lines is refused with Error(kPaletteError)
// whose detail names `name`, the line number (from 1) and the line's text.
ColourEntries ParsePalette(std::string_view text, const std::string& name);

// ParsePalette on the file's contents. Only the first lines that a valid
// palette can occupy are read, so a huge file costs no more than a small one.
ColourEntries ImportPalette(const std::filesystem::path& file);

// One line's text without its end: six upper-case digits, more only for an
// entry above 0xFFFFFF ("050403", "1FF00FF").
std::string PaletteLine(uint32_t colour);

// The whole file: the 256 lines, each ended by CR LF.
std::string PaletteText(const ColourEntries& entries);

// Writes PaletteText to `file` through a temporary file and a rename.
void ExportPalette(const std::filesystem::path& file, const ColourEntries& entries);

}  // namespace kv
