#pragma once

// Reading bitmaps.bin: the header, the picture table and every picture
// block, all checked against the file before anything is decoded.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/common/byte_io.h"
#include "resources/bitmaps/bitmaps_format.h"

namespace kv {

// One frame of a multi-frame picture: its header and where its encoded
// pixels lie in the file.
struct BitmapFrame {
  TFramePicture header;
  uint64_t headerOffset = 0;
  uint64_t dataOffset = 0;  // LengthFrame bytes from here
};

// One entry of the picture table with the block it points to.
struct BitmapPicture {
  int group = 0;   // from 1
  int number = 0;  // within the group, from 1
  TBitmapData entry;
  TPictureData header;
  PictureKind kind = PictureKind::Other;
  // Single pictures: LengthDataPic bytes of encoded pixels from here.
  uint64_t dataOffset = 0;
  // Multi-frame pictures.
  TMultiPicture multi;
  std::vector<BitmapFrame> frames;

  uint64_t offset() const { return entry.OffsetPictFile; }
  // Whether the decoders handle its pixels (8 or 16 bits per pixel).
  bool decodable() const { return kind != PictureKind::Other && (header.PixelPict == 8 || header.PixelPict == 16); }
};

// A whole bitmaps.bin in memory with its records.
struct BitmapsFile {
  std::vector<uint8_t> bytes;
  TBitmapHeader header;
  std::vector<BitmapPicture> pictures;  // table order

  // The encoded pixels of a single picture or of a frame.
  std::span<const uint8_t> data(const BitmapPicture& p) const { return slice(p.dataOffset, p.header.LengthDataPic); }
  std::span<const uint8_t> data(const BitmapFrame& f) const { return slice(f.dataOffset, f.header.LengthFrame); }
  // Picture `number` of `group` (both from 1).
  const BitmapPicture& at(int group, int number) const {
    return pictures.at(size_t(group - 1) * header.CountPicture + size_t(number - 1));
  }
  size_t frameCount() const;

 private:
  std::span<const uint8_t> slice(uint64_t offset, uint64_t length) const {
    return std::span<const uint8_t>(bytes).subspan(size_t(offset), size_t(length));
  }
};

// Whether `bytes` (a whole file) is longer than 32 bytes and begins with one
// of the three format constants. Nothing else is checked.
bool CheckBitmapsBytes(std::span<const uint8_t> bytes);
// The same for a file on disk, reading only its first bytes; false when it
// cannot be read.
bool CheckBitmapsFile(const std::filesystem::path& file);

// The 32-byte header at the reader's start.
TBitmapHeader ReadBitmapHeader(ByteReader& r);
// The CountGroup * CountPicture table entries from byte 32; refuses more
// than limits::kBitmapGroups groups, and a table that the file cannot hold,
// before reading any of it.
std::vector<TBitmapData> ReadBitmapTable(ByteReader& r, const TBitmapHeader& header);
// Every picture block the table points to. Refuses, naming the group, the
// picture and the offset: a block, its data or a frame past the end of the
// file, frame counts that cannot fit, and decodable pictures or frames of
// more than limits::kBitmapPixels pixels. Refuses too a table whose entries,
// sharing their blocks, list more frames than the file has frame headers
// for, or more pixels in all than limits::kBitmapPixelsPerByte per byte of the
// file. Pictures of other kinds are listed with their header only.
std::vector<BitmapPicture> ReadPictures(ByteReader& r, const TBitmapHeader& header,
                                        const std::vector<TBitmapData>& table);

// All of the above on a whole file in memory; every refusal is
// Error(kBitmapsError) with `name` in the detail (Unsupported when the
// file is not a bitmaps file at all, Damaged when it contradicts itself).
BitmapsFile ReadBitmapsFile(std::vector<uint8_t> bytes, const std::string& name);
BitmapsFile ReadBitmapsFile(const std::filesystem::path& file);

// The file of `name` in `folder`, its letter case ignored ("Bitmaps.bin"
// finds bitmaps.bin); nothing when there is none.
std::optional<std::filesystem::path> FindFileNoCase(const std::filesystem::path& folder, const std::string& name);
// Bitmaps.bin in the Rom folder.
std::optional<std::filesystem::path> FindBitmapsFile(const std::filesystem::path& romFolder);

// The "Format" cell of a picture: "0x" and two upper-case hex digits, four
// when the value needs more than two ("0x07", "0x0102").
std::string FormatPictText(uint16_t v);

// "Found G groups  P pictures".
std::string BitmapsFoundText(const TBitmapHeader& header);

}  // namespace kv
