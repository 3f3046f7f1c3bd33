/*
 * Compiles the picture tree back into a bitmaps file in the Rom folder. CompileBitmaps validates
 * the settings through ReadBitmapIni, checks the group and picture folders, and writes the file
 * header and a zero-filled offset table. It then asks Compiler::block for each picture in
 * group-major order and fills the table in once every block is written. For each picture, block
 * either copies the block unpack read (when the Rom folder's Bitmaps.bin and the picture's files
 * still match the origin digests), encodes the picture file or frame files, or rebuilds a picture
 * unpack wrote no files for from its record. block sets the current group, number and index, which
 * the other Compiler methods read.
 */
#include "resources/bitmaps/bitmaps_compile.h"

#include <fmt/format.h>

#include <array>
#include <unordered_map>
#include <unordered_set>

#include "core/common/byte_io.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "core/common/limits.h"
#include "core/common/output_file.h"
#include "core/picture/picture_file.h"
#include "resources/bitmaps/bitmaps_codec.h"
#include "resources/bitmaps/bitmaps_file.h"
#include "resources/bitmaps/bitmaps_unpack.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void RefuseSettings(const std::string& detail) {
  throw Error(ErrorKind::Refused, kBitmapsSettingsError, detail);
}

// A folder without a trailing separator, for comparisons and its name.
fs::path Bare(const fs::path& folder) {
  // Example: "a/b/" normalises to a path with an empty filename, so its parent "a/b" is used,
  // while "a/b" stays as it is.
  fs::path p = folder.lexically_normal();
  return p.has_filename() ? p : p.parent_path();
}

bool SameFolder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // weakly_canonical resolves relative parts and links where it can. When it fails, the bare path
  // is compared as given, and the outer Bare drops any trailing separator the result keeps.
  fs::path ca = fs::weakly_canonical(Bare(a), ec);
  if (ec) ca = Bare(a);
  fs::path cb = fs::weakly_canonical(Bare(b), ec);
  if (ec) cb = Bare(b);
  return Bare(ca) == Bare(cb);
}

std::unordered_set<std::string> Listing(const fs::path& folder) {
  std::unordered_set<std::string> names;
  std::error_code ec;
  // A missing or unreadable folder stops the loop and yields the names read so far, possibly none,
  // rather than an error.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.insert(PathToUtf8(it->path().filename()));
  }
  return names;
}

bool HasPixels(const PictureRecord& r) {
  return (r.PixelPict == 8 || r.PixelPict == 16) && r.WidthPict != 0 && r.HeigthPict != 0;
}

// Whether unpack wrote a picture file or frame files for the picture.
bool ExpectsFiles(const PictureRecord& r) {
  // A Frames record with no frames, or with a depth or size that has no pixels, expects nothing,
  // and so does None. CheckImageFolders and block both use this to decide when absent files are
  // allowed.
  switch (r.store) {
    case PictureStore::File:
      return true;
    case PictureStore::Frames:
      return r.frames > 0 && HasPixels(r);
    case PictureStore::None:
      break;
  }
  return false;
}

std::string PictureNames(const std::vector<int>& numbers) {
  std::string out;
  for (int n : numbers) out += (out.empty() ? "" : ", ") + ThreeDigits(uint32_t(n));
  return out;
}

// The attributes a picture is compiled with.
struct Attributes {
  uint8_t FlagsPict = 0;
  uint8_t PixelPict = 0;
  uint16_t FormatPict = 0;
  uint32_t TranspColPict = 0;

  bool sameAs(const TPictureData& h) const {
    return FlagsPict == h.FlagsPict && PixelPict == h.PixelPict && FormatPict == h.FormatPict &&
           TranspColPict == h.TranspColPict;
  }
};

// The picture files of one picture in the tree.
struct Sources {
  std::optional<fs::path> single;
  std::vector<fs::path> frames;  // _000, _001, ... up to the first missing, at most 256
};

