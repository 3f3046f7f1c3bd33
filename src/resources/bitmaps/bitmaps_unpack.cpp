/*
 * Unpacks a bitmaps.bin into picture files. UnpackBitmaps reads the whole file, prepares the
 * output folder, writes the settings, and then lets Unpacker walk every group and picture. Each
 * picture or frame is decoded by DecodeForSaving, encoded in the chosen format and written
 * atomically. Its digest goes into an UnpackOrigin that is stored only after all groups finish.
 * Failures of single files or folders become problem lines and unpack continues; only a cancel
 * propagates.
 */
#include "resources/bitmaps/bitmaps_unpack.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/common/file_io.h"
#include "core/common/output_file.h"
#include "core/common/output_folder.h"
#include "core/picture/picture_file.h"

namespace kv {

namespace fs = std::filesystem;

std::string GroupFolderName(int group) { return fmt::format("Group #{}", group); }

// The width is a minimum of three, so 7 gives "007" and 1000 stays "1000".
std::string ThreeDigits(uint32_t number) { return fmt::format("{:03}", number); }

std::string PictureFileName(int number, PictureFormat format) {
  return ThreeDigits(uint32_t(number)) + std::string(PictureExtension(format));
}

std::string FrameFileName(uint32_t frame, PictureFormat format) {
  return "_" + ThreeDigits(frame) + std::string(PictureExtension(format));
}

fs::path TypeFolder(const fs::path& bitmapsFolder, PictureFormat format) {
  return SafeJoin(bitmapsFolder, std::string(PictureFolderName(format)), kBitmapsError);
}

fs::path MakeGroupFolder(const OutputFolder& bitmapsFolder, PictureFormat format, int group) {
  return bitmapsFolder.makeFolder(fs::path(PictureFolderName(format)) / GroupFolderName(group));
}

fs::path MakeFrameFolder(const OutputFolder& bitmapsFolder, const fs::path& groupFolder, int number) {
  // makeFolder takes a path relative to the bitmaps folder, so the absolute group folder is made
  // relative first; this relies on groupFolder lying under bitmapsFolder.path().
  return bitmapsFolder.makeFolder(groupFolder.lexically_relative(bitmapsFolder.path()) / ThreeDigits(uint32_t(number)));
}

Picture IndexedPictureOf(const Matrix8& m, const ColourEntries& colours) {
  Picture p;
  p.width = m.width;
  p.height = m.height;
  p.format = PixelFormat::Indexed8;
  p.indices = m.pixels;
  // The indices are copied unchanged, and OpaquePalette turns the colour table into the palette.
  p.palette = OpaquePalette(colours);
  return p;
}

Picture ColourPictureOf(const Matrix16& m) {
  Picture p;
  p.width = m.width;
  p.height = m.height;
  p.format = PixelFormat::Argb32;
  p.pixels.resize(m.pixels.size());
  const auto& colours = AyuvColours();
  // Each 16-bit value is used as an index into AyuvColours.
  std::transform(m.pixels.begin(), m.pixels.end(), p.pixels.begin(), [&colours](uint16_t v) { return colours[v]; });
  return p;
}

template <typename Pixel>
PixelMatrix<Pixel> FitToPicture(PixelMatrix<Pixel> frame, uint32_t width, uint32_t height) {
  // A frame that already matches the size is returned as it is. Otherwise the overlapping
  // rectangle is copied into a zero-filled matrix. A 20 x 10 frame fitted to 16 x 16 loses columns
  // 16 to 19, which sets runCut, and keeps rows 10 to 15 at 0.
  if (frame.width == width && frame.height == height) return frame;
  PixelMatrix<Pixel> out;
  out.width = width;
  out.height = height;
  out.notes = frame.notes;
  out.pixels.assign(size_t(width) * height, Pixel(0));
  if (frame.width > width || frame.height > height) out.notes.runCut = true;
  const uint32_t w = std::min(width, frame.width);
  for (uint32_t y = 0; y < std::min(height, frame.height); ++y) {
    const auto row = frame.row(y);
    std::copy(row.begin(), row.begin() + w, out.pixels.begin() + std::ptrdiff_t(size_t(y) * width));
  }
  return out;
}
// Explicit instantiations for the two matrix types used by DecodeForSaving.
template Matrix8 FitToPicture(Matrix8, uint32_t, uint32_t);
template Matrix16 FitToPicture(Matrix16, uint32_t, uint32_t);

std::optional<DecodedPicture> DecodeForSaving(const BitmapsFile& file, const BitmapPicture& p, int frame,
                                              const ColourEntries& colours) {
  const uint32_t width = p.header.WidthPict, height = p.header.HeigthPict;
  // Zero width or height, or a pixel size the decoders do not handle, yields nothing.
  if (!p.decodable() || width == 0 || height == 0) return std::nullopt;
  const bool eight = p.header.PixelPict == 8;
  // A single picture decodes its whole data and ignores `frame`.
  if (p.kind == PictureKind::Single) {
    if (eight) {
      const Matrix8 m = DecodePicture8(file.header, p.header, file.data(p));
      return DecodedPicture{IndexedPictureOf(m, colours), m.notes};
    }
    const Matrix16 m = DecodePicture16(p.header, file.data(p));
    return DecodedPicture{ColourPictureOf(m), m.notes};
  }
  // Every non-single kind takes the frame path, so an out-of-range or negative index yields
  // nothing.
  if (frame < 0 || size_t(frame) >= p.frames.size()) return std::nullopt;
  const BitmapFrame& f = p.frames[size_t(frame)];
  if (eight) {
    const Matrix8 m = FitToPicture(DecodeFrame8(f.header, file.data(f)), width, height);
    return DecodedPicture{IndexedPictureOf(m, colours), m.notes};
  }
  const Matrix16 m = FitToPicture(DecodeFrame16(f.header, file.data(f)), width, height);
  return DecodedPicture{ColourPictureOf(m), m.notes};
}

fs::path LocateBitmapsFile(const fs::path& romFolder) {
  if (auto found = FindBitmapsFile(romFolder)) return *found;
  // Thrown as NotFound, carrying the kBitmapsNotFound code and the searched folder.
  throw Error(ErrorKind::NotFound, kBitmapsNotFound, "No " + std::string(kBitmapsFileName) + " in " + PathToUtf8(romFolder));
}

namespace {

// Whether unpack writes picture files for a picture: 8 or 16 bits per
// pixel and at least one pixel.
bool Writable(const BitmapPicture& p) {
  return p.decodable() && p.header.WidthPict != 0 && p.header.HeigthPict != 0;
}

// What the settings keep of a picture.
PictureRecord RecordOf(const BitmapPicture& p) {
  // A multi picture records its frame count, a writable single records a file, and everything else
  // keeps only LengthDataPic as dataLength.
  PictureRecord r;
  r.FlagsPict = p.header.FlagsPict;
  r.PixelPict = p.header.PixelPict;
  r.FormatPict = p.header.FormatPict;
  r.TranspColPict = p.header.TranspColPict;
  r.WidthPict = p.header.WidthPict;
  r.HeigthPict = p.header.HeigthPict;
  if (p.kind == PictureKind::Multi) {
    r.store = PictureStore::Frames;
    r.frames = uint32_t(p.frames.size());
  } else if (p.kind == PictureKind::Single && Writable(p)) {
    r.store = PictureStore::File;
  } else {
    r.store = PictureStore::None;
    r.dataLength = p.header.LengthDataPic;
  }
  return r;
}

void WriteSettings(const BitmapsFile& file, IniFile& ini) {
  const TBitmapHeader& h = file.header;
  BitmapsSettings s;
  s.FileConst = h.BmpFileConst;
  s.LengthHeaderFile = h.LenghtHdrBmp;
  s.LengthHeaderPict = h.LengthHdrPict;
  s.CountGroup = h.CountGroup;
  s.CountPicture = h.CountPicture;
  s.FormatBitmaps = h.FormatBitmap;
  // A file without pictures has no first picture: its keys stay 0.
  if (!file.pictures.empty()) {
    const TPictureData& first = file.pictures.front().header;
    s.FlagsPict = first.FlagsPict;
    s.PixelPict = first.PixelPict;
    s.FormatPict = first.FormatPict;
    s.TrColPict = first.TranspColPict;
  }
  WriteBitmapsSettings(ini, s);
  std::vector<uint32_t> frames;
  std::vector<PictureRecord> records;
  for (const BitmapPicture& p : file.pictures) {
    // All frame values are flattened in picture order, with no marker of which picture they belong
    // to.
    for (const BitmapFrame& f : p.frames) frames.push_back(f.header.DW_3_xxxMulti);
    records.push_back(RecordOf(p));
  }
  WriteFrames(ini, frames);
  WritePictureRecords(ini, records, h.CountPicture);
  // The origin section is erased here and written again only after every group. An unpack stopped
  // by a cancel therefore leaves no origin at all.
  ini.eraseSection(bitmaps_ini::kOriginSection);
}

bool IsRegularFile(const fs::path& p) {
  std::error_code ec;
  // The error_code overload does not throw, and any error counts as not a regular file.
  return fs::is_regular_file(p, ec);
}

// Removes a file that an earlier unpack wrote and this one does not replace.
void RemoveStale(const fs::path& file, std::vector<std::string>& problems) {
  std::error_code ec;
  // remove returns false without an error for a missing file. Only a failure that sets ec is
  // reported.
  if (IsRegularFile(file) && !fs::remove(file, ec) && ec) {
    problems.push_back(fmt::format("\"{}\" of an earlier unpack cannot be removed: {}", PathToUtf8(file), ec.message()));
  }
}

// Removes the frame files "_NNN" + extension from `from` on that an earlier
// unpack left in a picture folder: compile would take them for frames.
void RemoveStaleFrames(const fs::path& folder, uint32_t from, PictureFormat format,
                       std::vector<std::string>& problems) {
  std::error_code ec;
  // Not through a symbolic link: the files there are not this unpack's.
  if (fs::symlink_status(folder, ec).type() != fs::file_type::directory) return;
  std::vector<fs::path> stale;
  // Iteration stops quietly at the first error, and whatever was collected so far is still
  // removed.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = PathToUtf8(it->path().filename());
    const std::string_view ext = PictureExtension(format);
    // Only names of exactly "_NNN" plus the extension match. With from = 5, "_012.png" is removed,
    // while "_3.png" and "_0012.png" are kept.
    if (name.size() != 4 + ext.size() || name[0] != '_' || !name.ends_with(ext)) continue;
    if (!std::all_of(name.begin() + 1, name.begin() + 4, [](char c) { return c >= '0' && c <= '9'; })) continue;
    const uint32_t f = uint32_t(std::stoul(name.substr(1, 3)));
    // Numbers 256 and above are never removed.
    if (f >= from && f < 256) stale.push_back(it->path());
  }
  // Deletion waits until iteration ends, so the directory is not changed while it is being walked.
  for (const fs::path& file : stale) RemoveStale(file, problems);
}

// Holds references to the caller's file, folder, colours, result and origin, which must outlive
// it. Each call to group() adds to the counts, problems and digests.
class Unpacker {
 public:
  Unpacker(const BitmapsFile& file, const OutputFolder& bitmapsFolder, PictureFormat format, const ColourEntries& colours,
           BitmapsUnpackResult& result, UnpackOrigin& origin)
      : file_(file), bitmapsFolder_(bitmapsFolder), format_(format), colours_(colours), result_(result),
        origin_(origin) {}

