/*
 * Reads a whole bitmaps.bin held in memory in three passes: the header from byte 0, the table of
 * CountGroup * CountPicture entries from byte 32, then the block each entry points to, with its
 * frames. Every range is checked against the file before it is read, and refusals go through the
 * reader's fail, which carries the file name and kBitmapsError. A Totals object lives for one
 * ReadPictures call and adds up frames and decodable pixels over all entries, so entries pointing
 * at shared blocks cannot list more work than the file's size allows. Case-blind file lookup and
 * the display texts sit beside the reader.
 */
#include "resources/bitmaps/bitmaps_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "core/common/ascii.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "core/common/limits.h"

namespace kv {

namespace {

// Checks [start, start + length) against the reader's data.
void RequireRange(const ByteReader& r, uint64_t start, uint64_t length, const std::string& what,
                  const char* piece) {
  // Compares length with the room left instead of adding start + length, so neither sum nor
  // difference can wrap: with size 100, start 90 and length 20, 20 > 10 refuses.
  if (start > r.size() || length > r.size() - start) {
    r.fail(fmt::format("{}: {} {} lies past the end of the file ({})", what, piece, HexRange(start, start + length),
                       HexOffset(r.size())));
  }
}

// What the pictures of a file add up to, against what its size allows.
class Totals {
 public:
  // Each frame needs at least a 36-byte header, so a file of 3600 bytes can hold no more than 100
  // frame headers.
  explicit Totals(const ByteReader& r)
      : r_(r),
        maxFrames_(r.size() / TFramePicture::kSize),
        // A file too small for the pixels of one largest picture may still hold one.
        maxPixels_(std::max(limits::kBitmapPixelsPerByte.allowed(r.size()), limits::kBitmapPixels.value)) {}

  // Width and height are 32-bit: their product cannot overflow.
  void requireSize(uint64_t width, uint64_t height, const std::string& what) const {
    if (limits::kBitmapPixels.exceeded(width * height)) {
      r_.fail(what + ": " +
              LimitPhrase(limits::kBitmapPixels, width * height, fmt::format("({} x {})", width, height)));
    }
  }

  // A decodable picture or frame of width x height.
  void addPixels(uint64_t width, uint64_t height, const std::string& what) {
    // A single oversized picture is refused by its own dimensions before it counts toward the
    // running total.
    requireSize(width, height, what);
    pixels_ += width * height;
    // The total runs over every entry of the file, so a block reached from several entries is
    // counted once per entry.
    if (pixels_ > maxPixels_) {
      r_.fail(what + ": " + LimitPhrase(limits::kBitmapPixelsPerByte, pixels_, "in the pictures so far", r_.size()));
    }
  }

  void addFrames(uint64_t count, const std::string& what) {
    // Frames are counted per entry too, so entries sharing one multi-frame block add its NumFrames
    // each time.
    frames_ += count;
    if (frames_ > maxFrames_) {
      r_.fail(fmt::format("{}: the pictures so far list {} frames, more than the {} frame headers a file of {} bytes "
                          "holds (entries share their frames)",
                          what, frames_, maxFrames_, r_.size()));
    }
  }

