/*
 * Stores the bitmap resource description in an INI file and reads it back: the settings, frame
 * values, one record per picture keyed by group and number, and the unpack origin with its file
 * digests. The frame, record and origin writers clear their section inside ini.edit before
 * writing. Picture records must be read with the countPicture they were written with, because it
 * fixes the key layout.
 */
#include "resources/bitmaps/bitmap_settings.h"

#include <fmt/format.h>

#include <sstream>
#include <string>

#include "core/common/ascii.h"
#include "core/common/crc32.h"
#include "core/common/error.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"

namespace kv {

using namespace bitmaps_ini;

namespace {

uint32_t Cell(const IniDocument& doc, const char* key, const char* def) { return HexCellToInt(doc.get(kSection, key, def)); }

std::string FramesKey(size_t i) { return kFrameKeyPrefix + std::to_string(i); }

// A whole text as one hexadecimal number after "0x", at most `digits` digits.
std::optional<uint32_t> HexField(const std::string& text, size_t digits) {
  // Needs 0x or 0X and 1 to `digits` hex digits: with digits 2, "0x1F" passes while "0x" and
  // "0x123" are refused.
  if (text.size() < 3 || text.size() > digits + 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return {};
  for (size_t i = 2; i < text.size(); ++i)
    if (HexDigitValue(text[i]) < 0) return {};
  return HexCellToInt(text);
}

std::optional<uint64_t> DecimalField(const std::string& text) {
  // At most 19 digits and no sign or space, so stoull cannot overflow, since 19 nines fit in
  // uint64_t.
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return {};
  return std::stoull(text);
}

const char* StoreWord(PictureStore s) {
  switch (s) {
    case PictureStore::File:
      return "file";
    case PictureStore::Frames:
      return "frames";
    case PictureStore::None:
      break;
  }
  return "none";
}

}  // namespace

BitmapsSettings ReadBitmapsSettings(const IniFile& ini) {
  const IniDocument doc = ini.load();
  BitmapsSettings b;
  b.FileConst = Cell(doc, kFileConst, "0x00000000");
  b.LengthHeaderFile = Cell(doc, kLengthHeaderFile, "0x00000000");
  b.LengthHeaderPict = Cell(doc, kLengthHeaderPict, "0x00000000");
  // With CountPicture at its default of 0, ReadPictureRecords reads no records.
  b.CountGroup = doc.getInt(kSection, kCountGroup, 1);
  b.CountPicture = doc.getInt(kSection, kCountPicture, 0);
  b.FormatBitmaps = Cell(doc, kFormatBitmaps, "0x00000000");
  b.FlagsPict = Cell(doc, kFlagsPict, "0x00");
  b.PixelPict = Cell(doc, kPixelPict, "0x00");
  b.FormatPict = Cell(doc, kFormatPict, "0x0000");
  b.TrColPict = Cell(doc, kTrColPict, "0x00000000");
  return b;
}

void WriteBitmapsSettings(IniFile& ini, const BitmapsSettings& b) {
  ini.writeSection(kSection, {{kFileConst, Hex8(b.FileConst)},
                              {kLengthHeaderFile, Hex4(b.LengthHeaderFile)},
                              {kLengthHeaderPict, Hex4(b.LengthHeaderPict)},
                              {kCountGroup, std::to_string(b.CountGroup)},
                              {kCountPicture, std::to_string(b.CountPicture)},
                              {kFormatBitmaps, Hex2(b.FormatBitmaps)},
                              {kFlagsPict, Hex2(b.FlagsPict)},
                              {kPixelPict, Hex2(b.PixelPict)},
                              {kFormatPict, Hex4(b.FormatPict)},
                              {kTrColPict, Hex8(b.TrColPict)}});
}

std::vector<uint32_t> ReadFrames(const IniFile& ini) {
  const IniDocument doc = ini.load();
  std::vector<uint32_t> frames;
  // Reading stops at the first missing index, so keys 0, 1 and 3 give two frames.
  for (size_t i = 0; doc.hasKey(kFramesSection, FramesKey(i)); ++i) {
    frames.push_back(HexCellToInt(doc.get(kFramesSection, FramesKey(i), "0x00000000")));
  }
  return frames;
}

void WriteFrames(IniFile& ini, const std::vector<uint32_t>& frames) {
  ini.edit([&](IniDocument& doc) {
    // Clearing first stops keys left from a longer earlier list from being read back by
    // ReadFrames.
    doc.eraseSection(kFramesSection);
    for (size_t i = 0; i < frames.size(); ++i) doc.set(kFramesSection, FramesKey(i), Hex8(frames[i]));
  });
}

std::string PictureKey(int group, int number) { return fmt::format("{}.{}", group, number); }

std::string FrameKey(int group, int number, uint32_t frame) { return fmt::format("{}.{}.{}", group, number, frame); }

std::string PictureRecordText(const PictureRecord& r) {
  // Six words for file, plus the frame count or data length as a seventh word, the layout
  // ParsePictureRecord accepts.
  std::string text = fmt::format("{} {} {} {} {}x{} {}", Hex2(r.FlagsPict), Hex2(r.PixelPict), Hex4(r.FormatPict),
                                 Hex8(r.TranspColPict), r.WidthPict, r.HeigthPict, StoreWord(r.store));
  if (r.store == PictureStore::Frames) text += " " + std::to_string(r.frames);
  if (r.store == PictureStore::None) text += " " + std::to_string(r.dataLength);
  return text;
}

std::optional<PictureRecord> ParsePictureRecord(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.size() < 6) return {};
  PictureRecord r;
  const auto flags = HexField(words[0], 2), pixel = HexField(words[1], 2), format = HexField(words[2], 4),
             colour = HexField(words[3], 8);
  const size_t x = words[4].find('x');
  if (!flags || !pixel || !format || !colour || x == std::string::npos) return {};
  const auto width = DecimalField(words[4].substr(0, x)), height = DecimalField(words[4].substr(x + 1));
  // Each side of the first 'x' must be decimal and at most 0xFFFF; "640x480" passes, "640x" does
  // not.
  if (!width || !height || *width > 0xFFFF || *height > 0xFFFF) return {};
  r.FlagsPict = uint8_t(*flags);
  r.PixelPict = uint8_t(*pixel);
  r.FormatPict = uint16_t(*format);
  r.TranspColPict = *colour;
  r.WidthPict = uint16_t(*width);
  r.HeigthPict = uint16_t(*height);
  // file takes exactly six words; frames and none need a seventh decimal word of at most
  // 0xFFFFFFFF, as in "... 32x32 frames 4".
  if (words[5] == "file" && words.size() == 6) {
    r.store = PictureStore::File;
    return r;
  }
  const auto number = words.size() == 7 ? DecimalField(words[6]) : std::nullopt;
  if (!number || *number > 0xFFFFFFFFu) return {};
  if (words[5] == "frames") {
    r.store = PictureStore::Frames;
    r.frames = uint32_t(*number);
  } else if (words[5] == "none") {
    r.store = PictureStore::None;
    r.dataLength = uint32_t(*number);
  } else {
    return {};
  }
  return r;
}

void WritePictureRecords(IniFile& ini, const std::vector<PictureRecord>& records, int countPicture) {
  ini.edit([&](IniDocument& doc) {
    doc.eraseSection(kPicturesSection);
    for (size_t i = 0; i < records.size(); ++i) {
      // Records are laid out group by group: with countPicture 4, index 5 becomes key 2.2.
      // countPicture must be at least 1.
      doc.set(kPicturesSection, PictureKey(int(i) / countPicture + 1, int(i) % countPicture + 1),
              PictureRecordText(records[i]));
    }
  });
}

std::optional<std::vector<PictureRecord>> ReadPictureRecords(const IniFile& ini, int countGroup, int countPicture) {
  const IniDocument doc = ini.load();
  // An absent section gives nullopt, apart from an empty list.
  if (!doc.hasSection(kPicturesSection)) return std::nullopt;
  std::vector<PictureRecord> records;
  // Visits keys in the group-major order WritePictureRecords assigns, and any missing or
  // unparsable key throws.
  for (int g = 1; g <= countGroup; ++g) {
    for (int p = 1; p <= countPicture; ++p) {
      const std::string key = PictureKey(g, p);
      const std::string text = doc.get(kPicturesSection, key, "");
      const auto record = ParsePictureRecord(text);
      if (!record) {
        throw Error(kBitmapsSettingsError,
                    fmt::format("[{}] {}: {}", kPicturesSection, key,
                                text.empty() ? std::string("missing") : "\"" + text + "\" does not read as a picture"));
      }
      records.push_back(*record);
    }
  }
  return records;
}

void WriteUnpackOrigin(IniFile& ini, const UnpackOrigin& origin) {
  ini.edit([&](IniDocument& doc) {
    doc.eraseSection(kOriginSection);
    // Stored as the folder name, which PictureFormatFromName reads back in any case.
    doc.set(kOriginSection, kOriginFormat, std::string(PictureFolderName(origin.format)));
    doc.set(kOriginSection, kOriginFile, origin.source.text());
    for (const auto& [key, digest] : origin.files) doc.set(kOriginSection, key, digest.text());
  });
}

std::optional<UnpackOrigin> ReadUnpackOrigin(const IniFile& ini) {
  const IniDocument doc = ini.load();
  const auto format = PictureFormatFromName(doc.get(kOriginSection, kOriginFormat, ""));
  const auto source = FileDigest::parse(doc.get(kOriginSection, kOriginFile, ""));
  if (!format || !source) return std::nullopt;
  UnpackOrigin origin{*format, *source, {}};
  for (const std::string& key : doc.keys(kOriginSection)) {
    // The reserved keys are skipped case-insensitively. Other keys become file entries when their
    // values parse as digests, and the rest are dropped.
    if (EqualNoCase(key, kOriginFormat) || EqualNoCase(key, kOriginFile)) continue;
    if (const auto digest = FileDigest::parse(doc.get(kOriginSection, key, ""))) origin.files[key] = *digest;
  }
  return origin;
}

}  // namespace kv
