// The sample images: made by the program's own writers, they must read back
// as sound images and survive extract and compile unchanged.
#include "sample/sample_image.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

#include "core/common/ini_file.h"
#include "core/firmware/compile.h"
#include "core/firmware/extract.h"
#include "core/firmware/section_info.h"
#include "resources/bitmaps/bitmaps_file.h"
#include "resources/bitmaps/bitmaps_sample.h"
#include "resources/bitmaps/bitmaps_unpack.h"
#include "resources/colour/colour_table.h"
#include "resources/rom/rom_directory.h"
#include "resources/rom/rom_unpack.h"
#include "resources/strings/strings_file.h"
#include "resources/strings/strings_sample.h"
#include "support/image_builder.h"

namespace {

using kvtest::Bytes;
using kvtest::ReadFile;

// One sample image and what reading it must yield: its firmware type, section names in order, the
// section file holding the main code, and the ROM entry names.
struct SampleCase {
  const char* image;
  kv::TFirmwareType type;
  std::vector<std::string> sections;
  const char* mainCode;  // section file holding the main code
  std::vector<std::string> romNames;
  friend std::ostream& operator<<(std::ostream& os, const SampleCase& c) { return os << c.image; }
};

// Flattens several ROM file lists into display names, keeping the order given.
std::vector<std::string> RomNames(std::initializer_list<std::vector<kv::SampleFile>> roms) {
  std::vector<std::string> names;
  for (const auto& files : roms)
    for (const kv::SampleFile& f : files) names.push_back(kv::RomDisplayName(f.name));
  return names;
}

class SampleImageTest : public kvtest::TempDirTest, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(SampleImageTest, IsSoundAndCompilesBackByteForByte) {
  const SampleCase& c = GetParam();
  // Writes both sample images into out/. Each parameter then picks one of them by file name.
  kv::WriteSampleImages(dir / "out");
  const kv::fs::path image = dir / "out" / c.image;
  const Bytes bytes = ReadFile(image);

  kv::NoProgress progress;
  kv::OpenedImage opened = kv::OpenImage(image);
  EXPECT_EQ(opened.type, c.type);
  std::vector<std::string> names;
  for (const kv::SectionInfo& s : kv::ReadSectionInfo(*opened.file, opened.header, opened.type, progress)) {
    names.push_back(s.slot.name);
    EXPECT_TRUE(s.crcOk) << s.slot.name;
    // Of the listed sections, only the one named "Dsp" is expected to be gzip-compressed; every
    // section must pass its CRC.
    EXPECT_EQ(s.gzip, s.slot.name == "Dsp") << s.slot.name;
  }
  EXPECT_EQ(names, c.sections);

  kv::IniFile ini(dir / "kv.ini");
  const kv::fs::path sections = dir / "Sections";
  // Extracts into Sections and compiles back. The compiled FW.mod must equal the original image
  // byte for byte.
  kv::ExtractImage(image, sections, false, ini, progress);
  kv::CompileFirmware(sections, dir / "FW.mod", progress);
  EXPECT_EQ(ReadFile(dir / "FW.mod"), bytes);

  const Bytes mainCode = ReadFile(sections / c.mainCode);
  // Skips the 256-byte section header, leaving only the payload to compare with the sample main
  // code.
  EXPECT_EQ(Bytes(mainCode.begin() + 256, mainCode.end()), kv::SampleMainCode());
  std::vector<std::string> entries;
  for (const kv::RomEntry& e : kv::ListRomFiles(sections).entries) entries.push_back(e.Name);
  EXPECT_EQ(entries, c.romNames);

