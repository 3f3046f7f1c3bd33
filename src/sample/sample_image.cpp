#include "sample/sample_image.h"

#include <fmt/format.h>

#include <random>
#include <stdexcept>

#include "core/common/byte_io.h"
#include "core/common/compression.h"
#include "core/common/file_io.h"
#include "core/common/ini_file.h"
#include "core/common/output_file.h"
#include "core/common/output_folder.h"
#include "core/common/section_file.h"
#include "core/common/section_header.h"
#include "core/common/section_meta.h"
#include "core/firmware/compile.h"
#include "core/firmware/image.h"
#include "core/firmware/layout.h"
#include "core/firmware/section_files.h"
#include "resources/bitmaps/bitmaps_sample.h"
#include "resources/fonts/font_sample.h"
#include "resources/rom/rom_directory.h"
#include "resources/rom/rom_generate.h"
#include "resources/strings/strings_sample.h"
#include "tuning/sample_tables.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> TextBytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// 32-bit words in the shape of ARM instructions (condition "always" in the
// top nibble, the rest varying), every 16th word a zero as in a literal pool.
std::vector<uint8_t> CodeLike(size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size, 0);
  uint32_t x = seed;
  for (size_t i = 0; i + 4 <= size; i += 4) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    StoreU32(&out[i], (i / 4) % 16 == 15 ? 0u : 0xE0000000u | (x & 0x0FFFFFFFu));
  }
  return out;
}

// Bytes 0, 1, 2, ... 255, 0, 1, ...
std::vector<uint8_t> Counting(size_t size) {
  std::vector<uint8_t> out(size);
  for (size_t i = 0; i < size; ++i) out[i] = uint8_t(i);
  return out;
}

// The payload of the gzip section: text that compresses well, as DSP
// microcode tables do.
std::vector<uint8_t> DspPayload() {
  std::string text;
  for (int block = 0; block < 1536; ++block)
    text += fmt::format("DSP sample block {:04X}: coefficients 0 1 2 3\n", block);
  return TextBytes(text);
}

constexpr uint32_t kVersion = 0x00010000;                    // 1.0
constexpr uint32_t kDate = (2024u << 16) | (5u << 8) | 17u;  // 17.5.2024
constexpr uint32_t kMagicConst = 0x4B565331;                 // "1SVK"
constexpr uint32_t kGzipMTime = 0x66478000;                  // a fixed time, so the sample never changes
constexpr uint8_t kGzipOsUnix = 3;

TSectionHeader Header(uint32_t memAdress) {
  TSectionHeader h;
  h.Version = kVersion;
  h.Date = kDate;
  h.MemAdress = memAdress;
  h.MagicConst = kMagicConst;
  return h;
}

// A section file: the header with the payload's CRC-32 and length, then the payload.
void WriteSectionFile(const fs::path& path, const std::vector<uint8_t>& payload, uint32_t memAdress) {
  SectionFileWriter w(path);
  w.write(payload);
  w.commit(Header(memAdress));
}

// The ROM files of `files` (one list per variant, empty for none) generated
// by the ROM generator from a Rom folder of their own into `sections`.
void GenerateSampleRoms(const fs::path& scratch, const fs::path& sections, IniFile& ini,
                        const std::vector<std::pair<int, std::vector<SampleFile>>>& variants) {
  const fs::path romFolder = scratch / "Rom";
  RomEntryList list;
  for (const auto& [variant, files] : variants) {
    TSectionHeader meta = Header(0xC0000000u + uint32_t(variant) * 0x00100000u);
    WriteSectionMeta(ini, meta, kRomVariants.at(size_t(variant)).metaSection);
    int num = RomFirstNum(variant);
    for (const SampleFile& f : files) {
      const fs::path target = SafeJoin(romFolder, f.name, kFileError);
      CreateFolders(target.parent_path());
      WriteFileAtomically(target, f.bytes);
      list.push_back(MakeRomEntry(num++, f.name, 0, 0));
    }
  }
  NoProgress progress;
  GenerateRom(romFolder, sections, list, ini, progress);
}

// The gzip section Dsp: its payload file compressed into Dsp.mod by the
// program's own compression, with the header fields and gzip time recorded
// as decompression would have recorded them.
void WriteGzipSection(const fs::path& sections, IniFile& ini) {
  const fs::path plain = sections / "dsp_fw.bin";
  WriteFileAtomically(plain, DspPayload());
  GzipHead head{};
  StoreU32(head.data() + 4, kGzipMTime);
  head[9] = kGzipOsUnix;
  WriteGzipMeta(ini, "Dsp.bin", "dsp_fw.bin", Header(0x80000000u), head);
  NoProgress progress;
  CompressToSection(plain, ini, progress);
  fs::remove(plain);
}

uint32_t SizeOf(const fs::path& folder, std::string_view name) {
  const fs::path file = FindSectionFile(folder, std::string(name));
  return file.empty() ? 0 : uint32_t(FileSize64(file));
}

// Hdr.bin of the address-table image: a short table whose slots hold the
// positions compilation gives the section files of `sections`, the magic,
// and a tail of header bytes that the program carries unchanged.
void WriteAddressHeader(const fs::path& sections) {
  constexpr uint32_t kHeaderLength = 0x100;
  ByteWriter w;
  uint32_t start = kHeaderLength;
  for (size_t entry = 0; entry < SectionNamesShort.size(); entry += 2) {
    const uint32_t size = SizeOf(sections, SectionNamesShort[entry]);
    w.u32(size ? start : 0);
    w.u32(size ? start + size : 0);
    if (size) start += size + uint32_t(PadLength(size));
  }
  w.u32(FW_TABLE_MAGIC);
  const std::string signature = "Kestrova sample image, address-table layout";
  w.bytes(TextBytes(signature));
  w.fill(kHeaderLength - w.size(), 0);
  WriteFileAtomically(sections / "Hdr.bin", w.data());
}

