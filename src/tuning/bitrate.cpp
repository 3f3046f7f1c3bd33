/*
 * Finds the bitrate table in a main-code section file, formats and parses its cells for editing,
 * and writes edited rows back. FindBitrateTable treats the file as 32-bit words and scans each of
 * the four word classes (index mod 4) separately for long runs of an equal type code. It then
 * reads the table as four-word rows: a type word followed by three floats. WriteBitrateRows stores
 * rows in that same layout from the table's start word.
 */
#include "tuning/bitrate.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>

#include "core/common/byte_io.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "tuning/mod_copy.h"

namespace kv {

namespace {

// Type words of one class (word index mod 4): element t is word 4 t + r.
class WordClass {
 public:
  // An element count of one class, for example wordCount 10 and r 1: words 1, 5 and 9, so (10 - 1
  // + 3) / 4 = 3.
  WordClass(const uint8_t* bytes, uint64_t wordCount, uint64_t r)
      : bytes_(bytes), r_(r), count_(wordCount > r ? (wordCount - r + 3) / 4 : 0) {}
  uint64_t count() const { return count_; }
  uint32_t operator[](uint64_t t) const { return LoadU32(bytes_ + 4 * (4 * t + r_)); }
  uint64_t wordIndex(uint64_t t) const { return 4 * t + r_; }