class Compiler {
 public:
  Compiler(const BitmapsCompileRequest& request, const TBitmapHeader& header, const BitmapsSettings& stored,
           const std::optional<std::vector<PictureRecord>>& records, std::vector<uint32_t> frameValues,
           const std::optional<UnpackOrigin>& origin, const std::optional<BitmapsFile>& originals,
           BitmapsCompileResult& result)
      : request_(request), header_(header), stored_(stored), records_(records), frameValues_(std::move(frameValues)),
        origin_(origin), originals_(originals), result_(result) {
    if (records_) {
      // Each picture's first frame among all frames of the file, as FRAMES counts them.
      uint32_t n = 0;
      // Example: records stored as File, Frames 3 and Frames 2 give first frames 0, 0 and 3. Other
      // stores add nothing, so FRAMES is read as the frames of Frames records only, in table
      // order.
      for (const PictureRecord& r : *records_) {
        firstFrame_.push_back(n);
        if (r.store == PictureStore::Frames) n += r.frames;
      }
    }
  }

  // The picture block (header and data) of picture `number` of `group`.
  std::vector<uint8_t> block(int group, int number, size_t index) {
    // These fields are the current picture for original(), frameValue, attributes and the error
    // labels, so block must set them before any of those run for a picture.
    group_ = group;
    number_ = number;
    index_ = index;
    label_ = PictureLabel(group, number);
    const fs::path groupFolder = request_.folder / GroupFolderName(group);
    const Sources sources = Find(groupFolder, number);
    const PictureRecord* record = records_ ? &(*records_)[index] : nullptr;
    // Only a recorded picture with no files, for which unpack wrote none either, is copied or
    // rebuilt. A single file wins over a frame folder. Otherwise multi runs, and with no frame
    // files it writes a block of zero frames.
    if (record && !sources.single && sources.frames.empty() && !ExpectsFiles(*record)) return kept(*record);
    if (sources.single) return single(*sources.single, attributes(record, PictureKind::Single));
    return multi(sources.frames, attributes(record, PictureKind::Multi), record);
  }

 private:
  Sources Find(const fs::path& groupFolder, int number) const {
    Sources s;
    const fs::path single = groupFolder / PictureFileName(number, request_.format);
    std::error_code ec;
    if (fs::is_regular_file(single, ec)) {
      s.single = single;
      return s;
    }
    const fs::path folder = groupFolder / ThreeDigits(uint32_t(number));
    if (!fs::is_directory(folder, ec)) return s;
    const auto names = Listing(folder);
    // Frames are taken in order from frame 0 until the first name that is not in the listing or is
    // not a regular file, so a gap drops every later frame.
    for (uint32_t f = 0; f < 256; ++f) {
      const std::string name = FrameFileName(f, request_.format);
      if (!names.count(name) || !fs::is_regular_file(folder / name, ec)) break;
      s.frames.push_back(folder / name);
    }
    return s;
  }

  // The picture's own attributes (or the first picture's), with the kind
  // its files give: single 0x01, 0x11, 0x81; multi-frame 0x05, 0x85.
  Attributes attributes(const PictureRecord* record, PictureKind kind) const {
    Attributes a;
    if (record) {
      a = {record->FlagsPict, record->PixelPict, record->FormatPict, record->TranspColPict};
    } else {
      // Without records, every picture takes the file-wide attributes stored under BITMAPS,
      // narrowed to their field sizes.
      a = {uint8_t(stored_.FlagsPict), uint8_t(stored_.PixelPict), uint16_t(stored_.FormatPict), stored_.TrColPict};
    }
    const uint8_t flags = a.FlagsPict;
    const PictureKind own = PictureKindOf(flags);
    if (own != kind) {
      // The kind is switched by 0x04. For example, FlagsPict 0x81 with frame files is tried as
      // 0x85. The picture is refused when PictureKindOf does not give the changed value the kind
      // the files need, or when the stored flags are of neither kind.
      const uint8_t changed = kind == PictureKind::Multi ? uint8_t(flags + 0x04) : uint8_t(flags - 0x04);
      if (own == PictureKind::Other || PictureKindOf(changed) != kind) {
        RefuseSettings(fmt::format("{}: FlagsPict {} has no {} form, yet the folder holds {}", label_, Hex2(flags),
                                   kind == PictureKind::Multi ? "multi-frame" : "single-picture",
                                   kind == PictureKind::Multi ? "frames for it" : "a single picture file for it"));
      }
      a.FlagsPict = changed;
    }
    if (a.PixelPict != 8 && a.PixelPict != 16) {
      RefuseSettings(fmt::format("{}: PixelPict {}: only 8- and 16-bit pictures can be encoded", label_,
                                 Hex2(a.PixelPict)));
    }
    return a;
  }

