#pragma once

// Two small synthetic firmware images for trying every window and command:
// one of the address-table layout, one of the size-table layout. Everything
// in them is made here, by the program's own writers (ROM generation, gzip
// compression, compilation); nothing comes from a camera.
//
//   sample-address.bin   Bst, Bld, Pri (main code), Rom (ROM file system),
//                        Dsp (gzip-compressed payload "dsp_fw.bin")
//   sample-size.bin      Sec1 (main code), Rom1 (ROM file system), Rom2 (a
//                        second, small ROM file system)
//
// Every section carries a complete section header with the CRC-32 of its
// payload, so the images pass Fw Info, extract and compile back byte for byte.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kv {

// A file of a sample ROM: its name in the ROM directory ("/" between folder
// levels) and its bytes.
struct SampleFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

// The files of the main ROM file system (Rom of the address-table image,
// Rom1 of the size-table image). Each resource the program can write puts
// its sample file into the list in sample_image.cpp.
std::vector<SampleFile> SampleRomFiles();

// The files of the second ROM file system of the size-table image (Rom2).
std::vector<SampleFile> SampleSecondRomFiles();

// Size of the main code section's payload.
inline constexpr size_t kSampleMainCodeSize = 0x60000;  // 384 KiB

// The main code section's payload (Pri, Sec1): patterned bytes that look
// like code, with the sample content of the tables the program finds and
// edits in it, each at an offset of its own.
std::vector<uint8_t> SampleMainCode();

// Where the tables sit in the main code's payload (the section file adds
// its 256-byte header): two light-meter blocks, the bitrate table (a
// multiple of 4) and a palette holding kSampleKnownColour (tuning/sample_tables.h).
inline constexpr size_t kSampleLightMeterAt[2] = {0x20000, 0x21003};
inline constexpr size_t kSampleBitrateAt = 0x30000;
inline constexpr size_t kSamplePaletteAt = 0x40000;

// The main code while it is put together: `place` copies a block in at an
// offset and refuses (std::logic_error) one that would run past the end or
// overlap a block placed before, so two tables never clobber each other.
class SampleMainCodeBuilder {
 public:
  explicit SampleMainCodeBuilder(size_t size);
  void place(size_t offset, const std::vector<uint8_t>& block);
  std::vector<uint8_t> take() { return std::move(code_); }

 private:
  std::vector<uint8_t> code_;
  std::vector<std::pair<size_t, size_t>> placed_;  // [begin, end)
};

// File names of the two images.
inline constexpr const char* kSampleAddressImage = "sample-address.bin";
inline constexpr const char* kSampleSizeImage = "sample-size.bin";

// Writes both images into `folder` (created when missing), each through a
// temporary file renamed into place, and returns their paths. The work files
// go into a scratch folder inside `folder` that is removed afterwards.
std::vector<std::filesystem::path> WriteSampleImages(const std::filesystem::path& folder);

}  // namespace kv
