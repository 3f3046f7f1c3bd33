/*
 * Reads and writes picture files by choosing the codec from the data's leading bytes when reading
 * and from the caller's PictureFormat when writing. The file name, in UTF-8, is the name shown in
 * every error.
 */
#include "core/picture/picture_file.h"

#include "core/common/error.h"
#include "core/common/file_io.h"
#include "core/common/output_file.h"
#include "core/picture/bmp_file.h"

namespace kv {

Picture DecodePicture(std::span<const uint8_t> data, const std::string& name) {
  // Only the two leading bytes 'B' 'M' are tested, and they are tried before the PNG signature.
  if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') return DecodeBmp(data, name);
  if (IsPngSignature(data)) return DecodePng(data, name);
  throw PictureError(ErrorKind::Unsupported, name, "neither a BMP nor a PNG picture");
}

Picture ReadPicture(const std::filesystem::path& file) {
  const std::vector<uint8_t> data = ReadWholeFile(file, limits::kPictureFile);
  return DecodePicture(data, PathToUtf8(file));
}

Picture ReadIndexedPicture(const std::filesystem::path& file) {
  Picture picture = ReadPicture(file);
  if (!picture.isIndexed()) {
    throw PictureError(ErrorKind::Unsupported, PathToUtf8(file), "not an 8-bit palette picture");
  }
  return picture;
}

// Any format other than Png is encoded as BMP.
std::vector<uint8_t> EncodePicture(const Picture& picture, PictureFormat format, const std::string& name,
                                   const PngOptions& options) {
  return format == PictureFormat::Png ? EncodePng(picture, name, options) : EncodeBmp(picture, name);
}

void WritePicture(const std::filesystem::path& file, const Picture& picture, PictureFormat format,
                  const PngOptions& options) {
  // The whole file is encoded first, so a refused picture throws before WriteFileAtomically
  // touches the disk.
  WriteFileAtomically(file, EncodePicture(picture, format, PathToUtf8(file), options));
}

}  // namespace kv