  // A picture file read whole, with its digest.
  struct FileBytes {
    std::vector<uint8_t> bytes;
    FileDigest digest;
  };
  static FileBytes Load(const fs::path& path) {
    // Reading is bounded by limits::kPictureFile. The digest is compared with the one unpack
    // recorded to tell whether the file was edited.
    FileBytes f{ReadWholeFile(path, limits::kPictureFile), {}};
    f.digest = FileDigest::of(f.bytes);
    return f;
  }

  // Whether the file with this key is the one unpack wrote from the
  // Bitmaps.bin that is still in the Rom folder.
  bool unchanged(const std::string& key, const FileDigest& digest) const {
    // Without both the origin record and the matching original file, nothing can be copied, so
    // every file counts as changed and is encoded afresh.
    if (!origin_ || !originals_) return false;
    const auto it = origin_->files.find(key);
    return it != origin_->files.end() && it->second == digest;
  }

  const BitmapPicture* original() const {
    return originals_ ? &originals_->at(group_, number_) : nullptr;
  }

  // The encoded pixels of a picture read from a file.
  std::vector<uint8_t> encode(const Picture& picture, const Attributes& a, const std::string& name) const {
    if (a.PixelPict == 8) {
      // 8-bit pictures must consist of colour table colours. The file's constant chooses
      // run-literal or run-pair packets, for frames as well as pictures. Any other depth reaching
      // here is 16, because attributes refuses the rest.
      const std::vector<uint8_t> indices = ColourTableIndices(picture, request_.colours, name);
      return Encode8(header_.BmpFileConst, indices, picture.width, picture.height);
    }
    const Picture argb = ToArgb32(picture);
    return EncodeRuns16(argb.pixels, picture.width, picture.height);
  }

  void checkSize(const Picture& picture, const std::string& name) const {
    if (picture.width > kMaxBitmapSide || picture.height > kMaxBitmapSide) {
      throw PictureError(ErrorKind::Refused, name,
                         fmt::format("{} x {} pixels: a picture holds at most {} x {}", picture.width, picture.height,
                                     kMaxBitmapSide, kMaxBitmapSide));
    }
    // The product is taken in 64 bits so that two large sides cannot wrap before the limit check.
    const uint64_t pixels = uint64_t(picture.width) * picture.height;
    if (limits::kBitmapPixels.exceeded(pixels)) {
      throw PictureError(ErrorKind::Refused, name,
                         LimitPhrase(limits::kBitmapPixels, pixels,
                                     fmt::format("({} x {})", picture.width, picture.height)));
    }
  }

  std::vector<uint8_t> single(const fs::path& path, const Attributes& a) {
    const FileBytes file = Load(path);
    const BitmapPicture* orig = original();
    // The original block is copied whole only when it is a single picture with the same four
    // attributes and the file's bytes are the ones unpack wrote. Its width, height and length then
    // come from the original header.
    if (orig && orig->kind == PictureKind::Single && a.sameAs(orig->header) &&
        unchanged(PictureKey(group_, number_), file.digest)) {
      ++result_.kept;
      ByteWriter w;
      orig->header.write(w);
      w.bytes(originals_->data(*orig));
      return w.take();
    }
    const std::string name = PathToUtf8(path);
    const Picture picture = DecodePicture(file.bytes, name);
    checkSize(picture, name);
    const std::vector<uint8_t> data = encode(picture, a, name);
    ++result_.encoded;
    TPictureData h{a.FlagsPict, a.PixelPict, uint16_t(picture.width), uint16_t(picture.height), a.FormatPict,
                   a.TranspColPict, checkedLength(data.size())};
    ByteWriter w;
    h.write(w);
    w.bytes(data);
    return w.take();
  }

