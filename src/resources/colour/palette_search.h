#pragma once

// Palette search in the main code section. Camera firmware keeps the
// palettes of its 8-bit pictures in Pri.bin as 256 entries of three bytes
// (red, green, blue), at places recorded nowhere. Given a colour a palette is
// known to hold, the search lists every place where its bytes occur
// (address.txt), cuts out the 256 palettes in which that place could be any
// of the entries (palette.plt), renders a chosen 8-bit picture once with
// each of them (_Pal, _Bmp), and keeps the renders that show a chosen colour
// at a chosen pixel. All of it lives in the working folder "Palette" of the
// application folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/progress.h"
#include "resources/colour/colour_table.h"
#include "core/picture/picture.h"

namespace kv {

// Texts of the palette search.
inline constexpr const char* kPriNotFound = "File \"Pri.bin\" is not found !";
inline constexpr const char* kColorsConstant = "Colors constant select please ...";
inline constexpr const char* kStepInvalid = "Step select please ...";
inline constexpr const char* kAddressesFound = "Addresses found !";
inline constexpr const char* kPalettesSaved = "The combination of saved palettes !";
inline constexpr const char* kBitmapsCreated = "Create Bitmaps OK !";
inline constexpr const char* kFilterDone = "Filter by Color OK !";
inline constexpr const char* kDirsDeleted = "Directories deleted !";
inline constexpr const char* kAddressFileError = "File \"address.txt\" ERROR !";
inline constexpr const char* kPixelOutside = "Select a pixel of the picture !";
inline constexpr const char* kWorkFolderError = "Palette folder ERROR !";

// A palette: 256 entries of 3 bytes.
inline constexpr size_t kPaletteBytes = 3 * kColourCount;  // 768
// Bytes of a palette in front of its last entry.
inline constexpr uint64_t kLastEntryOffset = kPaletteBytes - 3;  // 765

// The working folder and its items.
struct PaletteWorkFolder {
  std::filesystem::path root;  // <application folder>/Palette

  explicit PaletteWorkFolder(const std::filesystem::path& appDir) : root(appDir / "Palette") {}
  std::filesystem::path addressFile() const { return root / "address.txt"; }
  std::filesystem::path paletteFile() const { return root / "palette.plt"; }
  std::filesystem::path palFolder() const { return root / "_Pal"; }
  std::filesystem::path bmpFolder() const { return root / "_Bmp"; }
  // The remembered pixel index, kept between runs of the command line.
  std::filesystem::path pixelFile() const { return root / "pixel.txt"; }
  // Palette file n and render n (n from 1): "n.pal" and "_n.bmp".
  std::filesystem::path palFile(size_t n) const;
  std::filesystem::path render(size_t n) const;
};

// The byte pattern of a "Colors constant": 6 to 12 hexadecimal digits, an
// even number of them, two per byte in order (an optional "0x" in front).
// Refuses anything else with kColorsConstant.
std::vector<uint8_t> ParseColourPattern(std::string_view text);

// Address Search: every offset p = start, start + step, ... below
// size - 769 at which the pattern's bytes stand, in increasing order. Each
// is handed to `found` as it turns up and written to address.txt as 8
// upper-case hexadecimal digits and CR LF; the file appears when the search
// is complete (a refused or cancelled search leaves the old one). Step is 1
// or 2 (else refused with kStepInvalid). Returns the number found.
uint64_t SearchPaletteAddresses(std::span<const uint8_t> pri, std::span<const uint8_t> pattern, uint64_t start,
                                uint64_t step, const PaletteWorkFolder& work,
                                const std::function<void(uint64_t)>& found, Progress& progress);

// The addresses of address.txt, in order. Each line is hexadecimal digits
// (a longer number keeps its low 32 bits); an empty last line is allowed.
// Refuses a missing file with kFileError and any other line with
// kAddressFileError naming it.
std::vector<uint32_t> ReadAddressFile(const std::filesystem::path& file);

// Read Palette: for every address of address.txt, its 256 candidate
// palettes as lines of 1536 upper-case hexadecimal digits with CR LF, into
// palette.plt. Line i of an address is the 768 bytes from
// address + 3 i - 765, the palette in which the found colour is entry
// 255 - i. Bytes that would lie before the start of `pri` or past its end
// are zeros, so that every address gives 256 lines and the numbering of the
// renders stays aligned. Reads only the bytes around each address.
// Returns the number of addresses.
size_t ReadPalettes(const std::filesystem::path& pri, const PaletteWorkFolder& work, Progress& progress);

// A line of palette.plt (without its end) as a palette: entry k is the
// digits 6k+1 to 6k+6, read as 0x00RRGGBB. Refuses a line that is not 1536
// hexadecimal digits with kPaletteError naming line `lineNumber`.
ColourEntries ParseCandidateLine(std::string_view line, size_t lineNumber);

struct RenderResult {
  size_t count = 0;         // palettes rendered
  uint8_t pixelIndex = 0;   // the remembered pixel index
};

// Create Bitmaps: removes the earlier palette files and renders, then for
// every line n of palette.plt writes palette file n into _Pal and the
// picture (8-bit, palette-indexed) rendered with it as 8-bit BMP render n
// into _Bmp: its indices with palette n, at offset 54. The remembered pixel index becomes the index
// of pixel (x, y) of the picture (0, 0 is the top-left) and is written to
// the working folder. A missing or empty palette.plt renders nothing and
// leaves the folders as they were. Refuses a pixel outside the picture with
// kPixelOutside.
RenderResult CreateBitmaps(const Picture& picture, uint32_t x, uint32_t y, const PaletteWorkFolder& work,
                           Progress& progress);

// The 256 palette entries of a render (the 1024 bytes at offset 54 of an
// 8-bit BMP with the 40-byte information header) as 0x00RRGGBB. Refuses a
// file that is not such a BMP with kPictureError.
ColourEntries RenderPalette(const std::filesystem::path& render);

// The remembered pixel index of the working folder (0 when none was kept).
uint8_t ReadRememberedPixel(const PaletteWorkFolder& work);

// The numbers n of the renders _n.bmp in _Bmp, in increasing order.
std::vector<size_t> ListRenders(const PaletteWorkFolder& work);

// Filter by Color: deletes every render whose palette entry at `pixelIndex`
// is not `colour` (0x00RRGGBB). Returns the numbers of the renders kept.
std::vector<size_t> FilterRenders(const PaletteWorkFolder& work, uint8_t pixelIndex, uint32_t colour, Progress& progress);

// Delete Dirs: removes the palette files and renders that the search wrote
// ("n.pal" in _Pal, "_n.bmp" in _Bmp) and then each folder if it is empty.
// Other files stay, and a folder that is a link is refused, never followed.
void DeleteRenderFolders(const PaletteWorkFolder& work);

}  // namespace kv