 private:
  const uint8_t* bytes_;
  uint64_t r_;
  uint64_t count_;
};

constexpr uint32_t kMaxCode = 3;
constexpr uint64_t kProgressStep = uint64_t(1) << 18;  // elements between reports

}  // namespace

std::string BitrateFoundText(size_t rows) { return fmt::format("Found {} values.", rows); }

std::string BitrateSavedText(const std::string& fileName) { return fileName + " file created !"; }

void CheckBitrateFileName(const std::filesystem::path& path) {
  const std::string name = PathToUtf8(path.filename());
  if (!IsMainCodeSectionName(name)) {
    throw Error(ErrorKind::NotFound, kBitrateNotFound, "\"" + name + "\" is not searched: only Pri.bin and Sec1.bin hold the bitrate table");
  }
}

std::vector<uint8_t> LoadBitrateFile(const std::filesystem::path& path) {
  CheckBitrateFileName(path);
  return ReadWholeFile(path);
}

// Within one class, a match is a run of 36 or more equal words. Probing one
// element in 36 meets every such run; a probe that holds a code is widened
// to its whole run, which is then skipped. So data without type codes is
// read sparsely, and no word is widened over twice.
std::optional<BitrateTable> FindBitrateTable(std::span<const uint8_t> file, Progress& progress) {
  const uint64_t wordCount = file.size() / 4;
  constexpr uint64_t kSpan = (kBitrateMatchRows - 1) * kBitrateRowWords;  // 140
  // A file with no more than 141 words cannot hold a run of 36 rows.
  if (wordCount <= kSpan + 1) return std::nullopt;
  progress.setMaximum(int64_t(wordCount));

  // first[c]: the first word index of a match of code c, over all classes.
  std::array<std::optional<uint64_t>, kMaxCode + 1> first;
  int64_t done = 0;
  for (uint64_t r = 0; r < kBitrateRowWords; ++r) {
    const WordClass x(file.data(), wordCount, r);
    std::array<bool, kMaxCode + 1> seen{};
    uint64_t nextReport = kProgressStep;
    // Probes fall at elements 35, 71 and so on, so every stretch of 36 elements contains one.
    for (uint64_t t = kBitrateMatchRows - 1; t < x.count();) {
      if (t >= nextReport) {
        progress.throwIfCancelled();
        progress.setValue(done + int64_t(t));
        nextReport = t + kProgressStep;
      }
      const uint32_t v = x[t];
      // Not a code of 1 to 3: no matching run passes through this element, so the next probe is 36
      // elements on.
      if (v < 1 || v > kMaxCode) {
        t += kBitrateMatchRows;
        continue;
      }
      uint64_t a = t;
      while (a > 0 && x[a - 1] == v) --a;
      uint64_t e = t + 1;
      while (e < x.count() && x[e] == v) ++e;
      // Only the first run of each code in a class is recorded; taking the lowest word index keeps
      // the earliest match across all four classes.
      if (e - a >= kBitrateMatchRows && !seen[v]) {
        seen[v] = true;
        const uint64_t j = x.wordIndex(a);
        if (!first[v] || j < *first[v]) first[v] = j;
      }
      // Any run of 36 after this one must reach element e + 35.
      t = e + kBitrateMatchRows - 1;
    }
    done += int64_t(x.count());
  }
  progress.setValue(int64_t(wordCount));

  // Higher codes are tried first, and a match starting at word 0 is passed over.
  for (uint32_t code = kMaxCode; code >= 1; --code) {
    if (!first[code] || *first[code] == 0) continue;
    BitrateTable table;
    table.startWord = *first[code];
    const uint8_t* b = file.data();
    auto word = [b](uint64_t i) { return LoadU32(b + 4 * i); };
    const uint32_t type = word(table.startWord);
    constexpr uint64_t kGroupWords = kBitrateGroupRows * kBitrateRowWords;
    // Groups are read while the type words of their first three rows equal the start word's type
    // and the whole group lies before the file's last group-length of words.
    for (uint64_t g = table.startWord;
         g < wordCount - kGroupWords && word(g) == type && word(g + 4) == type && word(g + 8) == type; g += kGroupWords) {
      for (uint64_t i = g; i < g + kGroupWords; i += kBitrateRowWords) {
        table.rows.push_back({word(i), std::bit_cast<float>(word(i + 1)), std::bit_cast<float>(word(i + 2)),
                              std::bit_cast<float>(word(i + 3))});
      }
    }
    return table;
  }
  return std::nullopt;
}

// Rounds to one decimal, e.g. 12.34 shows as 12.3, using the current floating-point rounding mode.
double ShownMbps(float mbps) { return std::nearbyint(double(mbps) * 10.0) / 10.0; }

BitrateRow ShownRow(const BitrateRow& row) {
  BitrateRow shown = row;
  shown.mbps = float(ShownMbps(row.mbps));
  return shown;
}

std::string MbpsText(double shownMbps) { return fmt::format("{:.1f}", shownMbps); }

std::string RangeText(float value) { return fmt::format("{:.3f}", value); }

std::string ShortestText(float value) { return fmt::format("{}", value); }

namespace {
// Only spaces and tabs are trimmed.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}
}  // namespace

std::optional<double> ParseNumber(std::string_view text) {
  text = Trimmed(text);
  // The '+' is removed here because std::from_chars does not accept a leading plus sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<uint32_t> ParseTypeCode(std::string_view text) {
  text = Trimmed(text);
  // Accepts digits only, so signs and spaces inside the text are refused; a value too large for 32
  // bits makes from_chars fail.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Error InvalidCellError(size_t row, size_t column, std::string_view text) {
  // Column indices above 4 are named by entry 4 of kBitrateColumns.
  return Error(ErrorKind::Refused, kInvalidNumber, fmt::format("Row {}, column \"{}\": \"{}\" is not a number", row,
                                           kBitrateColumns[std::min<size_t>(column, 4)], text));
}

void WriteBitrateRows(std::span<uint8_t> file, uint64_t startWord, const std::vector<BitrateRow>& rows) {
  const uint64_t wordCount = file.size() / 4;
  // The division avoids overflowing startWord plus four words per row. For example, with 100 words
  // and startWord 92, (100 - 92) / 4 = 2 rows fit.
  if (startWord > wordCount || (wordCount - startWord) / kBitrateRowWords < rows.size()) {
    throw Error(ErrorKind::Refused, kBitrateNotFound,
                fmt::format("{} rows from {} run past the last whole word at {}", rows.size(), HexOffset(4 * startWord),
                            HexOffset(4 * wordCount)));
  }
  uint8_t* p = file.data() + 4 * startWord;
  for (const BitrateRow& row : rows) {
    StoreU32(p, row.type);
    StoreU32(p + 4, std::bit_cast<uint32_t>(row.mbps));
    StoreU32(p + 8, std::bit_cast<uint32_t>(row.low));
    StoreU32(p + 12, std::bit_cast<uint32_t>(row.high));
    p += 16;
  }
}

}  // namespace kv