  void group(int g, Progress& progress, int64_t& done) {
    fs::path folder;
    try {
      folder = MakeGroupFolder(bitmapsFolder_, format_, g);
    } catch (const Error& e) {
      problem(GroupFolderName(g), e);
      done += file_.header.CountPicture;
      progress.setValue(done);
      return;
    }
    for (int p = 1; p <= file_.header.CountPicture; ++p) {
      // A cancel is checked before each picture, so it stops only between pictures.
      progress.throwIfCancelled();
      picture(folder, file_.at(g, p));
      progress.setValue(++done);
    }
  }

 private:
  void picture(const fs::path& groupFolder, const BitmapPicture& p) {
    const std::string label = PictureLabel(p.group, p.number);
    const fs::path single = groupFolder / PictureFileName(p.number, format_);
    const fs::path frames = groupFolder / ThreeDigits(uint32_t(p.number));
    const bool writable = Writable(p);
    // A writable single removes every frame file in its NNN folder so that compile does not read
    // it as multi.
    if (p.kind == PictureKind::Single && writable) {
      RemoveStaleFrames(frames, 0, format_, result_.problems);
      if (save(single, label, PictureKey(p.group, p.number), DecodeForSaving(file_, p, -1, colours_))) ++result_.pictures;
      return;
    }
    RemoveStale(single, result_.problems);
    const bool framesWritten = p.kind == PictureKind::Multi && writable;
    // A written multi picture keeps frames below its count. With 4 frames now and 6 earlier, _004
    // and _005 are removed; otherwise all frame files go.
    RemoveStaleFrames(frames, framesWritten ? uint32_t(p.frames.size()) : 0, format_, result_.problems);
    if (framesWritten && !p.frames.empty()) {
      fs::path folder;
      try {
        folder = MakeFrameFolder(bitmapsFolder_, groupFolder, p.number);
      } catch (const Error& e) {
        problem(label, e);
        return;
      }
      for (size_t f = 0; f < p.frames.size(); ++f) {
        const std::string frameLabel = fmt::format("{}, frame {}", label, f);
        if (save(folder / FrameFileName(uint32_t(f), format_), frameLabel, FrameKey(p.group, p.number, uint32_t(f)),
                 DecodeForSaving(file_, p, int(f), colours_)))
          ++result_.frames;
      }
      return;
    }
    // Kinds without pixel data are listed only; pictures whose pixels
    // cannot be shown are reported.
    if (p.kind == PictureKind::Other || (p.kind == PictureKind::Multi && p.frames.empty())) return;
    if (p.decodable()) {
      result_.problems.push_back(fmt::format("{}: {} x {} pixels, no picture file written", label, p.header.WidthPict,
                                             p.header.HeigthPict));
    } else {
      result_.problems.push_back(fmt::format("{}: {} bits per pixel cannot be shown, no picture file written", label,
                                             p.header.PixelPict));
    }
  }