  std::vector<uint8_t> multi(const std::vector<fs::path>& frames, const Attributes& a, const PictureRecord* record) {
    const BitmapPicture* orig = original();
    // encode reads only the depth from the attributes, so original frames can be reused when the
    // depth matches, whatever the flags, format and transparency.
    const bool origUsable = orig && orig->kind == PictureKind::Multi && orig->header.PixelPict == a.PixelPict;
    ByteWriter body;
    TMultiPicture{uint32_t(frames.size()), 0}.write(body);
    // With no frame files, the size stays the record's, or 0 without a record. Otherwise frame 0
    // sets it.
    uint32_t width = record ? record->WidthPict : 0, height = record ? record->HeigthPict : 0;
    std::string frame0;
    for (uint32_t f = 0; f < frames.size(); ++f) {
      const std::string name = PathToUtf8(frames[f]);
      const FileBytes file = Load(frames[f]);
      const uint32_t dw3 = frameValue(f, record);
      // A frame is reused only when the original has a frame at that position and the file matches
      // the digest recorded under its frame key. Its header is copied with the FRAMES value put in
      // DW_3_xxxMulti.
      if (origUsable && f < orig->frames.size() && unchanged(FrameKey(group_, number_, f), file.digest)) {
        // Unpack wrote the frame at its picture's size.
        sizeOfFrame(f, orig->header.WidthPict, orig->header.HeigthPict, name, width, height, frame0);
        TFramePicture h = orig->frames[f].header;
        h.DW_3_xxxMulti = dw3;
        h.write(body);
        body.bytes(originals_->data(orig->frames[f]));
        ++result_.kept;
        continue;
      }
      const Picture picture = DecodePicture(file.bytes, name);
      checkSize(picture, name);
      sizeOfFrame(f, picture.width, picture.height, name, width, height, frame0);
      const std::vector<uint8_t> data = encode(picture, a, name);
      TFramePicture h;
      h.NumberFrame = f;
      h.WidthFrame = picture.width;
      h.HeigthFrame = picture.height;
      h.DW_3_xxxMulti = dw3;
      // New frames carry their frame number both in NumberFrame and in DW_5_xxxMulti.
      h.DW_5_xxxMulti = f;
      h.LengthFrame = checkedLength(data.size());
      h.write(body);
      body.bytes(data);
      ++result_.encoded;
    }
    // The picture's data length covers the multi-frame header plus every frame header and frame
    // data in body.
    TPictureData h{a.FlagsPict, a.PixelPict, uint16_t(width), uint16_t(height), a.FormatPict, a.TranspColPict,
                   checkedLength(body.size())};
    ByteWriter w;
    h.write(w);
    w.bytes(body.data());
    return w.take();
  }

  // Frame 0 gives the picture its size; every other frame must have it.
  void sizeOfFrame(uint32_t f, uint32_t w, uint32_t h, const std::string& name, uint32_t& width, uint32_t& height,
                   std::string& frame0) const {
    // Example: frame 0 at 32 x 24 makes the picture 32 x 24, and a later 32 x 25 frame is refused,
    // naming frame 0's file.
    if (f == 0) {
      width = w;
      height = h;
      frame0 = name;
      return;
    }
    if (w != width || h != height) {
      throw PictureError(ErrorKind::Refused, name,
                         fmt::format("{} x {} pixels, while frame 0 of its picture (\"{}\") is {} x {}: every frame "
                                     "of a picture has the same size",
                                     w, h, frame0, width, height));
    }
  }

