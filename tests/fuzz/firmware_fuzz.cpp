// Fuzz target for everything that reads (or verifies) an image, a Hdr.bin, a gzip
// payload, a ROM file, a palette file or a picture: any input must end in a
// result or a kv::Error, never a crash.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "compare/verify_contents.h"
#include "core/common/compression.h"
#include "core/common/ini_file.h"
#include "core/firmware/compile.h"
#include "core/firmware/image.h"
#include "core/firmware/section_info.h"
#include "core/picture/bmp_file.h"
#include "core/picture/picture_file.h"
#include "core/picture/png_file.h"
#include "fuzz_support.h"
#include "resources/colour/palette_file.h"
#include "resources/rom/rom_directory.h"
#include "resources/rom/rom_generate.h"
#include "resources/rom/rom_unpack.h"

namespace fs = std::filesystem;

using kvfuzz::Tolerate;
using kvfuzz::Write;

namespace {

const fs::path& Scratch() {
  static const kvfuzz::ScratchFolder dir("kv-fuzz");
  return dir.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path dir = Scratch();
  const fs::path image = dir / "fw.bin";
  Write(image, data, size);
  kv::NoProgress progress;
  Tolerate([&] { kv::ReadFirmwareInfo(image, progress); });
  Tolerate([&] { kv::VerifyFirmwareImage(image, image, progress); });

  const fs::path sections = dir / "Sections";
  fs::create_directories(sections);
  Write(sections / "Hdr.bin", data, size);
  Tolerate([&] { kv::ReadHeaderFile(sections); });

  // The same bytes as a section file whose payload may be gzip.
  Write(sections / "Dsp.bin", data, size);
  kv::IniFile ini(dir / "kv.ini");
  Tolerate([&] { kv::DecompressSectionFile(sections / "Dsp.bin", ini, progress); });
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(sections, ec)) {
    if (entry.path().filename() != "Hdr.bin" && entry.path().filename() != "Dsp.bin") fs::remove(entry.path(), ec);
  }

  // The same bytes as a ROM file: list, unpack everything, generate again.
  const fs::path romSections = dir / "RomSections";
  const fs::path romFolder = dir / "Rom";
  fs::create_directories(romSections);
  Write(romSections / "Rom.bin", data, size);
  Tolerate([&] {
    kv::RomSet set = kv::ListRomFiles(romSections);
    kv::UnpackRomFiles(set, romFolder, ini, progress);
    kv::GenerateRom(romFolder, romSections, set.entries, ini, progress);
  });
  fs::remove_all(romFolder, ec);

  // The same bytes as the text of a palette file.
  Tolerate([&] { kv::ParsePalette(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.pal"); });
  fs::remove(romSections / "Rom.mod", ec);

  // The same bytes as a BMP or PNG picture; what reads is written again.
  Tolerate([&] {
    const kv::Picture picture = kv::DecodePicture(std::span<const uint8_t>(data, size), "fuzz.pic");
    const kv::Picture argb = kv::ToArgb32(picture);
    kv::DecodeBmp(kv::EncodeBmp(argb, "fuzz.bmp"), "fuzz.bmp");
    kv::DecodePng(kv::EncodePng(picture, "fuzz.png", {true}), "fuzz.png");
  });
  return 0;
}