  bool save(const fs::path& path, const std::string& label, const std::string& key,
            const std::optional<DecodedPicture>& decoded) {
    // Decode notes are reported even when the write below fails.
    if (!decoded) return false;
    if (decoded->notes.endsEarly) {
      result_.problems.push_back(label + ": the data ends before the picture is complete; the rest is left at 0");
    }
    if (decoded->notes.runCut) {
      result_.problems.push_back(label + ": pixels past the end of a row or of the picture were dropped");
    }
    try {
      const std::vector<uint8_t> bytes = EncodePicture(decoded->picture, format_, PathToUtf8(path));
      WriteFileAtomically(path, bytes);
      // The digest is recorded under the picture or frame key only after the write succeeds.
      origin_.files[key] = FileDigest::of(bytes);
      return true;
    } catch (const Error& e) {
      problem(label, e);
      return false;
    }
  }

  void problem(const std::string& what, const Error& e) {
    // A cancel is rethrown so it ends the whole unpack instead of becoming a problem line.
    if (e.kind() == ErrorKind::Cancelled) throw e;
    // The detail is preferred, with the message as a fallback when the detail is empty.
    result_.problems.push_back(what + ": " + (e.detail().empty() ? e.message() : e.detail()));
  }

  const BitmapsFile& file_;
  const OutputFolder& bitmapsFolder_;
  PictureFormat format_;
  const ColourEntries& colours_;
  BitmapsUnpackResult& result_;
  UnpackOrigin& origin_;
};

}  // namespace