  uint32_t frameValue(uint32_t f, const PictureRecord* record) {
    if (record) {
      // Frames added since unpack have no value of their own.
      const size_t n = size_t(firstFrame_[index_]) + f;
      return f < record->frames && n < frameValues_.size() ? frameValues_[n] : 0;
    }
    // Without records, values are handed out in compile order across all pictures, one per frame.
    // nextFrame_ carries the count from one picture to the next.
    const size_t n = nextFrame_++;
    return n < frameValues_.size() ? frameValues_[n] : 0;
  }

  // A picture that unpack wrote no file for: copied from Bitmaps.bin, or
  // rebuilt from its record when it holds no data.
  std::vector<uint8_t> kept(const PictureRecord& record) {
    const BitmapPicture* orig = original();
    ByteWriter w;
    // The original bytes are copied only when the original's attributes match the record. Its
    // block runs from its header to the end of its data. For a multi-frame picture it runs to the
    // end of its last frame's data, or just past the multi-frame header when it has no frames.
    if (orig && Attributes{record.FlagsPict, record.PixelPict, record.FormatPict, record.TranspColPict}.sameAs(orig->header)) {
      const std::span<const uint8_t> bytes = originals_->bytes;
      uint64_t end = orig->offset() + TPictureData::kSize + orig->header.LengthDataPic;
      if (orig->kind == PictureKind::Multi) {
        end = orig->frames.empty() ? orig->offset() + TPictureData::kSize + TMultiPicture::kSize
                                   : orig->frames.back().dataOffset + orig->frames.back().header.LengthFrame;
      }
      // A block whose end would pass the end of the file is not copied and falls through to
      // rebuilding.
      if (end <= bytes.size()) {
        ++result_.kept;
        w.bytes(bytes.subspan(size_t(orig->offset()), size_t(end - orig->offset())));
        return w.take();
      }
    }
    TPictureData h{record.FlagsPict, record.PixelPict, record.WidthPict, record.HeigthPict, record.FormatPict,
                   record.TranspColPict, 0};
    // Rebuilt blocks carry the record's attributes and size. A Frames record with no frames
    // becomes a header whose data is one empty multi-frame header.
    if (record.store == PictureStore::Frames && record.frames == 0) {
      h.LengthDataPic = TMultiPicture::kSize;
      h.write(w);
      TMultiPicture{}.write(w);
      return w.take();
    }
    // A None record with no data and a kind other than multi becomes a bare header. Any other
    // picture needs bytes that only the original can supply, so it ends in the error below.
    if (record.store == PictureStore::None && record.dataLength == 0 && PictureKindOf(record.FlagsPict) != PictureKind::Multi) {
      h.write(w);
      return w.take();
    }
    throw Error(ErrorKind::NotFound, kBitmapsError,
                fmt::format("{}: its data was not unpacked into picture files; compile copies it from the "
                            "Bitmaps.bin it was unpacked from, and the Rom folder no longer holds that file unchanged",
                            label_));
  }

  uint32_t checkedLength(size_t n) const {
    // Leaves room for a picture header, so the length plus that header still fits in a 32-bit
    // field.
    if (n > 0xFFFFFFFFu - TPictureData::kSize) {
      throw Error(ErrorKind::Refused, kBitmapsError, fmt::format("{}: {} bytes of data do not fit in the file", label_, n));
    }
    return uint32_t(n);
  }

  // These refer to the caller's objects, so the Compiler must not outlive the values passed to its
  // constructor.
  const BitmapsCompileRequest& request_;
  const TBitmapHeader& header_;
  const BitmapsSettings& stored_;
  const std::optional<std::vector<PictureRecord>>& records_;
  std::vector<uint32_t> frameValues_;
  const std::optional<UnpackOrigin>& origin_;
  const std::optional<BitmapsFile>& originals_;
  BitmapsCompileResult& result_;
  std::vector<uint32_t> firstFrame_;
  size_t nextFrame_ = 0;
  int group_ = 0;
  int number_ = 0;
  size_t index_ = 0;
  std::string label_;
};

