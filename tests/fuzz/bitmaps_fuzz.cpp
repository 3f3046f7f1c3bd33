// Fuzz target for the bitmaps.bin reader and the three decoders: any input
// must end in a result or a kv::Error, never a crash, and whatever the
// encoders write must decode to what they were given.
//
// The input is read as a whole bitmaps.bin (every picture and frame decoded,
// the file unpacked and compiled back when it is small), and its first bytes
// also choose a size for the raw decoders, which take the rest as packets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "core/common/error.h"
#include "fuzz_support.h"
#include "core/common/ini_file.h"
#include "resources/bitmaps/bitmaps_codec.h"
#include "resources/bitmaps/bitmaps_compile.h"
#include "resources/bitmaps/bitmaps_file.h"
#include "resources/bitmaps/bitmaps_unpack.h"
#include "resources/colour/colour_table.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Scratch() {
  static const kvfuzz::ScratchFolder dir("kv-bitmaps-fuzz");
  return dir.path();
}

using kvfuzz::Tolerate;

// Decoding what an encoder wrote gives back the same pixels.
void CheckRoundTrip(const kv::Matrix8& m, uint32_t constant) {
  const auto encoded = kv::Encode8(constant, m.pixels, m.width, m.height);
  const auto back = constant == kv::kBitmapsRunLiteral ? kv::DecodeRunLiteral8(encoded, m.width, m.height)
                                                       : kv::DecodeRunPairs8(encoded, m.width, m.height);
  if (back.pixels != m.pixels || back.notes.any()) std::abort();
}

void DecodeRaw(std::span<const uint8_t> data) {
  if (data.size() < 3) return;
  const uint32_t width = data[0] % 64, height = data[1] % 64;
  const auto packets = data.subspan(3);
  const kv::Matrix8 literal = kv::DecodeRunLiteral8(packets, width, height);
  const kv::Matrix8 pairs = kv::DecodeRunPairs8(packets, width, height);
  const kv::Matrix16 runs = kv::DecodeRuns16(packets, width, height);
  if (literal.pixels.size() != size_t(width) * height || runs.pixels.size() != literal.pixels.size()) std::abort();
  CheckRoundTrip(literal, kv::kBitmapsRunLiteral);
  CheckRoundTrip(pairs, kv::kBitmapsRunPairs2);
  const auto back = kv::DecodeRuns16(kv::EncodeRuns16(kv::ColourPictureOf(runs).pixels, width, height), width, height);
  if (back.pixels.size() != runs.pixels.size() || back.notes.any()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  DecodeRaw(input);

  std::vector<uint8_t> bytes(input.begin(), input.end());
  std::optional<kv::BitmapsFile> file;
  Tolerate([&] { file = kv::ReadBitmapsFile(bytes, "bitmaps.bin"); });
  if (!file) return 0;
  for (const kv::BitmapPicture& p : file->pictures) {
    const int frames = p.kind == kv::PictureKind::Multi ? int(p.frames.size()) : 0;
    for (int f = p.kind == kv::PictureKind::Multi ? 0 : -1; f < frames; ++f) {
      const auto decoded = kv::DecodeForSaving(*file, p, f, kv::DefaultColours());
      if (decoded && decoded->picture.pixelCount() != size_t(p.header.WidthPict) * p.header.HeigthPict) std::abort();
    }
  }
  // Small files go through unpack and compile as well.
  if (file->pictures.size() > 64 || file->frameCount() > 64) return 0;
  const fs::path dir = Scratch();
  std::error_code ec;
  fs::remove_all(dir / "Bitmaps", ec);
  fs::create_directories(dir / "Rom");
  kvfuzz::Write(dir / "Rom" / "bitmaps.bin", data, size);
  kv::IniFile ini(dir / "kv.ini");
  kv::NoProgress progress;
  Tolerate([&] {
    kv::UnpackBitmaps(dir / "Rom" / "bitmaps.bin", dir / "Bitmaps", kv::PictureFormat::Bmp, kv::DefaultColours(), ini,
                      progress);
    kv::BitmapsCompileRequest request;
    request.folder = dir / "Bitmaps" / "BMP";
    request.bitmapsFolder = dir / "Bitmaps";
    request.romFolder = dir / "Rom";
    request.colours = kv::DefaultColours();
    kv::CompileBitmaps(request, ini, progress);
  });
  return 0;
}