// Hdr.bin of the size-table image: 61 dwords, the size marker in dword 9,
// the section sizes in dwords 36, 38 and 40.
void WriteSizeHeader(const fs::path& sections) {
  std::vector<uint32_t> dwords(kSizeHeaderDwords, 0);
  dwords[kSizeMarkerDword] = FW_SIZE_MARKER;
  for (size_t i = 0; i < SectionNamesSize.size(); ++i)
    dwords[kSizeSlotDword0 + 2 * i] = SizeOf(sections, SectionNamesSize[i]);
  ByteWriter w;
  for (uint32_t v : dwords) w.u32(v);
  WriteFileAtomically(sections / "Hdr.bin", w.data());
}

// A scratch folder that is removed with everything in it when it goes.
class ScratchFolder {
 public:
  explicit ScratchFolder(const fs::path& parent) {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const fs::path candidate = parent / fmt::format(".kestrova-sample-{:08x}", random());
      std::error_code ec;
      if (fs::create_directory(candidate, ec)) path_ = candidate;
    }
    if (path_.empty()) throw Error(kFileError, "No scratch folder could be made in " + PathToUtf8(parent));
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

std::vector<SampleFile> SampleRomFiles() {
  return {
      // Resources add their sample files here, one line each, as
      // {"name in the ROM", bytes}, as strings.bin does below.
      {"readme.txt", TextBytes("Kestrova sample ROM file system.\r\n"
                               "Every file in it was made by the program itself; nothing comes from a camera.\r\n")},
      {"sample/sector.bin", Counting(2048)},  // a whole sector: followed by a full sector of fill
      {"sample/empty.dat", {}},
      {"fonts.bin", SampleFontsBin()},
      {"strings.bin", SampleStringsFile()},
      {"bitmaps.bin", SampleBitmapsBin()},
  };
}

std::vector<SampleFile> SampleSecondRomFiles() {
  return {
      {"extra/notes.txt", TextBytes("Second ROM file system of the size-table sample.\r\n")},
  };
}

SampleMainCodeBuilder::SampleMainCodeBuilder(size_t size) : code_(CodeLike(size, 0x4B565354)) {}

void SampleMainCodeBuilder::place(size_t offset, const std::vector<uint8_t>& block) {
  const size_t end = offset + block.size();
  if (end < offset || end > code_.size()) {
    throw std::logic_error(fmt::format("a sample block at 0x{:X} runs past the main code's end", offset));
  }
  for (const auto& [begin, stop] : placed_) {
    if (offset < stop && begin < end) {
      throw std::logic_error(fmt::format("the sample block at 0x{:X} overlaps the one at 0x{:X}", offset, begin));
    }
  }
  std::copy(block.begin(), block.end(), code_.begin() + std::ptrdiff_t(offset));
  placed_.emplace_back(offset, end);
}

std::vector<uint8_t> SampleMainCode() {
  SampleMainCodeBuilder code(kSampleMainCodeSize);
  code.place(0x40, TextBytes("Kestrova sample main code: synthetic, made by the program itself"));
  // Tables of the main code put their sample content here, one line each, at
  // an offset of their own, for example code.place(0x20000, SampleLightMeterBlock());
  code.place(kSampleLightMeterAt[0], SampleLightMeterBlock(0));
  code.place(kSampleLightMeterAt[1], SampleLightMeterBlock(1));
  code.place(kSampleBitrateAt, SampleBitrateTable());
  code.place(kSamplePaletteAt, SamplePalette());
  return code.take();
}

std::vector<fs::path> WriteSampleImages(const fs::path& folder) {
  CreateFolders(folder);
  const ScratchFolder scratch(folder);
  IniFile ini(scratch.path() / "kv.ini");
  NoProgress progress;
  std::vector<fs::path> written;
  const std::vector<uint8_t> mainCode = SampleMainCode();

  const fs::path address = scratch.path() / "address";
  CreateFolders(address);
  WriteSectionFile(address / "Bst.bin", CodeLike(0x1000, 0x42535431), 0x00000000);
  WriteSectionFile(address / "Bld.bin", CodeLike(0x3000, 0x424C4431), 0xA0000000);
  WriteSectionFile(address / "Pri.bin", mainCode, 0xA0100000);
  GenerateSampleRoms(scratch.path() / "address-rom", address, ini, {{0, SampleRomFiles()}});
  WriteGzipSection(address, ini);
  WriteAddressHeader(address);
  written.push_back(folder / kSampleAddressImage);
  CompileFirmware(address, written.back(), progress);

  const fs::path size = scratch.path() / "size";
  CreateFolders(size);
  WriteSectionFile(size / "Sec1.bin", mainCode, 0xA0100000);
  GenerateSampleRoms(scratch.path() / "size-rom", size, ini, {{1, SampleRomFiles()}, {2, SampleSecondRomFiles()}});
  WriteSizeHeader(size);
  written.push_back(folder / kSampleSizeImage);
  CompileFirmware(size, written.back(), progress);
  return written;
}

}  // namespace kv
