#pragma once

// Unpacking bitmaps.bin into a tree of picture files, and the names of that
// tree (compile reads the same names):
//
//   bitmaps folder / BMP (or PNG) / Group #g / 007.bmp        single picture
//   bitmaps folder / BMP (or PNG) / Group #g / 003 / _000.bmp  frames
//
// Numbers have at least three digits (1000 gives four).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/common/file_io.h"
#include "core/common/ini_file.h"
#include "core/common/output_folder.h"
#include "core/common/progress.h"
#include "core/picture/picture.h"
#include "resources/bitmaps/bitmap_settings.h"
#include "resources/bitmaps/bitmaps_codec.h"
#include "resources/bitmaps/bitmaps_file.h"
#include "resources/colour/colour_table.h"

namespace kv {

// "Group #g".
std::string GroupFolderName(int group);
// A number padded to three digits: "007", "012", "100", "1000".
std::string ThreeDigits(uint32_t number);
// "007.bmp" / "007.png".
std::string PictureFileName(int number, PictureFormat format);
// "_000.bmp" / "_000.png".
std::string FrameFileName(uint32_t frame, PictureFormat format);
// bitmaps folder + "BMP" or "PNG".
std::filesystem::path TypeFolder(const std::filesystem::path& bitmapsFolder, PictureFormat format);
// The group folder below the bitmaps folder, created with any missing parents.
std::filesystem::path MakeGroupFolder(const OutputFolder& bitmapsFolder, PictureFormat format, int group);
// The folder of a multi-frame picture's frames in a group folder, created.
std::filesystem::path MakeFrameFolder(const OutputFolder& bitmapsFolder, const std::filesystem::path& groupFolder,
                                      int number);

// The picture a decoded 8-bit matrix is saved as: its indices over the
// colour table as an opaque 256-colour palette.
Picture IndexedPictureOf(const Matrix8& m, const ColourEntries& colours);
// The picture a decoded 16-bit matrix is saved as: each pixel converted by
// Ayuv16ToArgb, its alpha kept.
Picture ColourPictureOf(const Matrix16& m);
// A frame placed at the top left of a picture-sized matrix (frames are saved
// at the size of their picture): pixels it does not cover are 0, pixels
// beyond the picture are dropped and noted as a cut run.
template <typename Pixel>
PixelMatrix<Pixel> FitToPicture(PixelMatrix<Pixel> frame, uint32_t width, uint32_t height);

// Decoded pixels of a picture or of one of its frames, at the picture's size,
// as the window shows them and unpack saves them. Nothing for pictures the
// decoders do not handle or that have no pixels.
struct DecodedPicture {
  Picture picture;  // Indexed8 over the colour table, or Argb32
  DecodeNotes notes;
};
std::optional<DecodedPicture> DecodeForSaving(const BitmapsFile& file, const BitmapPicture& p, int frame,
                                              const ColourEntries& colours);

// What unpack did.
struct BitmapsUnpackResult {
  TBitmapHeader header;
  int pictures = 0;  // single picture files written
  int frames = 0;    // frame files written
  // Everything the user must know to trust the tree: files and folders that
  // could not be written, data that ends early or runs past its rows,
  // frames larger than their picture, pictures without pixels.
  std::vector<std::string> problems;

  std::string statusText() const { return "File unpacked ..."; }
};
inline constexpr const char* kBitmapsUnpackedMessage = "File \"bitmaps.bin\" unpacked ...";
// Shown after an unpack that has problems to report.
inline constexpr const char* kBitmapsUnpackProblems = "Not every picture was unpacked whole !";

// Bitmaps.bin of the Rom folder; refuses with Error(kBitmapsNotFound) when
// there is none.
std::filesystem::path LocateBitmapsFile(const std::filesystem::path& romFolder);

// Reads `bitmapsBin` whole (ReadBitmapsFile's refusals), records what
// compile needs in the settings (BITMAPS, FRAMES, BITMAPS_PICTURES) and
// writes every picture and frame of every group below `bitmapsFolder` in
// `format`, each through a temporary file. 8-bit pictures take the colour
// table as palette. Existing files are replaced; frame files of an earlier
// unpack that this one does not write again are removed, so that compile
// does not take them for frames. Failures of single files and folders are
// listed in the result and unpack goes on; at the end the digests of the
// files written are recorded (BITMAPS_ORIGIN). Progress: one step per
// picture, CountGroup * CountPicture in all; a cancel stops between pictures.
BitmapsUnpackResult UnpackBitmaps(const std::filesystem::path& bitmapsBin, const std::filesystem::path& bitmapsFolder,
                                  PictureFormat format, const ColourEntries& colours, IniFile& ini,
                                  Progress& progress);

}  // namespace kv
