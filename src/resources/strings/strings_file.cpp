#include <fmt/format.h>

#include <algorithm>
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

[[noreturn]] void Refuse(const std::string& detail) { throw Error(kStringsError, std::string(kStringsFileName) + ": " + detail); }

uint32_t TextSize(const std::u16string& text) {
  // Texts are far below 2 GiB code units; LanguageDataLength checks the sum.
  return uint32_t((text.size() + 1) * 2);
}

// The text from `offset` to the first 16-bit zero or the end of `data`.
std::u16string TextAt(std::span<const uint8_t> data, size_t offset) {
  std::u16string text;
  for (size_t p = offset; data.size() - p >= 2; p += 2) {
    const char16_t unit = char16_t(data[p] | data[p + 1] << 8);
    if (unit == 0) break;
    text += unit;
  }
  return text;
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

void ReadLanguageStrings(ByteReader& r, StringTable& table, size_t language, uint32_t dataLength) {
  const size_t count = table.stringCount;
  const std::string what = "language " + std::to_string(language + 1);
  const size_t blockStart = r.tell();
  if (count > r.remaining() / 4) {
    r.fail(fmt::format("{}: its {} string offsets at {} lie past the end of the file ({})", what, count,
                       Hex8(uint32_t(blockStart)), Hex8(uint32_t(r.size()))));
  }
  TArrLW entries(count);
  for (uint32_t& e : entries) e = r.u32("string offset");
  if (dataLength > r.remaining()) {
    r.fail(fmt::format("{}: its string data of {} bytes at {} lies past the end of the file ({})", what, dataLength,
                       Hex8(uint32_t(r.tell())), Hex8(uint32_t(r.size()))));
  }
  const std::span<const uint8_t> data = r.view(dataLength, "string data");

  std::vector<std::u16string>& texts = table.languages.at(language).texts;
  texts.assign(count, std::u16string());
  if (dataLength <= 2) return;  // an empty language

  // Walk backwards so that the last string naming an offset takes its text.
  // Zero offsets name the start of the data only up to the first string with
  // a positive offset; after it, 0 is the writer's mark of an empty string.
  size_t firstPositive = count;
  for (size_t k = 0; k < count; ++k) {
    if (entries[k] != 0 && entries[k] != kEmptyLanguageOffset) {
      firstPositive = k;
      break;
    }
  }
  std::vector<bool> taken(dataLength, false);
  for (size_t k = count; k-- > 0;) {
    const uint32_t offset = entries[k];
    if (offset == kEmptyLanguageOffset || (offset == 0 && k > firstPositive)) continue;
    if (offset >= dataLength) {
      r.fail(fmt::format("{}, string {}: offset {} at {} lies beyond its {} bytes of string data", what, k + 1,
                         Hex8(offset), Hex8(uint32_t(blockStart + 4 * k)), dataLength));
    }
    if (taken[offset]) continue;
    taken[offset] = true;
    texts[k] = TextAt(data, offset);
  }
}

StringTable ParseStringsFile(std::span<const uint8_t> bytes) {
  if (bytes.size() <= TStringsHeader::kSize) {
    Refuse(fmt::format("the file is {} bytes long, too short for a string table", bytes.size()));
  }
  ByteReader r(bytes, kStringsFileName, kStringsError);
  const TStringsHeader h = TStringsHeader::read(r);
  if (!h.isStringTable()) Refuse(fmt::format("StrConst is {}, not {}", Hex8(h.StrConst), Hex8(kStrConst)));

  const uint64_t tableEnd = uint64_t(h.LengthHdr) + uint64_t(h.CountLang) * 8;
  if (tableEnd > bytes.size()) {
    Refuse(fmt::format("the language table of {} languages (CountLang) at {}..{} lies past the end of the file ({})",
                       h.CountLang, Hex8(h.LengthHdr), Hex8(uint32_t(tableEnd)), Hex8(uint32_t(bytes.size()))));
  }
  // Every block holds at least its S string offsets: check them all before
  // any text is allocated.
  const uint64_t offsetsEnd = tableEnd + uint64_t(h.CountLang) * h.CountStr * 4;
  if (offsetsEnd > bytes.size()) {
    Refuse(fmt::format("{} languages (CountLang) of {} strings (CountStr) need {} bytes of string offsets after {}, "
                       "past the end of the file ({})",
                       h.CountLang, h.CountStr, uint64_t(h.CountLang) * h.CountStr * 4, Hex8(uint32_t(tableEnd)),
                       Hex8(uint32_t(bytes.size()))));
  }

  r.seek(h.LengthHdr);
  TArrLO lo(size_t(h.CountLang) * 2);
  for (uint32_t& v : lo) v = r.u32("language table");

  StringTable table;
  table.stringCount = h.CountStr;
  table.languages.resize(h.CountLang);
  for (size_t j = 0; j < h.CountLang; ++j) {
    StringLanguage& l = table.languages[j];
    l.dataLength = lo[j];
    l.blockOffset = lo[h.CountLang + j];
    // Blocks are read one after the other; the stored block offsets are shown,
    // not followed.
    ReadLanguageStrings(r, table, j, l.dataLength);
  }
  return table;
}

StringTable LoadStringsFile(const fs::path& romFolder) {
  return ParseStringsFile(ReadWholeFile(romFolder / kStringsFileName, kMaxStringsFileSize));
}

uint32_t LanguageDataLength(const StringTable& table, size_t language) {
  uint64_t length = 2;
  for (const std::u16string& text : table.languages.at(language).texts) {
    if (!text.empty()) length += (uint64_t(text.size()) + 1) * 2;
  }
  if (length > kMaxU32) {
    throw Error(kStringsError, fmt::format("language {}: its texts take {} bytes, more than a string table can hold",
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
    if (offset > kMaxU32) throw Error(kStringsError, "the string table would pass 4 GiB");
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
    if (!empty) running += TextSize(texts[k]);
  }
  return entries;
}

void WriteLanguageStrings(ByteWriter& out, const StringTable& table, size_t language) {
  std::vector<uint8_t> buf;
  for (const std::u16string& text : table.languages.at(language).texts) {
    if (text.empty()) continue;
    buf.resize(TextSize(text));
    size_t p = 0;
    for (char16_t unit : text) {
      buf[p++] = uint8_t(unit);
      buf[p++] = uint8_t(unit >> 8);
    }
    buf[p++] = 0;
    buf[p++] = 0;
    out.bytes(buf);
  }
  out.u16(0);
}

std::vector<uint8_t> BuildStringsFile(const StringTable& table, Progress* progress) {
  const size_t kept = table.keptCount();
  if (kept > 0xFFFF || table.stringCount > 0xFFFF) {
    throw Error(kStringsError, fmt::format("{} languages of {} strings: a string table holds at most 65535 of each",
                                           kept, table.stringCount));
  }
  TStringsHeader h;
  h.StrConst = kStrConst;
  h.LengthHdr = kStringsHeaderLength;
  h.CountLang = uint16_t(kept);
  h.CountStr = uint16_t(table.stringCount);
  const TArrLO lo = BuildLanguageTable(h, table);
  if (kept > 0 && uint64_t(lo.back()) + uint64_t(h.CountStr) * 4 + lo[kept - 1] > kMaxU32) {
    throw Error(kStringsError, "the string table would pass 4 GiB");
  }

  ByteWriter w;
  h.write(w);
  for (uint32_t v : lo) w.u32(v);
  if (progress) progress->setMaximum(int64_t(kept));
  size_t written = 0;
  for (size_t j = 0; j < table.languages.size(); ++j) {
    if (!table.languages[j].kept) continue;
    for (uint32_t e : BuildStringOffsets(table, j, lo[written])) w.u32(e);
    WriteLanguageStrings(w, table, j);
    ++written;
    if (progress) progress->setValue(int64_t(written));
  }
  return w.take();
}

fs::path SaveStringsFile(const fs::path& romFolder, const StringTable& table, Progress& progress) {
  const fs::path target = romFolder / kStringsModName;
  WriteFileAtomically(target, BuildStringsFile(table, &progress));
  return target;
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
    if (n == 1) throw Error(kLanguageNotDropped, "Language 1 is always kept");
    if (n < 1 || size_t(n) > table.languages.size()) {
      throw Error(kLanguageNotDropped,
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

}  // namespace kv
