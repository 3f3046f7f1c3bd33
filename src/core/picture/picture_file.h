#pragma once

// Picture files of either format: read by what the file holds, written in
// the format the caller chooses, always through a temporary file.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/picture/picture.h"
#include "core/picture/png_file.h"

namespace kv {

// Reads a BMP or PNG held in memory, told apart by their signatures; any
// other content is refused with Error(kPictureError) naming `name`.
Picture DecodePicture(std::span<const uint8_t> data, const std::string& name);

// Reads a BMP or PNG file (DecodeBmp, DecodePng), whatever its extension.
Picture ReadPicture(const std::filesystem::path& file);

// ReadPicture for callers that need the raw index plane: refuses with
// Error(kPictureError) any picture that is not 8-bit palette-indexed (an
// 8-bit grey PNG counts: its grey levels are the indices).
Picture ReadIndexedPicture(const std::filesystem::path& file);

// EncodeBmp or EncodePng by `format`.
std::vector<uint8_t> EncodePicture(const Picture& picture, PictureFormat format, const std::string& name,
                                   const PngOptions& options = {});

// Writes the picture to `file` in `format` through a temporary file renamed
// over the target when complete; on a refusal nothing is written.
void WritePicture(const std::filesystem::path& file, const Picture& picture, PictureFormat format,
                  const PngOptions& options = {});

}  // namespace kv
