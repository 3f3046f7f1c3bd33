#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "resources/strings/strings_format.h"

namespace kv {

namespace {

namespace fs = std::filesystem;

// The largest strings.bin read: far above any camera's, and it keeps the
// table built from a file within a few hundred MiB of memory.
constexpr uint64_t kMaxStringsFileSize = uint64_t(64) << 20;

constexpr uint32_t kMaxU32 = std::numeric_limits<uint32_t>::max();

// A strings.bin that contradicts itself or ends too early (kind Damaged), or
// that is no string table at all (kind Unsupported).
[[noreturn]] void Refuse(const std::string& detail, ErrorKind kind = ErrorKind::Damaged) {
  throw Error(kind, kStringsError, std::string(kStringsFileName) + ": " + detail);
}

// The text from `offset` to the first 16-bit zero or the end of `data`.
std::u16string TextAt(std::span<const uint8_t> data, size_t offset) {
  const uint8_t* p = data.data() + offset;
  const size_t units = (data.size() - offset) / 2;
  size_t n = 0;
  // Four code units at a time while none of them is zero.
  for (uint64_t word; n + 4 <= units; n += 4) {
    std::memcpy(&word, p + 2 * n, 8);
    if (((word - 0x0001000100010001) & ~word & 0x8000800080008000) != 0) break;
  }
  while (n < units && (p[2 * n] | p[2 * n + 1]) != 0) ++n;
  std::u16string text(n, u'\0');
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(text.data(), p, 2 * n);
  } else {
    for (size_t k = 0; k < n; ++k) text[k] = char16_t(p[2 * k] | p[2 * k + 1] << 8);
  }
  return text;
}

// Appends raw little-endian values: 16-bit code units or 32-bit entries.
template <typename T>
void AppendLittleEndian(std::vector<uint8_t>& out, std::span<const T> values) {
  if constexpr (std::endian::native == std::endian::little) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(values.data());
    out.insert(out.end(), bytes, bytes + values.size_bytes());
  } else {
    for (T v : values) {
      for (size_t b = 0; b < sizeof(T); ++b) out.push_back(uint8_t(v >> (8 * b)));
    }
  }
}

}  // namespace

size_t StringTable::keptCount() const {
  return size_t(std::count_if(languages.begin(), languages.end(), [](const StringLanguage& l) { return l.kept; }));
}

TStringsHeader TStringsHeader::read(ByteReader& r) {
  TStringsHeader h;
  h.StrConst = r.u32("StrConst");
  h.LengthHdr = r.u16("LengthHdr");
  h.CountLang = r.u16("CountLang");
  h.CountStr = r.u16("CountStr");
  r.bytes(h.ZeroHdr, "ZeroHdr");
  return h;
}

void TStringsHeader::write(ByteWriter& w) const {
  w.u32(StrConst);
  w.u16(LengthHdr);
  w.u16(CountLang);
  w.u16(CountStr);
  w.bytes(ZeroHdr);
}

TStringsHeader ReadStringsHeader(const fs::path& file) {
  InputFile in(file);
  if (in.size() <= TStringsHeader::kSize) return {};
  const auto bytes = in.readRange(0, TStringsHeader::kSize);
  ByteReader r(bytes, in.name(), kStringsError);
  return TStringsHeader::read(r);
}

StringsReader::StringsReader(std::span<const uint8_t> bytes) : bytes_(bytes), size_(bytes.size()) {}

StringsReader::StringsReader(InputFile& file) : file_(&file), size_(file.size()) {}

void StringsReader::seek(uint64_t offset) { pos_ = std::min(offset, size_); }