BitmapsUnpackResult UnpackBitmaps(const fs::path& bitmapsBin, const fs::path& bitmapsFolder, PictureFormat format,
                                  const ColourEntries& colours, IniFile& ini, Progress& progress) {
  // Read failures throw before anything is written or any setting is changed.
  const BitmapsFile file = ReadBitmapsFile(bitmapsBin);
  // Resolved once; the BMP or PNG folder is checked before anything is
  // written: a symbolic link there would take every group elsewhere.
  const OutputFolder out(bitmapsFolder, kBitmapsError);
  out.makeFolder(PictureFolderName(format));
  BitmapsUnpackResult result;
  result.header = file.header;
  // Settings are written before any picture file, so a cancelled unpack still leaves them updated.
  WriteSettings(file, ini);

  UnpackOrigin origin;
  origin.format = format;
  origin.source = FileDigest::of(file.bytes);
  // One step per picture, including pictures in groups whose folder fails.
  progress.setMaximum(int64_t(file.header.pictureCount()));
  Unpacker unpacker(file, out, format, colours, result, origin);
  int64_t done = 0;
  for (int g = 1; g <= file.header.CountGroup; ++g) unpacker.group(g, progress, done);
  // Written only after every group, and skipped when a cancel is thrown.
  WriteUnpackOrigin(ini, origin);
  return result;
}

}  // namespace kv
