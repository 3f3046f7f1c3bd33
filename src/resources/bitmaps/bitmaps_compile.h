#pragma once

// Compiling a tree of picture files, laid out as unpack writes it, into
// bitmaps.mod in the Rom folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/common/ini_file.h"
#include "core/common/progress.h"
#include "core/picture/picture.h"
#include "resources/bitmaps/bitmap_settings.h"
#include "resources/bitmaps/bitmaps_format.h"
#include "resources/colour/colour_table.h"

namespace kv {

inline constexpr const char* kSelectFolderError = "Error !\r\nSelect folger BMP or PNG";
inline constexpr const char* kFoldersNotFound = "Error 01\r\nFolders can not be found !";
inline constexpr const char* kFolderCountError = "Error 02\r\nCheck the number of folders !";
inline constexpr const char* kFileCountError = "Error 03\r\nNo matching number of files in groups !";
inline constexpr const char* kCompiledStatus = "Result \"OK\" !!!";
inline constexpr const char* kBitmapsCompiledMessage = "File \"bitmaps.mod\" created successfully !";
inline constexpr const char* kSelectImagesPrompt = "Select the folder with images\r\n\r\n( BMP or PNG )";

// The header compile writes, from the BITMAPS settings that unpack stored.
// Refuses with Error(kBitmapsSettingsError) settings that cannot describe a
// bitmaps.bin (no unpack yet: no format constant; counts beyond 16 bits) and
// header lengths other than 32 and 16, with which the offsets would not
// match where the pictures are written.
TBitmapHeader ReadBitmapIni(const IniFile& ini);

// The picture format a folder chosen for compile stands for: its name "BMP"
// or "PNG" (exact case), else `current`.
PictureFormat FormatForFolder(const std::filesystem::path& folder, PictureFormat current);

// The result of CheckImageFolders: 0 complete, 1 no group folder, 2 some
// group folders missing, 3 a group whose pictures are incomplete; `detail`
// names what is missing.
struct ImageFolderCheck {
  int result = 0;
  std::string detail;
};
// Checks the folders "Group #1" to "Group #CountGroup" in `folder` and that
// every picture of them exists as its picture file, or as a file or folder
// named with its three-digit number alone. With `records`, pictures that
// unpack wrote no file for (PictureStore::None, or Frames without frames)
// need none.
ImageFolderCheck CheckImageFolders(const TBitmapHeader& header, const std::filesystem::path& folder, PictureFormat format,
                              const std::vector<PictureRecord>* records = nullptr);

// The colour table index of every pixel of a picture read from a file, for
// an 8-bit picture: a palette index whose palette colour is the table's
// colour at that index stays as it is; other colours take the first table
// index of the same colour (red, green, blue). Refuses with
// Error(kPictureError) naming `name` a colour that is not in the table, a
// translucent pixel, and an index beyond the file's palette.
std::vector<uint8_t> ColourTableIndices(const Picture& picture, const ColourEntries& colours, const std::string& name);

struct BitmapsCompileRequest {
  std::filesystem::path folder;         // the chosen folder (…/BMP or …/PNG)
  std::filesystem::path bitmapsFolder;  // the bitmaps folder of the options
  std::filesystem::path romFolder;      // where bitmaps.mod goes
  PictureFormat format = PictureFormat::Bmp;
  ColourEntries colours{};
};

struct BitmapsCompileResult {
  std::filesystem::path output;
  PictureFormat format = PictureFormat::Bmp;  // the flag after the command
  int pictures = 0;                           // table entries written
  int encoded = 0;                            // pictures and frames encoded from their files
  int kept = 0;                               // pictures and frames copied unchanged from bitmaps.bin

  std::string statusText() const { return kCompiledStatus; }
};

// Compiles the tree in `request.folder` into bitmaps.mod in the Rom folder
// (a bitmaps.mod there in any letter case is replaced), through a temporary
// file renamed into place when complete.
//
// Refusals, before anything is written: the bitmaps folder itself
// (kSelectFolderError); CheckImageFolders' results 1 to 3; ReadBitmapIni's
// refusals; a picture file that cannot be read or encoded exactly (an 8-bit
// picture with a colour not in the colour table), a frame whose size differs
// from frame 0 of its picture, and a picture kind the files cannot give
// (kPictureError or kBitmapsSettingsError, naming the file).
//
// Each picture keeps its own attributes from BITMAPS_PICTURES when unpack
// recorded them, else takes those of the first picture (BITMAPS). A picture
// or frame whose file is the one unpack wrote (same digest, same format),
// while Bitmaps.bin in the Rom folder is the one it was unpacked from, is
// copied from there unchanged; every other one is encoded from its file.
BitmapsCompileResult CompileBitmaps(const BitmapsCompileRequest& request, const IniFile& ini, Progress& progress);

// Where compile writes: an existing bitmaps.mod of any letter case in the
// Rom folder, else bitmaps.mod.
std::filesystem::path BitmapsModPath(const std::filesystem::path& romFolder);

}  // namespace kv