std::span<const uint8_t> StringsReader::next(size_t n) {
  n = size_t(std::min<uint64_t>(n, remaining()));
  const uint64_t at = pos_;
  pos_ += n;
  if (!file_) return bytes_.subspan(size_t(at), n);
  // One buffer for every piece: it grows to the largest block and stays.
  if (buffer_.size() < n) buffer_.resize(n);
  const std::span<uint8_t> piece(buffer_.data(), n);
  if (file_->readAt(at, piece) != n) {
    throw Error(ErrorKind::FileAccess, kStringsError,
                fmt::format("{}: {} bytes at {} cannot be read", kStringsFileName, n, HexOffset(at)));
  }
  return piece;
}

void ReadLanguageStrings(StringsReader& r, StringTable& table, size_t language, uint32_t dataLength) {
  const size_t count = table.stringCount;
  const uint64_t blockStart = r.tell();
  if (uint64_t(count) * 4 > r.remaining()) {
    Refuse(fmt::format("language {}: its {} string offsets at {} lie past the end of the file ({})", language + 1,
                       count, HexOffset(blockStart), HexOffset(r.size())));
  }
  if (dataLength > r.remaining() - uint64_t(count) * 4) {
    Refuse(fmt::format("language {}: its string data of {} bytes at {} lies past the end of the file ({})",
                       language + 1, dataLength, HexOffset(blockStart + uint64_t(count) * 4), HexOffset(r.size())));
  }
  const std::span<const uint8_t> block = r.next(count * 4 + size_t(dataLength));
  const std::span<const uint8_t> data = block.subspan(count * 4);
  auto entry = [&](size_t k) { return LoadU32(block.data() + 4 * k); };

  std::vector<std::u16string>& texts = table.languages.at(language).texts;
  texts.assign(count, std::u16string());
  if (dataLength <= 2) return;  // an empty language

  // Walk backwards so that the last string naming an offset takes its text.
  // Zero offsets name the start of the data only up to the first string with
  // a positive offset; after it, 0 is the writer's mark of an empty string.
  size_t firstPositive = count;
  for (size_t k = 0; k < count; ++k) {
    if (entry(k) != 0 && entry(k) != kEmptyLanguageOffset) {
      firstPositive = k;
      break;
    }
  }
  std::vector<bool> taken(dataLength, false);
  for (size_t k = count; k-- > 0;) {
    const uint32_t offset = entry(k);
    if (offset == kEmptyLanguageOffset || (offset == 0 && k > firstPositive)) continue;
    if (offset >= dataLength) {
      Refuse(fmt::format("language {}, string {}: offset {} at {} lies beyond its {} bytes of string data",
                         language + 1, k + 1, Hex8(offset), HexOffset(blockStart + 4 * k), dataLength));
    }
    if (taken[offset]) continue;
    taken[offset] = true;
    texts[k] = TextAt(data, offset);
  }
}

namespace {

// Reads a whole string table, checking every count against the file before
// anything is allocated for the texts.
StringTable ReadStringTable(StringsReader& r) {
  const uint64_t size = r.size();
  if (size <= TStringsHeader::kSize) {
    Refuse(fmt::format("the file is {} bytes long, too short for a string table", size), ErrorKind::Unsupported);
  }
  ByteReader header(r.next(TStringsHeader::kSize), kStringsFileName, kStringsError);
  const TStringsHeader h = TStringsHeader::read(header);
  if (!h.isStringTable()) {
    Refuse(fmt::format("StrConst is {}, not {}", Hex8(h.StrConst), Hex8(kStrConst)), ErrorKind::Unsupported);
  }

  const uint64_t tableEnd = uint64_t(h.LengthHdr) + uint64_t(h.CountLang) * 8;
  if (tableEnd > size) {
    Refuse(fmt::format("the language table of {} languages (CountLang) at {} lies past the end of the file ({})",
                       h.CountLang, HexRange(h.LengthHdr, tableEnd), HexOffset(size)));
  }
  // Every block holds at least its S string offsets.
  const uint64_t offsets = uint64_t(h.CountLang) * h.CountStr * 4;
  if (tableEnd + offsets > size) {
    Refuse(fmt::format("{} languages (CountLang) of {} strings (CountStr) need {} bytes of string offsets after {}, "
                       "past the end of the file ({})",
                       h.CountLang, h.CountStr, offsets, HexOffset(tableEnd), HexOffset(size)));
  }

  r.seek(h.LengthHdr);
  TArrLO lo(size_t(h.CountLang) * 2);
  const std::span<const uint8_t> table = r.next(lo.size() * 4);
  for (size_t i = 0; i < lo.size(); ++i) lo[i] = LoadU32(table.data() + 4 * i);

  StringTable out;
  out.stringCount = h.CountStr;
  out.languages.resize(h.CountLang);
  for (size_t j = 0; j < h.CountLang; ++j) {
    StringLanguage& l = out.languages[j];
    l.dataLength = lo[j];
    l.blockOffset = lo[h.CountLang + j];
    // Blocks are read one after the other; the stored block offsets are shown,
    // not followed.
    ReadLanguageStrings(r, out, j, l.dataLength);
  }
  return out;
}

}  // namespace

