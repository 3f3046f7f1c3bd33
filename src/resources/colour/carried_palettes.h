#pragma once

// The seven palettes the program carries with it and writes out on "Upload".

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

#include "resources/colour/colour_table.h"

namespace kv {

struct CarriedPalette {
  std::string_view fileName;  // "aXs.pal", ...
  ColourEntries colours;
};

inline constexpr int kCarriedPaletteCount = 7;

// The palettes in file-name order; "std.pal" holds DefaultColours().
const std::array<CarriedPalette, kCarriedPaletteCount>& CarriedPalettes();

// Writes every carried palette as a palette file (PaletteText) into the
// folder "pal" of `folder`, creating it when missing and replacing files of
// the same names. Returns the paths written. Refuses, before writing, a
// symbolic link for "pal" or one of the files (OutputFolder). Throws Error
// when the folder or a file cannot be written; files written before stay.
std::vector<std::filesystem::path> UploadPalettes(const std::filesystem::path& folder);

}  // namespace kv