// The Bitmaps.bin that the last unpack read, when the Rom folder still
// holds it unchanged and the tree is in the format unpack wrote.
std::optional<BitmapsFile> Originals(const std::optional<UnpackOrigin>& origin, const fs::path& romFolder,
                                     PictureFormat format) {
  // When the tree is in a different format from the one unpack wrote, the recorded digests do not
  // describe these files, so nothing is copied.
  if (!origin || origin->format != format) return std::nullopt;
  const auto path = FindBitmapsFile(romFolder);
  if (!path) return std::nullopt;
  try {
    std::vector<uint8_t> bytes = ReadWholeFile(*path);
    // The Rom folder's Bitmaps.bin must match unpack's digest exactly, or its blocks might not be
    // those the picture digests were taken against.
    if (FileDigest::of(bytes) != origin->source) return std::nullopt;
    return ReadBitmapsFile(std::move(bytes), PathToUtf8(path->filename()));
  } catch (const Error& e) {
    if (e.kind() == ErrorKind::Cancelled) throw;
    return std::nullopt;
  }
}

}  // namespace

TBitmapHeader ReadBitmapIni(const IniFile& ini) {
  const BitmapsSettings s = ReadBitmapsSettings(ini);
  using namespace bitmaps_ini;
  if (!IsBitmapsConstant(s.FileConst)) {
    RefuseSettings(fmt::format("[{}] {} is {}, not the format constant of a bitmaps.bin: unpack bitmaps.bin first",
                               kSection, kFileConst, Hex8(s.FileConst)));
  }
  // The counts must fit the 16-bit header fields, and FormatBitmaps must fit its byte, so the
  // narrowing casts below keep every value.
  for (auto [key, value] : {std::pair{kCountGroup, s.CountGroup}, std::pair{kCountPicture, s.CountPicture}}) {
    if (value < 0 || value > 0xFFFF) RefuseSettings(fmt::format("[{}] {} is {}, not 0 to 65535", kSection, key, value));
  }
  if (s.FormatBitmaps > 0xFF) RefuseSettings(fmt::format("[{}] {} {} does not fit in a byte", kSection, kFormatBitmaps, Hex8(s.FormatBitmaps)));
  if (s.LengthHeaderFile != TBitmapHeader::kSize || s.LengthHeaderPict != TPictureData::kSize) {
    RefuseSettings(fmt::format("[{}] {} {} and {} {}: the table begins at byte 32 and picture headers are 16 bytes "
                               "long, so offsets computed from other lengths would not point at the pictures",
                               kSection, kLengthHeaderFile, Hex4(s.LengthHeaderFile), kLengthHeaderPict,
                               Hex4(s.LengthHeaderPict)));
  }
  TBitmapHeader h;
  h.BmpFileConst = s.FileConst;
  h.LenghtHdrBmp = uint16_t(s.LengthHeaderFile);
  h.LengthHdrPict = uint16_t(s.LengthHeaderPict);
  h.CountGroup = uint16_t(s.CountGroup);
  h.CountPicture = uint16_t(s.CountPicture);
  h.FormatBitmap = uint8_t(s.FormatBitmaps);
  return h;
}

PictureFormat FormatForFolder(const fs::path& folder, PictureFormat current) {
  // Bare lets a folder given with a trailing separator still match by its name. Any other name
  // keeps the current format.
  const std::string name = PathToUtf8(Bare(folder).filename());
  if (name == PictureFolderName(PictureFormat::Bmp)) return PictureFormat::Bmp;
  if (name == PictureFolderName(PictureFormat::Png)) return PictureFormat::Png;
  return current;
}

