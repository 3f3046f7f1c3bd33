#include "core/firmware/image.h"

#include <array>
#include <optional>

#include "core/common/byte_io.h"
#include "core/common/error.h"
#include "core/common/hex.h"

namespace kv {

namespace {

[[noreturn]] void Refuse(const std::string& detail) { throw Error(kFirmwareError, detail); }

std::string Range(uint64_t start, uint64_t end) {
  return Hex8(uint32_t(start)) + ".." + Hex8(uint32_t(end));
}

}  // namespace

TFirmwareType DetectFirmwareType(std::span<const uint8_t> head) {
  auto dword = [&](size_t i) -> std::optional<uint32_t> {
    if (4 * i + 4 > head.size()) return std::nullopt;
    return LoadU32(head.data() + 4 * i);
  };
  for (size_t i = 0; i < kDetectDwords; ++i) {
    if (dword(kSizeMarkerDword) == FW_SIZE_MARKER) return TFirmwareType::SizeTable;
    if (dword(i) == FW_TABLE_MAGIC) return TFirmwareType::AddressTable;
  }
  return TFirmwareType::Unsupported;
}

TFirmwareType DetectFirmwareType(const std::filesystem::path& file) {
  InputFile in(file);
  std::array<uint8_t, kDetectDwords * 4> head{};
  size_t got = in.readAt(0, head);
  return DetectFirmwareType(std::span<const uint8_t>(head.data(), got));
}

void PadToBlock(uint64_t size, OutputFile& out, uint8_t fill) { out.fill(PadLength(size), fill); }

THeaderFW ReadHeaderFW(InputFile& image, TFirmwareType type) {
  THeaderFW h;
  const std::string name = image.name();
  if (type == TFirmwareType::SizeTable) {
    auto bytes = image.readRange(0, kSizeHeaderBytes);
    ByteReader r(bytes, name);
    for (size_t i = 0; i < kSizeHeaderDwords; ++i) h.AdrSection.push_back(r.u32("size-table header dword"));
    return h;
  }
  if (type != TFirmwareType::AddressTable) throw Error(kFormatNotSupported, name);

  // The table is at most 65 dwords (detection found the magic there), so
  // reading that much up front bounds the work whatever dword 0 claims.
  std::array<uint8_t, kDetectDwords * 4> head{};
  size_t got = image.readAt(0, head);
  ByteReader r(std::span<const uint8_t>(head.data(), got), name);
  const uint32_t headerLength = r.u32("header length (dword 0)");
  h.AdrSection.push_back(headerLength);
  while (h.AdrSection.back() != FW_TABLE_MAGIC) {
    if (h.AdrSection.size() > headerLength) break;
    h.AdrSection.push_back(r.u32("address table"));
  }
  const size_t n = h.AdrSection.size();
  if (h.AdrSection.back() != FW_TABLE_MAGIC || 4 * uint64_t(n) > headerLength) {
    Refuse(name + ": the header length " + Hex8(headerLength) + " (dword 0) is smaller than its address table of " +
           std::to_string(n) + " dwords");
  }
  if (headerLength > image.size()) {
    Refuse(name + ": the header length " + Hex8(headerLength) + " (dword 0) lies past the end of the file (" +
           Hex8(uint32_t(image.size())) + ")");
  }
  const size_t tableDwords = n - 1;
  if (n < kShortTableLimit ? tableDwords % 2 != 0 : tableDwords != kLongTableDwords) {
    Refuse(name + ": an address table of " + std::to_string(tableDwords) +
           " dwords is neither a short table of start/end pairs nor a long table of 64 dwords");
  }
  h.BytesSec = image.readRange(4 * uint64_t(n), size_t(headerLength - 4 * uint64_t(n)));
  return h;
}

uint64_t HeaderLength(const THeaderFW& header, TFirmwareType type) {
  if (type == TFirmwareType::SizeTable) return kSizeHeaderBytes;
  return 4 * uint64_t(header.AdrSection.size()) + header.BytesSec.size();
}

std::vector<SectionSlot> ListSectionSlots(const THeaderFW& header, TFirmwareType type, uint64_t fileSize) {
  std::vector<SectionSlot> slots;
  const auto& a = header.AdrSection;
  if (type == TFirmwareType::SizeTable) {
    uint64_t pos = kSizeHeaderBytes;
    for (size_t i = 0; i < kSizeSlotCount; ++i) {
      uint32_t size = a.at(kSizeSlotDword0 + 2 * i);
      if (size == 0) continue;
      if (size > fileSize || pos > fileSize - size) {
        Refuse("Size slot " + std::to_string(i) + ": section " + Range(pos, pos + size) +
               " lies past the end of the file (" + Hex8(uint32_t(fileSize)) + ")");
      }
      slots.push_back({std::string(NameAt(SectionNamesSize, i)), i, pos, pos + size});
      pos += size;
    }
    return slots;
  }
  const size_t n = a.size();
  const bool shortTable = n < kShortTableLimit;
  const size_t limit = shortTable ? n - 1 : (n - 1) / 2;
  for (size_t p = 0; p < limit; p += shortTable ? 2 : 1) {
    const uint32_t start = a[p];
    if (start == 0) continue;
    const uint32_t end = a[shortTable ? p + 1 : p + kLongTableSlots];
    const size_t slot = shortTable ? p / 2 : p;
    if (end < start) {
      Refuse("Slot " + std::to_string(slot) + ": the end offset lies below the start " + Range(start, end));
    }
    if (end > fileSize) {
      Refuse("Slot " + std::to_string(slot) + ": section " + Range(start, end) +
             " lies past the end of the file (" + Hex8(uint32_t(fileSize)) + ")");
    }
    std::string_view name = shortTable ? NameAt(SectionNamesShort, p) : NameAt(SectionNamesLong, p);
    slots.push_back({std::string(name), slot, start, end});
  }
  return slots;
}

OpenedImage OpenImage(const std::filesystem::path& path) {
  OpenedImage img;
  img.type = DetectFirmwareType(path);
  if (img.type == TFirmwareType::Unsupported) throw Error(kFormatNotSupported, PathToUtf8(path));
  img.file = std::make_unique<InputFile>(path);
  if (img.file->size() < kMinImageSize) {
    throw Error(kFirmwareError, PathToUtf8(path) + ": " + std::to_string(img.file->size()) +
                                    " bytes is shorter than the smallest image (2049 bytes)");
  }
  img.header = ReadHeaderFW(*img.file, img.type);
  return img;
}

}  // namespace kv
