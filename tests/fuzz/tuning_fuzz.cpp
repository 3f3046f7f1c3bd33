// Fuzz target for the searches of the main code section: light-meter
// blocks, the bitrate table and palette addresses, each checked against
// its definition applied offset by offset; and for what the palette search
// reads back (address.txt, palette.plt, its renders). Any input must end
// in a result or a kv::Error; a fast search that disagrees with its
// definition aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/common/byte_io.h"
#include "core/common/error.h"
#include "core/common/hex.h"
#include "core/picture/picture.h"
#include "resources/colour/palette_search.h"
#include "tuning/bitrate.h"
#include "fuzz_support.h"
#include "tuning/light_meter.h"

namespace fs = std::filesystem;

using kvfuzz::Tolerate;
using kvfuzz::Write;

namespace {

// The definitions cost a few thousand steps per offset; larger inputs are
// searched but not compared.
constexpr size_t kCompareLimit = 1 << 15;

const fs::path& Scratch() {
  static const kvfuzz::ScratchFolder dir("kv-tuning-fuzz");
  return dir.path();
}

// An n x n picture of indices 0, 1, 2, ...
kv::Picture Tiny(uint32_t n) {
  kv::Picture p = kv::MakeIndexedPicture(n, n, std::vector<uint32_t>(256, 0xFF000000u));
  for (size_t i = 0; i < p.indices.size(); ++i) p.indices[i] = uint8_t(i);
  return p;
}

void Require(bool ok) {
  if (!ok) std::abort();
}

void LightMeter(std::span<const uint8_t> b, kv::Progress& progress) {
  const uint64_t start = b.size() > 2 ? b[0] % 64 : 0;
  std::vector<uint64_t> fast;
  Tolerate([&] { fast = kv::FindLightMeterBlocks(b, start, progress); });
  if (b.size() > kCompareLimit) return;
  std::vector<uint64_t> slow;
  for (uint64_t p = start; b.size() > 960 && p <= b.size() - 961; ++p)
    if (kv::IsLightMeterBlock(b.subspan(p))) slow.push_back(p);
  Require(fast == slow);
  for (uint64_t p : fast) {
    kv::LightMeterWeights w = kv::ReadLightMeterWeights(b, p);
    std::vector<uint8_t> copy(b.begin(), b.end());
    kv::WriteLightMeterWeights(copy, p, w);
    Require(std::equal(copy.begin(), copy.end(), b.begin()));
  }
}

void Bitrate(std::span<const uint8_t> b, kv::Progress& progress) {
  const auto table = kv::FindBitrateTable(b, progress);
  if (b.size() > kCompareLimit) return;
  const size_t n = b.size() / 4;
  std::optional<uint64_t> slow;
  for (uint32_t code = 3; code >= 1 && !slow; --code) {
    for (size_t j = 0; j + 140 < n; ++j) {
      bool all = true;
      for (size_t k = 0; k <= 140 && all; k += 4) all = kv::LoadU32(b.data() + 4 * (j + k)) == code;
      if (!all) continue;
      if (j != 0) slow = j;
      break;
    }
  }
  Require(table.has_value() == slow.has_value());
  if (!table) return;
  Require(table->startWord == *slow);
  Require(table->rows.size() % 3 == 0 && table->startWord + 4 * table->rows.size() <= n);
  std::vector<uint8_t> copy(b.begin(), b.end());
  kv::WriteBitrateRows(copy, table->startWord, table->rows);
  Require(std::equal(copy.begin(), copy.end(), b.begin()));
}

void Palettes(std::span<const uint8_t> b, kv::Progress& progress) {
  if (b.size() < 4) return;
  // The pattern is taken from the input itself so that it is found.
  const size_t length = 3 + b[0] % 4;
  const std::vector<uint8_t> pattern(b.begin() + 1, b.begin() + std::ptrdiff_t(std::min(b.size(), 1 + length)));
  if (pattern.size() < 3) return;
  const uint64_t step = 1 + b[1] % 2;
  const uint64_t start = b[2] % 8;
  const kv::PaletteWorkFolder work(Scratch());
  std::vector<uint64_t> fast;
  Tolerate([&] {
    kv::SearchPaletteAddresses(b, pattern, start, step, work, [&](uint64_t at) { fast.push_back(at); }, progress);
  });
  std::vector<uint64_t> slow;
  for (uint64_t p = start; b.size() > 769 && p < b.size() - 769; p += step)
    if (std::equal(pattern.begin(), pattern.end(), b.begin() + std::ptrdiff_t(p))) slow.push_back(p);
  Require(fast == slow);

  // The candidates of the first few places, rendered onto a small picture.
  if (fast.size() > 2) fast.resize(2);
  std::string addresses;
  for (uint64_t at : fast) addresses += kv::HexDigits(at, 8) + "\r\n";
  Write(work.addressFile(), reinterpret_cast<const uint8_t*>(addresses.data()), addresses.size());
  Write(Scratch() / "Pri.bin", b.data(), b.size());
  Tolerate([&] {
    kv::ReadPalettes(Scratch() / "Pri.bin", work, progress);
    // Three of the palettes are rendered: enough to filter, few files.
    fs::resize_file(work.paletteFile(), std::min<uintmax_t>(fs::file_size(work.paletteFile()), 3 * 1538));
    kv::RenderResult r = kv::CreateBitmaps(Tiny(2), 1, 1, work, progress);
    kv::FilterRenders(work, r.pixelIndex, 0x00FF00, progress);
    kv::DeleteRenderFolders(work);
  });
}

void Readers(const uint8_t* data, size_t size, kv::Progress& progress) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Tolerate([&] { kv::ParseCandidateLine(text.substr(0, 1536), 1); });
  Tolerate([&] { kv::ParseColourPattern(text.substr(0, 14)); });
  const kv::PaletteWorkFolder work(Scratch());
  Write(work.addressFile(), data, size);
  Tolerate([&] { kv::ReadAddressFile(work.addressFile()); });
  // The same bytes as palette.plt, rendered (a line count the file holds).
  Write(work.paletteFile(), data, std::min<size_t>(size, 4 * 1538));
  Tolerate([&] {
    kv::CreateBitmaps(Tiny(1), 0, 0, work, progress);
    kv::DeleteRenderFolders(work);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::NoProgress progress;
  const std::span<const uint8_t> b(data, size);
  fs::create_directories(kv::PaletteWorkFolder(Scratch()).root);
  LightMeter(b, progress);
  Bitrate(b, progress);
  Palettes(b, progress);
  Readers(data, size, progress);
  return 0;
}