 private:
  const ByteReader& r_;
  const uint64_t maxFrames_;
  const uint64_t maxPixels_;
  uint64_t frames_ = 0;
  uint64_t pixels_ = 0;
};

}  // namespace

size_t BitmapsFile::frameCount() const {
  size_t n = 0;
  for (const BitmapPicture& p : pictures) n += p.frames.size();
  return n;
}

bool CheckBitmapsBytes(std::span<const uint8_t> bytes) {
  // Strictly longer than the 32-byte header, so a file holding the header alone is refused; only
  // the first four bytes are inspected.
  return bytes.size() > TBitmapHeader::kSize && IsBitmapsConstant(LoadU32(bytes.data()));
}

bool CheckBitmapsFile(const std::filesystem::path& file) {
  try {
    InputFile in(file);
    std::array<uint8_t, 4> head{};
    // A short read gives false, and read failures that throw Error are caught below.
    return in.size() > TBitmapHeader::kSize && in.readAt(0, head) == head.size() && IsBitmapsConstant(LoadU32(head.data()));
  } catch (const Error&) {
    return false;
  }
}

TBitmapHeader ReadBitmapHeader(ByteReader& r) {
  r.seek(0);
  return TBitmapHeader::read(r);
}

std::vector<TBitmapData> ReadBitmapTable(ByteReader& r, const TBitmapHeader& header) {
  // The group count is bounded before pictureCount is used, and pictureCount, the product of two
  // 16-bit values, fits in 32 bits, so count * 16 cannot overflow.
  if (limits::kBitmapGroups.exceeded(header.CountGroup)) r.fail(LimitPhrase(limits::kBitmapGroups, header.CountGroup));
  const uint64_t count = header.pictureCount();
  RequireRange(r, TBitmapHeader::kSize, count * TBitmapData::kSize, fmt::format("picture table of {} entries", count),
               "bytes");
  r.seek(TBitmapHeader::kSize);
  std::vector<TBitmapData> table;
  // Reserved only after the range check, so a damaged count cannot ask for more entries than the
  // file has bytes for.
  table.reserve(size_t(count));
  for (uint64_t i = 0; i < count; ++i) table.push_back(TBitmapData::read(r));
  return table;
}

std::vector<BitmapPicture> ReadPictures(ByteReader& r, const TBitmapHeader& header,
                                        const std::vector<TBitmapData>& table) {
  std::vector<BitmapPicture> pictures;
  pictures.reserve(table.size());
  Totals totals(r);
  for (size_t i = 0; i < table.size(); ++i) {
    BitmapPicture p;
    // Entries are group-major: with CountPicture 10, index 23 is group 3, picture 4. A
    // CountPicture of 0 leaves the table empty, so this division never runs.
    p.group = int(i / header.CountPicture) + 1;
    p.number = int(i % header.CountPicture) + 1;
    p.entry = table[i];
    const uint64_t offset = p.entry.OffsetPictFile;
    const std::string what = fmt::format("{} at {}", PictureLabel(p.group, p.number), HexOffset(offset));
    RequireRange(r, offset, TPictureData::kSize, what, "picture header");
    // The declared block length must lie in the file, but it is not compared with the data read
    // after the header.
    RequireRange(r, offset, p.entry.LengthPictFile, what, "picture block");
    r.seek(size_t(offset));
    p.header = TPictureData::read(r);
    p.kind = PictureKindOf(p.header.FlagsPict);
    const bool decodable = p.decodable();
    if (p.kind == PictureKind::Single) {
      p.dataOffset = r.tell();
      // A single picture's encoded pixels follow its 16-byte header directly.
      RequireRange(r, p.dataOffset, p.header.LengthDataPic, what, "picture data");
      if (decodable) totals.addPixels(p.header.WidthPict, p.header.HeigthPict, what);
    } else if (p.kind == PictureKind::Multi) {
      // The picture's own size is only bounded; its frames supply the pixels that count.
      if (decodable) totals.requireSize(p.header.WidthPict, p.header.HeigthPict, what);
      RequireRange(r, r.tell(), TMultiPicture::kSize, what, "frame list header");
      p.multi = TMultiPicture::read(r);
      // With 360 bytes left, at most 10 frames can follow; this bounds the reserve below by the
      // file's size.
      const uint64_t room = r.remaining() / TFramePicture::kSize;
      if (p.multi.NumFrames > room) {
        r.fail(fmt::format("{}: {} frames of at least {} bytes each do not fit in the {} bytes after {}", what,
                           p.multi.NumFrames, TFramePicture::kSize, r.remaining(), HexOffset(r.tell())));
      }
      totals.addFrames(p.multi.NumFrames, what);
      p.frames.reserve(p.multi.NumFrames);
      for (uint32_t f = 0; f < p.multi.NumFrames; ++f) {
        const std::string frameWhat = fmt::format("{}, frame {} at {}", what, f, HexOffset(r.tell()));
        BitmapFrame frame;
        frame.headerOffset = r.tell();
        RequireRange(r, frame.headerOffset, TFramePicture::kSize, frameWhat, "frame header");
        frame.header = TFramePicture::read(r);
        frame.dataOffset = r.tell();
        RequireRange(r, frame.dataOffset, frame.header.LengthFrame, frameWhat, "frame data");
        if (decodable) totals.addPixels(frame.header.WidthFrame, frame.header.HeigthFrame, frameWhat);
        // Frames are contiguous: the next header begins right after this frame's data.
        r.seek(size_t(frame.dataOffset + frame.header.LengthFrame));
        p.frames.push_back(frame);
      }
    }
    pictures.push_back(std::move(p));
  }
  return pictures;
}

BitmapsFile ReadBitmapsFile(std::vector<uint8_t> bytes, const std::string& name) {
  if (!CheckBitmapsBytes(bytes)) {
    const std::string why = bytes.size() <= TBitmapHeader::kSize
                                ? fmt::format("{} bytes, not longer than the {}-byte header", bytes.size(),
                                              TBitmapHeader::kSize)
                                : fmt::format("it begins with {}, not {}, {} or {}", Hex8(LoadU32(bytes.data())),
                                              Hex8(kBitmapsRunLiteral), Hex8(kBitmapsRunPairs2),
                                              Hex8(kBitmapsRunPairs3));
    // Only a wrong size or constant is Unsupported; later contradictions fail through the reader.
    throw Error(ErrorKind::Unsupported, kBitmapsError, name + ": " + why);
  }
  BitmapsFile file;
  file.bytes = std::move(bytes);
  ByteReader r(file.bytes, name, kBitmapsError);
  file.header = ReadBitmapHeader(r);
  const std::vector<TBitmapData> table = ReadBitmapTable(r, file.header);
  file.pictures = ReadPictures(r, file.header, table);
  return file;
}

BitmapsFile ReadBitmapsFile(const std::filesystem::path& file) {
  return ReadBitmapsFile(ReadWholeFile(file, limits::kBitmapsFile), PathToUtf8(file.filename()));
}

std::optional<std::filesystem::path> FindFileNoCase(const std::filesystem::path& folder, const std::string& name) {
  std::error_code ec;
  // The exact name is tried first; otherwise the folder is scanned, a directory error ends the
  // scan with nothing, and the first case-blind match in iteration order wins.
  if (std::filesystem::is_regular_file(folder / PathFromUtf8(name), ec)) return folder / PathFromUtf8(name);
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (EqualNoCase(PathToUtf8(it->path().filename()), name) && it->is_regular_file(ec)) return it->path();
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> FindBitmapsFile(const std::filesystem::path& romFolder) {
  return FindFileNoCase(romFolder, kBitmapsFileName);
}

std::string FormatPictText(uint16_t v) { return v > 0xFF ? Hex4(v) : Hex2(v); }

std::string BitmapsFoundText(const TBitmapHeader& header) {
  return fmt::format("Found {} groups  {} pictures", header.CountGroup, header.CountPicture);
}

}  // namespace kv
