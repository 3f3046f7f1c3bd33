/*
 * Turns an image into a sections folder. ExtractImage opens and checks the image, optionally reads
 * its info grid, creates the folder, calls ExtractSections and, on request, decompresses the
 * results. ExtractSections takes its slot list and its refusals from ListSectionSlots and stages
 * every file in one OutputSet, which is committed once at the end.
 */
#include "core/firmware/extract.h"

#include <fmt/format.h>

#include "core/common/compression.h"
#include "core/common/error.h"
#include "core/common/hex.h"
#include "core/common/ini_file.h"
#include "core/common/output_file.h"
#include "core/firmware/section_info.h"
#include "core/firmware/table_shape.h"

namespace kv {

std::vector<std::filesystem::path> ExtractSections(InputFile& image, const THeaderFW& header,
                                                   const std::filesystem::path& folder, Progress& progress,
                                                   TFirmwareType type) {
  // ListSectionSlots has already refused any slot whose end lies below its start or past the file,
  // so the name check below sees only slots that could be copied.
  const auto slots = ListSectionSlots(header, type, image.size());
  for (const SectionSlot& s : slots) {
    if (s.name.empty()) {
      throw FirmwareError(image.name() + ": slot " + std::to_string(s.slot) + " holds a section (" +
                          HexRange(s.start, s.end) +
                          ") but has no section name, so it cannot be extracted and compiled back");
    }
  }

  // Every file is written in full before any of them replaces what the
  // folder held, so the folder never holds a mix of two images.
  OutputSet set;
  std::vector<std::filesystem::path> written;
  // Each call checks for a cancel before staging its file, so a cancel between files stops before
  // the next file is started.
  auto copy = [&](const std::filesystem::path& target, uint64_t offset, uint64_t length) {
    progress.throwIfCancelled();
    OutputFile& out = set.add(target);
    out.copyFrom(image, offset, length, &progress);
    written.push_back(out.target());
  };
  // Hdr.bin gets bytes 0 up to the header length: 244 for type 12, and for type 7 the value of
  // dword 0.
  copy(folder / "Hdr.bin", 0, HeaderLength(header, type));

  // Progress counts walk steps for type 7 (as many as the table has) and
  // sections for type 12.
  const TableShape shape = TableShape::OfImageHeader(header, type);
  const bool sizeTable = type == TFirmwareType::SizeTable;
  // Type 12 counts sections because its walkLength covers three names while five size slots can be
  // present. For example, a type-7 short table of 8 dwords gives 8 steps, and after its slot 1 the
  // bar reads walkPosition(2) = 4.
  const int64_t steps = sizeTable ? int64_t(slots.size()) : shape.walkLength();
  progress.setMaximum(steps);
  int64_t done = 0;
  for (const SectionSlot& s : slots) {
    copy(folder / PathFromUtf8(s.name + ".bin"), s.start, s.end - s.start);
    done = sizeTable ? done + 1 : shape.walkPosition(s.slot + 1);
    progress.setValue(done);
  }
  // The last cancel check comes before commit, so a cancel after the final copy throws before
  // anything is committed.
  progress.throwIfCancelled();
  set.commit();
  progress.setValue(steps);
  return written;
}

std::string ExtractResult::statusText() const { return fmt::format("Extracted {} sections", sections); }

ExtractResult ExtractImage(const std::filesystem::path& imagePath, const std::filesystem::path& sectionsFolder,
                           bool decompress, IniFile& ini, Progress& progress, FirmwareInfo* info) {
  OpenedImage img = OpenImage(imagePath);
  ExtractResult result;
  if (info) {
    *info = ReadFirmwareInfo(img, progress);
    result.sections = info->sections();
  } else {
    result.sections = int(ListSectionSlots(img.header, img.type, img.file->size()).size());
  }
  CreateFolders(sectionsFolder);
  result.files = ExtractSections(*img.file, img.header, sectionsFolder, progress, img.type);
  if (decompress) result.decompressed = DecompressSections(sectionsFolder, ini, progress);
  return result;
}

}  // namespace kv
