#include "tuning/light_meter.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "core/common/error.h"
#include "core/common/hex.h"

namespace kv {

namespace {

constexpr size_t kZeroBytes = kLightMeterBlockSize - kLightMeterWeightBytes;  // 672
// Progress is reported, and cancelling looked at, once per this many bytes.
constexpr uint64_t kProgressStep = uint64_t(1) << 20;

// The end of the run of zero bytes that starts at `from` (at most `size`),
// eight bytes at a time.
uint64_t ZeroRunEnd(const uint8_t* b, uint64_t from, uint64_t size) {
  while (from + 8 <= size) {
    uint64_t word;
    std::memcpy(&word, b + from, 8);
    if (word != 0) break;
    from += 8;
  }
  while (from < size && b[from] == 0) ++from;
  return from;
}

// The start of the run of zero bytes that ends just before `to`.
uint64_t ZeroRunStart(const uint8_t* b, uint64_t to) {
  while (to >= 8) {
    uint64_t word;
    std::memcpy(&word, b + to - 8, 8);
    if (word != 0) break;
    to -= 8;
  }
  while (to > 0 && b[to - 1] == 0) --to;
  return to;
}

bool RowsReadBackwards(const uint8_t* weights) {
  for (size_t row = 0; row < kLightMeterWeightBytes; row += kLightMeterColumns) {
    for (int k = 0; k < kLightMeterColumns / 2; ++k) {
      if (weights[row + size_t(k)] != weights[row + size_t(kLightMeterColumns - 1 - k)]) return false;
    }
  }
  return true;
}

bool CenterVaries(const uint8_t* weights) {
  return std::any_of(weights + 1, weights + kLightMeterTableSize, [&](uint8_t w) { return w != weights[0]; });
}

void CheckWeightRange(std::span<const uint8_t> file, uint64_t address) {
  if (address > file.size() || file.size() - address < kLightMeterWeightBytes) {
    throw Error(ErrorKind::NotFound, kLightMeterNotFound,
                fmt::format("The light-meter tables at {} would end past the end of the file at {}", HexOffset(address),
                            HexOffset(file.size())));
  }
}

}  // namespace

std::string LightMeterFoundText(size_t count) { return fmt::format("Found {} addresses !", count); }

std::string LightMeterSavedText(const std::string& fileName) {
  return fmt::format("File \"{}\" created successfully !", fileName);
}

bool IsLightMeterBlock(std::span<const uint8_t> bytes) {
  if (bytes.size() < kLightMeterBlockSize) return false;
  const uint8_t* b = bytes.data();
  return std::all_of(b, b + kLightMeterWeightBytes, [](uint8_t w) { return w <= kMaxLightMeterWeight; }) &&
         CenterVaries(b) && RowsReadBackwards(b) &&
         std::all_of(b + kLightMeterWeightBytes, b + kLightMeterBlockSize, [](uint8_t z) { return z == 0; });
}

// A block needs 672 zero bytes in a row. Every run of that many zeros holds
// one of the positions probed 672 bytes apart, so between runs one byte in
// 672 is read. A run found is measured once; the only blocks it can end are
// those whose weights begin less than 288 bytes before the run (a block
// starting inside the run would have an all-zero Center table), so at most
// 288 starts are checked per run, and only those after the last byte above 6.
std::vector<uint64_t> FindLightMeterBlocks(std::span<const uint8_t> file, uint64_t start, Progress& progress) {
  std::vector<uint64_t> found;
  const uint64_t size = file.size();
  if (size <= kLightMeterBlockSize) return found;
  const uint64_t last = size - kLightMeterBlockSize - 1;
  if (start > last) {
    throw Error(kSelectStartAddress,
                fmt::format("The start {} lies past the last searched offset {}", HexOffset(start), HexOffset(last)));
  }
  progress.setMaximum(int64_t(last));
  const uint8_t* b = file.data();
  const uint64_t probeEnd = last + kLightMeterBlockSize;  // one past the last byte a block may use
  uint64_t nextReport = start + kProgressStep;
  uint64_t probe = start + kLightMeterWeightBytes;
  while (probe < probeEnd) {
    if (probe >= nextReport) {
      progress.throwIfCancelled();
      progress.setValue(int64_t(std::min(probe, last)));
      nextReport = probe + kProgressStep;
    }
    if (b[probe] != 0) {
      probe += kZeroBytes;
      continue;
    }
    const uint64_t zs = ZeroRunStart(b, probe);
    const uint64_t ze = ZeroRunEnd(b, probe + 1, size);
    if (ze - zs >= kZeroBytes && zs > 0 && ze >= kLightMeterBlockSize) {
      // Starts p with [p + 288, p + 960) inside the run and p < zs.
      uint64_t lo = std::max(start, zs > kLightMeterWeightBytes ? zs - kLightMeterWeightBytes : 0);
      const uint64_t hi = std::min({zs - 1, ze - kLightMeterBlockSize, last});
      uint64_t small = zs;
      while (small > lo && b[small - 1] <= kMaxLightMeterWeight) --small;
      lo = std::max(lo, small);
      for (uint64_t p = lo; p <= hi; ++p) {
        if (CenterVaries(b + p) && RowsReadBackwards(b + p)) found.push_back(p);
      }
    }
    probe = ze + kZeroBytes;
  }
  progress.setValue(int64_t(last));
  return found;
}

LightMeterWeights ReadLightMeterWeights(std::span<const uint8_t> file, uint64_t address) {
  CheckWeightRange(file, address);
  LightMeterWeights w{};
  for (size_t t = 0; t < w.size(); ++t) {
    std::copy_n(file.data() + address + t * kLightMeterTableSize, kLightMeterTableSize, w[t].begin());
  }
  return w;
}

void WriteLightMeterWeights(std::span<uint8_t> file, uint64_t address, const LightMeterWeights& weights) {
  CheckWeightRange(file, address);
  for (size_t t = 0; t < weights.size(); ++t) {
    const auto bad = std::find_if(weights[t].begin(), weights[t].end(), [](uint8_t w) { return w > kMaxLightMeterWeight; });
    if (bad != weights[t].end()) {
      const size_t i = size_t(bad - weights[t].begin());
      throw Error(kInvalidWeight, fmt::format("{} table, row {}, column {}: {} is not a weight from 0 to 6",
                                              kLightMeterTableNames[t], i / kLightMeterColumns + 1,
                                              i % kLightMeterColumns + 1, *bad));
    }
  }
  for (size_t t = 0; t < weights.size(); ++t) {
    std::copy(weights[t].begin(), weights[t].end(), file.begin() + std::ptrdiff_t(address + t * kLightMeterTableSize));
  }
}

LightMeterTable ParseLightMeterTable(std::string_view digits, LightMeterTableId table) {
  const char* name = kLightMeterTableNames[table];
  if (digits.size() != kLightMeterTableSize) {
    throw Error(kInvalidWeight, fmt::format("{} table: {} weights given, a table holds {}", name, digits.size(),
                                            kLightMeterTableSize));
  }
  LightMeterTable out{};
  for (size_t i = 0; i < digits.size(); ++i) {
    const char c = digits[i];
    if (c < '0' || c > char('0' + kMaxLightMeterWeight)) {
      const std::string what = c == ' ' ? std::string("is empty") : fmt::format("holds \"{}\", not a weight from 0 to 6", c);
      throw Error(kInvalidWeight, fmt::format("{} table, row {}, column {} {}", name, i / kLightMeterColumns + 1,
                                              i % kLightMeterColumns + 1, what));
    }
    out[i] = uint8_t(c - '0');
  }
  return out;
}

std::string LightMeterTableDigits(const LightMeterTable& table) {
  std::string s(kLightMeterTableSize, '0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = char('0' + table[i]);
  return s;
}

}  // namespace kv
