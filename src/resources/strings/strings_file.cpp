#include "resources/strings/strings_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "core/common/mapped_file.h"
#include "core/common/output_file.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace kv {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kMaxU32 = std::numeric_limits<uint32_t>::max();

// A strings.bin that contradicts itself or ends too early (kind Damaged), or
// that is no string table at all (kind Unsupported).
[[noreturn]] void Refuse(const std::string& detail, ErrorKind kind = ErrorKind::Damaged) {
  throw Error(kind, kStringsError, std::string(kStringsFileName) + ": " + detail);
}

// Marks the zero code units of p[0, n): bit i % 64 of bits[i / 64] is set
// when p[i] is 0. One pass without a branch per unit.
void MarkZeroUnits(const char16_t* p, size_t n, std::vector<uint64_t>& bits) {
  bits.assign((n + 63) / 64, 0);
  size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
  // Sixteen units at a time, 16 bits of one word.
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i low = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), zero);
    const __m128i high = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8)), zero);
    bits[i / 64] |= uint64_t(unsigned(_mm_movemask_epi8(_mm_packs_epi16(low, high)))) << (i % 64);
  }
#endif
  for (; i < n; ++i) bits[i / 64] |= uint64_t(p[i] == 0) << (i % 64);
}

// The first unit in [from, to) that `bits` marks, or `to`.
size_t NextMarkedUnit(const std::vector<uint64_t>& bits, size_t from, size_t to) {
  if (from >= to) return to;
  size_t w = from / 64;
  uint64_t word = bits[w] & (~uint64_t(0) << (from % 64));
  for (const size_t last = (to - 1) / 64; word == 0;) {
    if (w == last) return to;
    word = bits[++w];
  }
  return std::min(to, w * 64 + size_t(std::countr_zero(word)));
}

[[noreturn]] void ReadFailed(size_t n, uint64_t at) {
  throw Error(ErrorKind::FileAccess, kStringsError,
              fmt::format("{}: {} bytes at {} cannot be read", kStringsFileName, n, HexOffset(at)));
}

