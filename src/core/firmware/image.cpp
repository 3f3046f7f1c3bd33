/*
 * Recognises firmware images and reads their headers. DetectFirmwareType classifies a file from
 * its first 65 dwords. OpenImageFile adds the minimum-size check, and OpenImage then calls
 * ReadHeaderFW, which parses the table and checks it against dword 0 and the file.
 * ListSectionSlots walks that table through TableShape to give the byte range of each present
 * section. Refusals throw FirmwareError, or an Unsupported Error for an unrecognised file.
 */
#include "core/firmware/image.h"

#include <array>
#include <optional>

#include "core/common/byte_io.h"
#include "core/common/error.h"
#include "core/common/hex.h"
#include "core/common/limits.h"
#include "core/common/output_file.h"
#include "core/firmware/table_shape.h"

namespace kv {

namespace {

[[noreturn]] void Refuse(const std::string& detail) { throw FirmwareError(detail); }

Error NotAnImage(const std::string& what) { return Error(ErrorKind::Unsupported, kFormatNotSupported, what); }

}  // namespace

TFirmwareType DetectFirmwareType(std::span<const uint8_t> head) {
  auto dword = [&](size_t i) -> std::optional<uint32_t> {
    if (4 * i + 4 > head.size()) return std::nullopt;
    return LoadU32(head.data() + 4 * i);
  };
  // The marker test runs first in every pass, so dword 9 equal to FW_SIZE_MARKER wins even over a
  // magic in dword 0. A head shorter than 40 bytes never matches it.
  for (size_t i = 0; i < kDetectDwords; ++i) {
    if (dword(kSizeMarkerDword) == FW_SIZE_MARKER) return TFirmwareType::SizeTable;
    if (dword(i) == FW_TABLE_MAGIC) return TFirmwareType::AddressTable;
  }
  return TFirmwareType::Unsupported;
}

TFirmwareType DetectFirmwareType(const std::filesystem::path& file) {
  InputFile in(file);
  std::array<uint8_t, kDetectDwords * 4> head{};
  // readAt returns the count actually read, so a file shorter than 260 bytes is judged only on the
  // bytes it has.
  size_t got = in.readAt(0, head);
  return DetectFirmwareType(std::span<const uint8_t>(head.data(), got));
}

// For example, 5000 bytes: 5000 mod 2048 = 904, so 1144 fill bytes follow. A piece of 4096 bytes
// gets a full 2048.
void PadToBlock(uint64_t size, OutputFile& out, uint8_t fill) { out.fill(PadLength(size), fill); }

THeaderFW ReadHeaderFW(InputFile& image, TFirmwareType type) {
  THeaderFW h;
  const std::string name = image.name();
  if (type == TFirmwareType::SizeTable) {
    // Type 12 keeps its fixed 61 dwords whole in AdrSection and leaves BytesSec empty.
    auto bytes = image.readRange(0, kSizeHeaderBytes);
    ByteReader r(bytes, name);
    for (size_t i = 0; i < kSizeHeaderDwords; ++i) h.AdrSection.push_back(r.u32("size-table header dword"));
    return h;
  }
  if (type != TFirmwareType::AddressTable) throw NotAnImage(name);

  // The table is at most 65 dwords (detection found the magic there), so
  // reading that much up front bounds the work whatever dword 0 claims.
  std::array<uint8_t, kDetectDwords * 4> head{};
  size_t got = image.readAt(0, head);
  ByteReader r(std::span<const uint8_t>(head.data(), got), name);
  const uint32_t headerLength = r.u32("header length (dword 0)");
  h.AdrSection.push_back(headerLength);
  // Dword 0 takes part in the scan, so a dword 0 equal to the magic ends it at once with one
  // dword.
  while (h.AdrSection.back() != FW_TABLE_MAGIC) {
    // Stops once more dwords are held than the value of dword 0, which ends the scan early for a
    // small header length. The check below then refuses that header.
    if (h.AdrSection.size() > headerLength) break;
    h.AdrSection.push_back(r.u32("address table"));
  }
  const size_t n = h.AdrSection.size();
  // For example, dword 0 = 0x40 with the magic as dword 8: n = 9, the 36 table bytes fit, and 28
  // bytes remain after the table.
  if (h.AdrSection.back() != FW_TABLE_MAGIC || 4 * uint64_t(n) > headerLength) {
    Refuse(name + ": the header length " + HexOffset(headerLength) + " (dword 0) is smaller than its address table of " +
           std::to_string(n) + " dwords");
  }
  // The subtraction cannot wrap, because the check above ensured that 4n ≤ headerLength.
  if (limits::kHeaderTail.exceeded(headerLength - 4 * uint64_t(n))) {
    Refuse(name + ": the header length " + HexOffset(headerLength) + " (dword 0): " +
           LimitPhrase(limits::kHeaderTail, headerLength - 4 * uint64_t(n), "after the address table"));
  }
  if (headerLength > image.size()) {
    Refuse(name + ": the header length " + HexOffset(headerLength) + " (dword 0) lies past the end of the file (" +
           HexOffset(image.size()) + ")");
  }
  // n - 1 drops the magic but keeps dword 0, so the 9-dword example is a short table of 8 dwords
  // with 4 slots.
  TableShape::Address(n - 1, name);  // refuses a table that cannot be walked
  // The bytes after the magic run up to the header length, so HeaderLength gives back dword 0.
  h.BytesSec = image.readRange(4 * uint64_t(n), size_t(headerLength - 4 * uint64_t(n)));
  return h;
}

uint64_t HeaderLength(const THeaderFW& header, TFirmwareType type) {
  if (type == TFirmwareType::SizeTable) return kSizeHeaderBytes;
  // For the form read from Hdr.bin (zeros for the table, and BytesSec starting at the magic) the
  // sum is likewise the file's length.
  return 4 * uint64_t(header.AdrSection.size()) + header.BytesSec.size();
}

std::vector<SectionSlot> ListSectionSlots(const THeaderFW& header, TFirmwareType type, uint64_t fileSize) {
  return ListSectionSlots(header, type, fileSize, nullptr);
}

std::vector<SectionSlot> ListSectionSlots(const THeaderFW& header, TFirmwareType type, uint64_t fileSize,
                                          std::vector<SlotProblem>* problems) {
  const TableShape shape = TableShape::OfImageHeader(header, type);
  const auto& a = header.AdrSection;
  if (a.size() < shape.headerDwords()) Refuse("The header holds " + std::to_string(a.size()) + " dwords, too few for its table");
  std::vector<SectionSlot> slots;
  // In the size form each nonzero slot starts where the previous one ended. For example, sizes
  // 0x100, 0 and 0x200 place slot 0 at 0xF4–0x1F4 and slot 2 at 0x1F4–0x3F4.
  uint64_t pos = kSizeHeaderBytes;  // size tables: the sections follow the header back to back
  for (size_t slot = 0; slot < shape.slotCount(); ++slot) {
    uint64_t start = 0, end = 0;
    std::string where = "Slot " + std::to_string(slot);
    if (shape.form() == TableShape::Form::Size) {
      const uint32_t size = a[shape.sizeDword(slot)];
      if (size == 0) continue;
      start = pos;
      end = pos + size;
      // pos advances before the checks, so a size slot reported as a problem still shifts the
      // slots after it.
      pos = end;
      where = "Size slot " + std::to_string(slot);
    } else {
      start = a[shape.startDword(slot)];
      // A zero start marks an empty address slot, whatever its end dword holds.
      if (start == 0) continue;
      end = a[shape.endDword(slot)];
    }
    std::string problem;
    if (end < start) {
      problem = where + ": the end offset lies below the start " + HexRange(start, end);
    } else if (end > fileSize) {
      problem = where + ": section " + HexRange(start, end) + " lies past the end of the file (" + HexOffset(fileSize) + ")";
    }
    if (!problem.empty()) {
      // Without a problems list the first bad slot throws. With one, the bad slot is recorded and
      // the walk goes on.
      if (!problems) Refuse(problem);
      problems->push_back({{std::string(shape.name(slot)), slot, start, end}, problem});
      continue;
    }
    slots.push_back({std::string(shape.name(slot)), slot, start, end});
  }
  return slots;
}

OpenedImage OpenImage(const std::filesystem::path& path) {
  OpenedImage img = OpenImageFile(path);
  img.header = ReadHeaderFW(*img.file, img.type);
  return img;
}

OpenedImage OpenImageFile(const std::filesystem::path& path) {
  OpenedImage img;
  img.type = DetectFirmwareType(path);
  if (img.type == TFirmwareType::Unsupported) throw NotAnImage(PathToUtf8(path));
  img.file = std::make_unique<InputFile>(path);
  // The size check comes after detection, so a short file that is not recognised is refused as
  // unsupported rather than as too short.
  if (img.file->size() < kMinImageSize) {
    Refuse(PathToUtf8(path) + ": " + std::to_string(img.file->size()) +
           " bytes is shorter than the smallest image (" + std::to_string(kMinImageSize) + " bytes)");
  }
  return img;
}

}  // namespace kv