StringTable ParseStringsFile(std::span<const uint8_t> bytes) {
  StringsReader r(bytes);
  return ReadStringTable(r);
}

StringTable LoadStringsFile(const fs::path& romFolder) {
  InputFile in(romFolder / kStringsFileName);
  if (in.size() > kMaxStringsFileSize) {
    Refuse(fmt::format("the file is {} bytes long, more than the {} bytes a string table is read from", in.size(),
                       kMaxStringsFileSize),
           ErrorKind::Refused);
  }
  StringsReader r(in);
  return ReadStringTable(r);
}

uint32_t LanguageDataLength(const StringTable& table, size_t language) {
  uint64_t length = 2;
  for (const std::u16string& text : table.languages.at(language).texts) {
    if (!text.empty()) length += (uint64_t(text.size()) + 1) * 2;
  }
  if (length > kMaxU32) {
    throw Error(ErrorKind::Refused, kStringsError,
                fmt::format("language {}: its texts take {} bytes, more than a string table can hold",
                                           language + 1, length));
  }
  return uint32_t(length);
}

TArrLO BuildLanguageTable(const TStringsHeader& header, const StringTable& table) {
  TArrLO lengths;
  for (size_t j = 0; j < table.languages.size(); ++j) {
    if (table.languages[j].kept) lengths.push_back(LanguageDataLength(table, j));
  }
  TArrLO lo = lengths;
  uint64_t offset = uint64_t(header.LengthHdr) + uint64_t(header.CountLang) * 8;
  for (uint32_t length : lengths) {
    if (offset > kMaxU32) throw Error(ErrorKind::Refused, kStringsError, "the string table would pass 4 GiB");
    lo.push_back(uint32_t(offset));
    offset += uint64_t(header.CountStr) * 4 + length;
  }
  return lo;
}

TArrLW BuildStringOffsets(const StringTable& table, size_t language, uint32_t dataLength) {
  const std::vector<std::u16string>& texts = table.languages.at(language).texts;
  TArrLW entries(table.stringCount, dataLength <= 2 ? kEmptyLanguageOffset : 0);
  if (dataLength <= 2) return entries;
  uint32_t running = 0;
  for (size_t k = 0; k < table.stringCount; ++k) {
    const bool empty = k >= texts.size() || texts[k].empty();
    if (k == 1 || (k >= 2 && !empty)) entries[k] = running;
    if (!empty) running += uint32_t((texts[k].size() + 1) * 2);  // the sum is checked by LanguageDataLength
  }
  return entries;
}

void WriteLanguageStrings(std::vector<uint8_t>& out, const StringTable& table, size_t language) {
  static constexpr char16_t kTerminator[1] = {0};
  for (const std::u16string& text : table.languages.at(language).texts) {
    if (text.empty()) continue;
    AppendLittleEndian(out, std::span<const char16_t>(text));
    AppendLittleEndian(out, std::span<const char16_t>(kTerminator));
  }
  AppendLittleEndian(out, std::span<const char16_t>(kTerminator));
}