// Room for `size` bytes, held as code units so that the texts in them are
// aligned as such, and its owner.
std::pair<std::span<uint8_t>, std::shared_ptr<const void>> ByteBuffer(size_t size) {
  auto units = std::make_shared<LanguageTexts::Block>((size + 1) / 2);
  return {std::span<uint8_t>(reinterpret_cast<uint8_t*>(units->data()), size), std::move(units)};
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

TStringsHeader ReadStringsHeader(const fs::path& file) {
  InputFile in(file);
  if (in.size() <= TStringsHeader::kSize) return {};
  const auto bytes = in.readRange(0, TStringsHeader::kSize);
  ByteReader r(bytes, in.name(), kStringsError);
  return TStringsHeader::read(r);
}

StringsReader::StringsReader(std::span<const uint8_t> bytes, std::shared_ptr<const void> owner)
    : bytes_(bytes), owner_(std::move(owner)) {}

StringsReader::StringsReader(std::span<const uint8_t> bytes) {
  auto [copy, owner] = ByteBuffer(bytes.size());
  if (!bytes.empty()) std::memcpy(copy.data(), bytes.data(), bytes.size());
  bytes_ = copy;
  owner_ = std::move(owner);
}

void StringsReader::seek(uint64_t offset) { pos_ = std::min(offset, size()); }

std::span<const uint8_t> StringsReader::next(size_t n) {
  n = size_t(std::min<uint64_t>(n, remaining()));
  const uint64_t at = pos_;
  pos_ += n;
  return bytes_.subspan(size_t(at), n);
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
  LanguageTexts& texts = table.languages.at(language).texts;
  const std::span<const uint8_t> offsets = r.next(count * 4);
  const std::span<const uint8_t> data = r.next(dataLength);
  auto entry = [&](size_t k) { return LoadU32(offsets.data() + 4 * k); };
  if (dataLength <= 2) {  // an empty language
    texts = LanguageTexts(count);
    return;
  }

  // Which strings hold a text. Walk backwards so that the last string naming
  // an offset takes its text. Zero offsets name the start of the data only up
  // to the first string with a positive offset; after it, 0 is the writer's
  // mark of an empty string. The writer's offsets fall as the walk goes on;
  // only offsets that do not are looked up among those taken.
  struct Start {
    uint32_t offset;  // in the string data
    uint32_t string;
  };
  size_t firstPositive = count;
  for (size_t k = 0; k < count; ++k) {
    if (entry(k) != 0 && entry(k) != kEmptyLanguageOffset) {
      firstPositive = k;
      break;
    }
  }
  std::vector<Start> starts;
  starts.reserve(count);
  std::vector<uint64_t> taken;  // made at the first offset that does not fall
  auto mark = [&taken](uint32_t offset) { taken[offset / 64] |= uint64_t(1) << (offset % 64); };
  uint64_t lowest = uint64_t(dataLength);
  // Two kinds of start: at an even and at an odd address.
  const size_t dataParity = reinterpret_cast<uintptr_t>(data.data()) & 1;
  auto parity = [dataParity](uint32_t offset) { return (offset & 1) ^ dataParity; };
  bool used[2] = {false, false};
  for (size_t k = count; k-- > 0;) {
    const uint32_t offset = entry(k);
    if (offset == kEmptyLanguageOffset || (offset == 0 && k > firstPositive)) continue;
    if (offset >= dataLength) {
      Refuse(fmt::format("language {}, string {}: offset {} at {} lies beyond its {} bytes of string data",
                         language + 1, k + 1, Hex8(offset), HexOffset(blockStart + 4 * k), dataLength));
    }
    if (offset == lowest) continue;
    if (offset > lowest) {
      if (taken.empty()) {
        taken.resize((size_t(dataLength) + 63) / 64);
        for (const Start& s : starts) mark(s.offset);
      }
      if (taken[offset / 64] & uint64_t(1) << (offset % 64)) continue;
    }
    if (!taken.empty()) mark(offset);
    lowest = std::min<uint64_t>(lowest, offset);
    used[parity(offset)] = true;
    starts.push_back({offset, uint32_t(k)});
  }

  // The string data as code units, once from its first byte at an even
  // address and once from the first at an odd one: texts starting at even
  // addresses are read where they lie; the others (and, on a big-endian
  // machine, all) from a copy.
  struct Units {
    size_t first = 0;   // byte of the data where the units begin
    size_t count = 0;   // whole units from there to the end of the data
    size_t offset = 0;  // where they begin among the texts' units
    const char16_t* at = nullptr;
  };
  Units units[2];
  for (size_t p = 0; p < 2; ++p) {
    units[p].first = p ^ dataParity;
    units[p].count = (dataLength - units[p].first) / 2;
  }
  constexpr bool kShared = std::endian::native == std::endian::little;
  const std::u16string_view shared =
      kShared ? std::u16string_view(reinterpret_cast<const char16_t*>(data.data() + units[0].first), units[0].count)
              : std::u16string_view();
  LanguageTexts::Block own;
  for (size_t p = kShared ? 1 : 0; p < 2; ++p) {
    if (!used[p]) continue;
    units[p].offset = shared.size() + own.size();
    own.resize(own.size() + units[p].count);
    char16_t* copy = own.data() + (units[p].offset - shared.size());
    std::memcpy(copy, data.data() + units[p].first, 2 * units[p].count);
    if constexpr (!kShared) {
      for (size_t i = 0; i < units[p].count; ++i) copy[i] = char16_t((copy[i] & 0xFF) << 8 | copy[i] >> 8);
    }
  }
  LanguageTexts read(r.owner(), shared, std::move(own), count);
  for (Units& u : units) u.at = read.units(u.offset);

  // A text runs from its start to the first zero unit or the end of the data.
  // With the zero units marked in one pass, taken from the lowest start up, a
  // text ends at the first zero before the next start of its kind, or else
  // where the text at that start ends.
  auto place = [&units, &parity](const Start& s) {
    const Units& u = units[parity(s.offset)];
    return u.offset + (s.offset - u.first) / 2;
  };
  if (used[0] && used[1]) {
    std::sort(starts.begin(), starts.end(), [&place](const Start& a, const Start& b) { return place(a) > place(b); });
  } else if (!taken.empty()) {
    std::sort(starts.begin(), starts.end(), [](const Start& a, const Start& b) { return a.offset > b.offset; });
  }
  std::vector<uint64_t> zeros[2];
  for (size_t p = 0; p < 2; ++p) {
    if (used[p]) MarkZeroUnits(units[p].at, units[p].count, zeros[p]);
  }
  constexpr uint32_t kRunsOn = std::numeric_limits<uint32_t>::max();
  std::vector<uint32_t> ends(starts.size());
  for (size_t n = starts.size(); n-- > 0;) {
    const size_t p = parity(starts[n].offset);
    const Units& u = units[p];
    const size_t i = (starts[n].offset - u.first) / 2;
    const bool last = n == 0 || parity(starts[n - 1].offset) != p;
    const size_t next = last ? u.count : (starts[n - 1].offset - u.first) / 2;
    const size_t zero = NextMarkedUnit(zeros[p], i, next);
    ends[n] = zero < next || last ? uint32_t(zero) : kRunsOn;
  }
  for (size_t n = 0; n < starts.size(); ++n) {
    if (ends[n] == kRunsOn) ends[n] = ends[n - 1];
    const Units& u = units[parity(starts[n].offset)];
    const size_t i = (starts[n].offset - u.first) / 2;
    read.setView(starts[n].string, u.offset + i, ends[n] - i);
  }
  read.findStringData();
  texts = std::move(read);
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

StringTable LoadStringsFile(const fs::path& romFolder, StringsFileAccess access) {
  const fs::path path = romFolder / kStringsFileName;
  InputFile in(path);
  const uint64_t size = in.size();
  if (limits::kStringsFile.exceeded(size)) {
    throw LimitError(ErrorKind::Refused, kStringsError, {}, limits::kStringsFile, size);
  }
  if (access == StringsFileAccess::Map) {
    auto file = std::make_shared<const ReadOnlyFile>(path, limits::kStringsFile);
    StringsReader r(file->bytes(), file);
    return ReadStringTable(r);
  }
  auto [bytes, owner] = ByteBuffer(size_t(size));
  if (in.readAt(0, bytes) != bytes.size()) ReadFailed(bytes.size(), 0);
  StringsReader r(bytes, std::move(owner));
  return ReadStringTable(r);
}

uint32_t LanguageDataLength(const StringTable& table, size_t language) {
  const LanguageTexts& texts = table.languages.at(language).texts;
  uint64_t length = 2;
  if (const auto data = texts.stringData()) {
    length = uint64_t(data->size()) * 2;
  } else {
    for (size_t k = 0; k < texts.size(); ++k) {
      if (const size_t units = texts[k].size()) length += (uint64_t(units) + 1) * 2;
    }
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
  const LanguageTexts& texts = table.languages.at(language).texts;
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
  const LanguageTexts& texts = table.languages.at(language).texts;
  if (const auto data = texts.stringData()) {
    AppendLittleEndian(out, std::span<const char16_t>(*data));
    return;
  }
  static constexpr char16_t kTerminator[1] = {0};
  for (size_t k = 0; k < texts.size(); ++k) {
    const std::u16string_view text = texts[k];
    if (text.empty()) continue;
    AppendLittleEndian(out, std::span<const char16_t>(text));
    AppendLittleEndian(out, std::span<const char16_t>(kTerminator));
  }
  AppendLittleEndian(out, std::span<const char16_t>(kTerminator));
}

void WriteStringsFile(const StringTable& table, const std::function<void(std::span<const uint8_t>)>& sink,
                      Progress* progress) {
  const size_t kept = table.keptCount();
  static_assert(kMaxLanguageCount == kMaxStringCount);
  if (kept > kMaxLanguageCount || table.stringCount > kMaxStringCount) {
    throw Error(ErrorKind::Refused, kStringsError,
                fmt::format("{} languages of {} strings: a string table holds at most {} of each", kept,
                            table.stringCount, kMaxStringCount));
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
    // String data that lies in one run is handed on from where it lies.
    const auto data = table.languages[j].texts.stringData();
    if (data && std::endian::native == std::endian::little) {
      sink(piece);
      sink(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data->data()), data->size() * 2));
    } else {
      WriteLanguageStrings(piece, table, j);
      sink(piece);
    }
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
