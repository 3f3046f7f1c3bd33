#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/common/file_io.h"
#include "core/common/output_file.h"
#include "core/firmware/layout.h"

namespace kv {

// Recognises the layout from the first 260 bytes of an image: dword 9 equal
// to FW_SIZE_MARKER gives SizeTable; otherwise FW_TABLE_MAGIC in any of the
// first 65 dwords gives AddressTable; else Unsupported. Missing bytes count
// as not matching.
TFirmwareType DetectFirmwareType(std::span<const uint8_t> head);
// Opens the file read-only, recognises it and closes it.
TFirmwareType DetectFirmwareType(const std::filesystem::path& file);

// Number of fill bytes after a piece of `size` bytes: 2048 - size mod 2048,
// a full 2048 when size is a multiple of 2048.
inline uint64_t PadLength(uint64_t size) { return 2048 - size % 2048; }
// Appends that fill at the output's current position.
void PadToBlock(uint64_t size, OutputFile& out, uint8_t fill);

// Reads and checks the header of a recognised image. Refuses with
// "File firmware ERROR !" a header whose table does not fit its dword 0 or
// the file, a header longer than its table and limits::kHeaderTail, a long table
// that is not 64 dwords, or an odd short table.
THeaderFW ReadHeaderFW(InputFile& image, TFirmwareType type);

// One present section of an image, in walk order.
struct SectionSlot {
  std::string name;  // from the layout's name table; empty for an unnamed slot
  size_t slot = 0;   // slot number of the layout
  uint64_t start = 0;
  uint64_t end = 0;  // exclusive
};

// The present sections of an image, checked against the file: a slot whose
// end lies below its start or past the end of the file, or type-12 sizes that
// run past the end, are refused with "File firmware ERROR !".
std::vector<SectionSlot> ListSectionSlots(const THeaderFW& header, TFirmwareType type, uint64_t fileSize);

// A present section that the walk above would refuse, and why.
struct SlotProblem {
  SectionSlot slot;
  std::string detail;
};
// The same walk, but a slot it would refuse is left out and reported in
// `problems` instead (when given; without it, the walk refuses as above).
std::vector<SectionSlot> ListSectionSlots(const THeaderFW& header, TFirmwareType type, uint64_t fileSize,
                                          std::vector<SlotProblem>* problems);

// Length of the header bytes (Hdr.bin) of an image.
uint64_t HeaderLength(const THeaderFW& header, TFirmwareType type);

// A recognised, size-checked image with its header read: the first steps of
// "Fw Info" and "Extract". Refuses with "File format is not supported !" or
// "File firmware ERROR !".
struct OpenedImage {
  std::unique_ptr<InputFile> file;
  TFirmwareType type = TFirmwareType::Unsupported;
  THeaderFW header;
};
OpenedImage OpenImage(const std::filesystem::path& path);
// The same without reading the header (`header` stays empty): for a caller
// that reports a header contradicting itself instead of refusing the image.
OpenedImage OpenImageFile(const std::filesystem::path& path);

}  // namespace kv