void WriteStringsFile(const StringTable& table, const std::function<void(std::span<const uint8_t>)>& sink,
                      Progress* progress) {
  const size_t kept = table.keptCount();
  if (kept > 0xFFFF || table.stringCount > 0xFFFF) {
    throw Error(ErrorKind::Refused, kStringsError,
                fmt::format("{} languages of {} strings: a string table holds at most 65535 of each", kept,
                            table.stringCount));
  }
  TStringsHeader h;
  h.StrConst = kStrConst;
  h.LengthHdr = kStringsHeaderLength;
  h.CountLang = uint16_t(kept);
  h.CountStr = uint16_t(table.stringCount);
  const TArrLO lo = BuildLanguageTable(h, table);
  if (kept > 0 && uint64_t(lo.back()) + uint64_t(h.CountStr) * 4 + lo[kept - 1] > kMaxU32) {
    throw Error(ErrorKind::Refused, kStringsError, "the string table would pass 4 GiB");
  }

  ByteWriter w;
  h.write(w);
  std::vector<uint8_t> piece = w.take();
  AppendLittleEndian(piece, std::span<const uint32_t>(lo));
  sink(piece);
  if (progress) progress->setMaximum(int64_t(kept));
  size_t written = 0;
  for (size_t j = 0; j < table.languages.size(); ++j) {
    if (!table.languages[j].kept) continue;
    if (progress) progress->throwIfCancelled();
    piece.clear();
    AppendLittleEndian(piece, std::span<const uint32_t>(BuildStringOffsets(table, j, lo[written])));
    WriteLanguageStrings(piece, table, j);
    sink(piece);
    ++written;
    if (progress) progress->setValue(int64_t(written));
  }
}

std::vector<uint8_t> BuildStringsFile(const StringTable& table, Progress* progress) {
  std::vector<uint8_t> out;
  WriteStringsFile(table, [&out](std::span<const uint8_t> piece) { out.insert(out.end(), piece.begin(), piece.end()); },
                   progress);
  return out;
}

StringsSaved SaveStringsFile(const fs::path& romFolder, const StringTable& table, Progress& progress) {
  const fs::path target = romFolder / kStringsModName;
  OutputFile out(target);
  WriteStringsFile(table, [&out](std::span<const uint8_t> piece) { out.write(piece); }, &progress);
  out.commit();
  return {target, table.keptCount(), table.stringCount};
}

void ComputeLanguageLayout(StringTable& table) {
  uint64_t offset = kStringsHeaderLength + uint64_t(table.languages.size()) * 8;
  for (size_t j = 0; j < table.languages.size(); ++j) {
    StringLanguage& l = table.languages[j];
    l.dataLength = LanguageDataLength(table, j);
    l.blockOffset = uint32_t(offset);
    offset += uint64_t(table.stringCount) * 4 + l.dataLength;
  }
}

void DropLanguages(StringTable& table, const std::vector<int>& numbers) {
  for (int n : numbers) {
    if (n == 1) throw Error(ErrorKind::Refused, kLanguageNotDropped, "Language 1 is always kept");
    if (n < 1 || size_t(n) > table.languages.size()) {
      throw Error(ErrorKind::Refused, kLanguageNotDropped,
                  fmt::format("There is no language {}: the table holds {}", n, table.languages.size()));
    }
    table.languages[size_t(n) - 1].kept = false;
  }
}

std::string LanguageCaption(size_t number) { return fmt::format("Language {:02}", number); }

std::string CountsText(size_t languages, size_t strings) {
  return fmt::format("{} languages  {} strings", languages, strings);
}

std::string SavedCountsText(size_t languages, size_t strings) { return "Saved " + CountsText(languages, strings); }

std::string StringsSaved::statusText() const { return SavedCountsText(languages, strings); }

}  // namespace kv