  // The ROM carries the sample strings.bin, which loads and saves back unchanged.
  const kv::fs::path rom = dir / "Rom";
  // Unpacking the ROM entries gives the strings.bin that LoadStringsFile reads from the Rom
  // folder.
  kv::UnpackRomFiles(kv::ListRomFiles(sections), rom, ini, progress);
  const kv::StringTable strings = kv::LoadStringsFile(rom);
  EXPECT_EQ(strings, kv::SampleStringTable());
  // Rebuilding strings.bin from the loaded table must reproduce the unpacked file exactly.
  EXPECT_EQ(kv::BuildStringsFile(strings), ReadFile(rom / "strings.bin"));
}

INSTANTIATE_TEST_SUITE_P(Images, SampleImageTest,
                         ::testing::Values(SampleCase{kv::kSampleAddressImage,
                                                      kv::TFirmwareType::AddressTable,
                                                      {"Bst", "Bld", "Pri", "Rom", "Dsp"},
                                                      "Pri.bin",
                                                      RomNames({kv::SampleRomFiles()})},
                                           SampleCase{kv::kSampleSizeImage,
                                                      kv::TFirmwareType::SizeTable,
                                                      {"Sec1", "Rom1", "Rom2"},
                                                      "Sec1.bin",
                                                      RomNames({kv::SampleRomFiles(), kv::SampleSecondRomFiles()})}),
                         [](const auto& info) {
                           // Names each instance after its firmware type: AddressTable becomes
                           // "Address", anything else "Size".
                           return std::string(info.param.type == kv::TFirmwareType::AddressTable ? "Address" : "Size");
                         });

class SampleWriteTest : public kvtest::TempDirTest {};

TEST_F(SampleWriteTest, IsTheSameEveryTimeAndLeavesNoScratchFiles) {
  // Two writes into separate folders must give byte-identical images.
  const auto first = kv::WriteSampleImages(dir / "a");
  const auto second = kv::WriteSampleImages(dir / "b");
  ASSERT_EQ(first.size(), 2u);
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(ReadFile(first[i]), ReadFile(second[i]));
  size_t entries = 0;
  // Counts every entry left in the output folder, so any scratch file would raise the count above
  // 2.
  for ([[maybe_unused]] const auto& e : kv::fs::directory_iterator(dir / "a")) ++entries;
  EXPECT_EQ(entries, 2u) << "only the two images stay";
}

TEST(SampleBitmaps, HoldEightBitSixteenBitAndMultiFramePictures) {
  const kv::BitmapsFile file = kv::ReadBitmapsFile(kv::SampleBitmapsBin(), "bitmaps.bin");
  int eight = 0, sixteen = 0, frames = 0;
  for (const kv::BitmapPicture& p : file.pictures) {
    (p.header.PixelPict == 8 ? eight : sixteen)++;
    if (p.kind == kv::PictureKind::Multi) frames += int(p.frames.size());
    // A multi-frame picture is decoded once per frame index from 0. Other pictures run the loop
    // once, with f = -1.
    for (int f = p.kind == kv::PictureKind::Multi ? 0 : -1; f < int(p.frames.size()); ++f) {
      const auto decoded = kv::DecodeForSaving(file, p, f, kv::DefaultColours());
      ASSERT_TRUE(decoded);
      // Each decode must finish without notes; the message names the picture by group and number.
      EXPECT_FALSE(decoded->notes.any()) << kv::PictureLabel(p.group, p.number);
    }
  }
  EXPECT_EQ(eight, 5);
  EXPECT_EQ(sixteen, 3);
  EXPECT_EQ(frames, 4);
}

TEST(SampleMainCodeBuilder, KeepsBlocksApartAndInside) {
  // A buffer of 0x100 bytes; place() must keep blocks from overlapping and inside that size.
  kv::SampleMainCodeBuilder code(0x100);
  code.place(0x10, Bytes(0x10, 0xAA));
  // The first block covers 0x10..0x1F, so a block starting at 0x20 touches without overlapping.
  code.place(0x20, Bytes(0x10, 0xBB));  // right after: fine
  // Starts at 0x1F, the last byte of the first block.
  EXPECT_THROW(code.place(0x1F, Bytes(2, 0)), std::logic_error);
  // Covers 0x08..0x17, overlapping the first block.
  EXPECT_THROW(code.place(0x08, Bytes(0x10, 0)), std::logic_error);
  // 0xF8 + 0x10 = 0x108, past the 0x100 end.
  EXPECT_THROW(code.place(0xF8, Bytes(0x10, 0)), std::logic_error);
  const Bytes out = code.take();
  // The refused placements left the earlier blocks' bytes unchanged.
  EXPECT_EQ(out[0x1F], 0xAA);
  EXPECT_EQ(out[0x20], 0xBB);
}

}  // namespace
