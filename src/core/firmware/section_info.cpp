/*
 * Builds the section info grid. ReadSectionInfo walks the slots from ListSectionSlots, reads each
 * section header and checks the payload CRC. SectionCellTexts turns each result into twelve cell
 * strings, and ReadFirmwareInfo collects one column per section in walk order.
 */
#include "core/firmware/section_info.h"

#include <fmt/format.h>

#include "core/common/crc_range.h"
#include "core/common/hex.h"

namespace kv {

SectionHead ReadSectionHead(InputFile& image, uint64_t start) {
  // The three extra bytes hold the start of the payload for the gzip test.
  std::array<uint8_t, TSectionHeader::kSize + 3> head{};  // zero where the file ends
  image.readAt(start, head);
  SectionHead s;
  s.header = TSectionHeader::parse(head);
  // A Length below 3 cannot hold the signature, so bytes that lie beyond the payload are never
  // taken as one.
  s.gzip = s.header.Length >= 3 && IsGzipSignature(std::span<const uint8_t>(head).subspan(TSectionHeader::kSize));
  return s;
}

std::vector<SectionInfo> ReadSectionInfo(InputFile& image, const THeaderFW& header, TFirmwareType type,
                                         const Progress& progress) {
  std::vector<SectionInfo> out;
  // This overload refuses a bad slot instead of skipping it, so one bad slot fails the whole grid.
  for (const SectionSlot& slot : ListSectionSlots(header, type, image.size())) {
    SectionInfo info;
    info.slot = slot;
    const SectionHead head = ReadSectionHead(image, slot.start);
    info.header = head.header;
    info.gzip = head.gzip;

    // The CRC covers Length bytes right after the header, as the header states them; the slot's
    // end does not bound it.
    info.crcOk = CrcOfRange(image, slot.start + TSectionHeader::kSize, info.header.Length, progress) == info.header.Crc32;
    out.push_back(std::move(info));
  }
  return out;
}

std::string SectionDisplayName(const SectionSlot& slot) {
  return slot.name.empty() ? "(slot " + std::to_string(slot.slot) + ")" : slot.name;
}

SectionColumn SectionCellTexts(const SectionInfo& info) {
  const TSectionHeader& h = info.header;
  return {SectionDisplayName(info.slot),
          HexOffset(info.slot.start),
          HexOffset(info.slot.end),
          Hex8(h.Crc32),
          fmt::format("{}.{}", h.Version >> 16, h.Version & 0xFFFF),
          fmt::format("{}.{}.{}", h.Date & 0xFF, (h.Date >> 8) & 0xFF, h.Date >> 16),
          Hex8(h.Length),
          Hex8(h.MemAdress),
          Hex8(h.Flag),
          Hex8(h.MagicConst),
          info.crcOk ? "Ok !" : "Wrong !",
          info.gzip ? "gzip" : "no"};
}

std::string FirmwareInfo::statusText() const { return fmt::format("Found {} sections", sections()); }

FirmwareInfo ReadFirmwareInfo(OpenedImage& image, const Progress& progress) {
  FirmwareInfo info;
  info.type = image.type;
  for (const SectionInfo& section : ReadSectionInfo(*image.file, image.header, image.type, progress)) {
    info.columns.push_back(SectionCellTexts(section));
  }
  return info;
}

FirmwareInfo ReadFirmwareInfo(const std::filesystem::path& path, const Progress& progress) {
  OpenedImage image = OpenImage(path);
  return ReadFirmwareInfo(image, progress);
}

}  // namespace kv