ImageFolderCheck CheckImageFolders(const TBitmapHeader& header, const fs::path& folder, PictureFormat format,
                              const std::vector<PictureRecord>* records) {
  std::vector<int> missing;
  std::error_code ec;
  for (int g = 1; g <= header.CountGroup; ++g) {
    if (!fs::is_directory(folder / GroupFolderName(g), ec)) missing.push_back(g);
  }
  auto groups = [&] {
    std::string out;
    for (int g : missing) out += (out.empty() ? "" : ", ") + GroupFolderName(g);
    return out;
  };
  // With CountGroup 0 nothing can be missing, the loops do nothing and the check passes.
  if (header.CountGroup > 0 && missing.size() == header.CountGroup) {
    return {1, fmt::format("\"{}\" holds none of the folders Group #1 to Group #{}", PathToUtf8(folder), header.CountGroup)};
  }
  if (!missing.empty()) return {2, fmt::format("\"{}\" lacks {}", PathToUtf8(folder), groups())};
  for (int g = 1; g <= header.CountGroup; ++g) {
    const auto names = Listing(folder / GroupFolderName(g));
    std::vector<int> absent;
    for (int p = 1; p <= header.CountPicture; ++p) {
      // Example: CountPicture 10, group 2, picture 3 gives index 12, the same group-major order as
      // the records and the compile loop.
      const size_t index = size_t(g - 1) * header.CountPicture + size_t(p - 1);
      // Every picture needs a file when there are no records or it lies past them. A picture
      // counts as present when its group holds its picture file or an entry named by its
      // three-digit number.
      const bool needed = !records || index >= records->size() || ExpectsFiles((*records)[index]);
      if (needed && !names.count(PictureFileName(p, format)) && !names.count(ThreeDigits(uint32_t(p)))) absent.push_back(p);
    }
    // The first group that lacks pictures gives result 3, and later groups are not checked.
    if (!absent.empty()) {
      return {3, fmt::format("{} of \"{}\" lacks {} {}", GroupFolderName(g), PathToUtf8(folder),
                             absent.size() == 1 ? "picture" : "pictures", PictureNames(absent))};
    }
  }
  return {};
}

std::vector<uint8_t> ColourTableIndices(const Picture& picture, const ColourEntries& colours, const std::string& name) {
  std::unordered_map<uint32_t, uint8_t> byColour;
  // Filled from the last index down, so that when two table entries share an RGB value the lower
  // index wins. Table alpha is ignored.
  for (int i = kColourCount - 1; i >= 0; --i) byColour[colours[size_t(i)] & 0xFFFFFF] = uint8_t(i);
  const uint32_t width = picture.width;
  // Positions are reported as x = at % width and y = at / width. Example: at 25 with width 10 is
  // (5, 2).
  auto refuse = [&](size_t at, const std::string& why) {
    throw PictureError(ErrorKind::Refused, name,
                       fmt::format("{} at ({}, {}): an 8-bit picture holds colours of the colour table only", why,
                                   at % width, at / width));
  };
  // Only fully opaque pixels of a table colour pass. refuse throws, so a miss never reaches the
  // return.
  auto indexOf = [&](uint32_t argb, size_t at) -> uint8_t {
    if ((argb >> 24) != 0xFF) refuse(at, fmt::format("a translucent pixel (alpha {})", argb >> 24));
    const auto it = byColour.find(argb & 0xFFFFFF);
    if (it == byColour.end()) refuse(at, fmt::format("the colour #{:06X}, not in the colour table,", argb & 0xFFFFFF));
    return it->second;
  };
  std::vector<uint8_t> out(picture.pixelCount());
  if (picture.isIndexed()) {
    // Each palette index is looked at once, at its first pixel.
    std::array<int, 256> map;
    map.fill(-1);
    for (size_t i = 0; i < out.size(); ++i) {
      const uint8_t index = picture.indices[i];
      if (map[index] < 0) {
        if (index >= picture.palette.size()) {
          refuse(i, fmt::format("index {} beyond the file's palette of {} colours", index, picture.palette.size()));
        }
        const uint32_t colour = picture.palette[index];
        // A palette entry that is opaque and equals the table entry at the same index keeps that
        // index, even when a lower index has the same RGB. Any other entry is looked up by colour.
        map[index] = (colour >> 24) == 0xFF && (colour & 0xFFFFFF) == (colours[index] & 0xFFFFFF) ? index : indexOf(colour, i);
      }
      out[i] = uint8_t(map[index]);
    }
    return out;
  }
  // Pixels are not indexed here, so a run of one colour is looked up once. cached covers the first
  // pixel, whose colour may equal the initial lastColour of 0.
  uint32_t lastColour = 0;
  uint8_t lastIndex = 0;
  bool cached = false;
  for (size_t i = 0; i < out.size(); ++i) {
    const uint32_t c = picture.pixels[i];
    if (!cached || c != lastColour) {
      lastIndex = indexOf(c, i);
      lastColour = c;
      cached = true;
    }
    out[i] = lastIndex;
  }
  return out;
}

