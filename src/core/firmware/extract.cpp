#include "core/firmware/extract.h"

#include "core/common/compression.h"
#include "core/common/error.h"
#include "core/common/hex.h"
#include "core/common/ini_file.h"
#include "core/firmware/section_info.h"

namespace kv {

std::vector<std::filesystem::path> ExtractSections(InputFile& image, const THeaderFW& header,
                                                   const std::filesystem::path& folder, Progress& progress,
                                                   TFirmwareType type) {
  const auto slots = ListSectionSlots(header, type, image.size());
  for (const SectionSlot& s : slots) {
    if (s.name.empty()) {
      throw Error(kFirmwareError, image.name() + ": slot " + std::to_string(s.slot) + " holds a section (" +
                                      Hex8(uint32_t(s.start)) + ".." + Hex8(uint32_t(s.end)) +
                                      ") but has no section name, so it cannot be extracted and compiled back");
    }
  }

  std::vector<std::filesystem::path> written;
  const uint64_t headerLength = HeaderLength(header, type);
  {
    OutputFile out(folder / "Hdr.bin");
    out.copyFrom(image, 0, headerLength);
    out.commit();
    written.push_back(out.target());
  }

  // Progress counts walk steps for type 7 (as many as the table has) and
  // sections for type 12.
  const size_t n = header.AdrSection.size();
  const bool sizeTable = type == TFirmwareType::SizeTable;
  const int64_t steps = sizeTable ? int64_t(slots.size()) : (n < kShortTableLimit ? int64_t(n) - 1 : int64_t(n - 1) / 2);
  progress.setMaximum(steps);
  int64_t done = 0;
  for (const SectionSlot& s : slots) {
    OutputFile out(folder / PathFromUtf8(s.name + ".bin"));
    out.copyFrom(image, s.start, s.end - s.start);
    out.commit();
    written.push_back(out.target());
    done = sizeTable ? done + 1 : int64_t(n < kShortTableLimit ? s.slot * 2 + 2 : s.slot + 1);
    progress.setValue(done);
  }
  progress.setValue(steps);
  return written;
}

ExtractResult ExtractImage(const std::filesystem::path& imagePath, const std::filesystem::path& sectionsFolder,
                           bool decompress, IniFile& ini, Progress& progress, SectionTable* table) {
  OpenedImage img = OpenImage(imagePath);
  ExtractResult result;
  result.sections = table ? FillSectionInfo(*img.file, img.header, *table, img.type)
                          : int(ListSectionSlots(img.header, img.type, img.file->size()).size());
  CreateFolders(sectionsFolder);
  result.files = ExtractSections(*img.file, img.header, sectionsFolder, progress, img.type);
  if (decompress) result.decompressed = DecompressSections(sectionsFolder, ini);
  return result;
}

}  // namespace kv