fs::path BitmapsModPath(const fs::path& romFolder) {
  // An existing mod file is reused under whatever case its name has in the folder, so compile
  // writes over it rather than beside it.
  if (auto existing = FindFileNoCase(romFolder, kBitmapsModName)) return *existing;
  return romFolder / kBitmapsModName;
}

BitmapsCompileResult CompileBitmaps(const BitmapsCompileRequest& request, const IniFile& ini, Progress& progress) {
  if (SameFolder(request.folder, request.bitmapsFolder)) {
    throw Error(ErrorKind::Refused, kSelectFolderError,
                "\"" + PathToUtf8(request.folder) + "\" is the bitmaps folder itself; choose its BMP or PNG folder");
  }
  BitmapsCompileRequest req = request;
  // A folder named like a format's folder sets the format, overriding the request.
  req.format = FormatForFolder(request.folder, request.format);
  BitmapsCompileResult result;
  result.format = req.format;

  const TBitmapHeader header = ReadBitmapIni(ini);
  const BitmapsSettings stored = ReadBitmapsSettings(ini);
  // The records are read before the folder check so that pictures unpack wrote no files for are
  // not reported missing.
  const auto records = ReadPictureRecords(ini, header.CountGroup, header.CountPicture);
  const ImageFolderCheck check = CheckImageFolders(header, req.folder, req.format, records ? &*records : nullptr);
  // Indexed by the check's result, 1 to 3. A result of 0 never reaches the throw.
  static const char* const kFolderErrors[] = {nullptr, kFoldersNotFound, kFolderCountError, kFileCountError};
  if (check.result != 0) throw Error(ErrorKind::NotFound, kFolderErrors[check.result], check.detail);

  const auto origin = ReadUnpackOrigin(ini);
  // originals is set only when the origin section exists, its format matches, and the Rom folder's
  // Bitmaps.bin matches its digest. Without it, Compiler copies nothing.
  const auto originals = Originals(origin, req.romFolder, req.format);
  Compiler compiler(req, header, stored, records, ReadFrames(ini), origin, originals, result);

  progress.setMaximum(int64_t(header.pictureCount()));
  CreateFolders(req.romFolder);
  result.output = BitmapsModPath(req.romFolder);
  OutputFile out(result.output);
  ByteWriter head;
  header.write(head);
  out.write(head.data());
  // Reserves the offset table as zeros, one TBitmapData entry per picture. It is filled in at the
  // end, once every block's offset is known.
  out.fill(uint64_t(header.pictureCount()) * TBitmapData::kSize, 0);
  ByteWriter table;
  size_t index = 0;
  for (int g = 1; g <= header.CountGroup; ++g) {
    for (int p = 1; p <= header.CountPicture; ++p, ++index) {
      progress.throwIfCancelled();
      const std::vector<uint8_t> block = compiler.block(g, p, index);
      // Offsets and sizes are 32-bit table fields, so a block that would end past 0xFFFFFFFF is
      // refused before it is written.
      if (out.position() + block.size() > 0xFFFFFFFFu) {
        throw Error(ErrorKind::Refused, kBitmapsError,
                    fmt::format("{}: the file would grow past 4 GiB", PictureLabel(g, p)));
      }
      // Each table entry records where its block starts and its length, in the same group-major
      // order as the blocks.
      TBitmapData{uint32_t(out.position()), uint32_t(block.size()), {}}.write(table);
      out.write(block);
      progress.setValue(int64_t(index) + 1);
    }
  }
  // The table goes right after the file header, over the zeros reserved for it.
  out.writeAt(TBitmapHeader::kSize, table.data());
  out.commit();
  result.pictures = int(index);
  return result;
}

}  // namespace kv
