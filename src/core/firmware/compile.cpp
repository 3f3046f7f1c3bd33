#include "core/firmware/compile.h"

#include <limits>

#include "core/common/byte_io.h"
#include "core/common/error.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "core/common/limits.h"
#include "core/common/output_file.h"
#include "core/firmware/image.h"
#include "core/firmware/section_files.h"

namespace kv {

namespace {

[[noreturn]] void Refuse(const std::string& detail) { throw FirmwareError(detail); }

uint32_t CheckedU32(uint64_t v, const std::string& what) {
  if (v > std::numeric_limits<uint32_t>::max()) Refuse(what + " does not fit in 32 bits (" + HexOffset(v) + ")");
  return uint32_t(v);
}

// An address-table header that happens to be 244 bytes long: dword 9 is not
// the size marker (which would have made the image a size table) and the
// table magic stands at a dword boundary.
bool IsAddressTableHeader(std::span<const uint8_t> bytes) {
  if (LoadU32(bytes.data() + 4 * kSizeMarkerDword) == FW_SIZE_MARKER) return false;
  for (size_t i = 0; 4 * i + 4 <= bytes.size(); ++i) {
    if (LoadU32(bytes.data() + 4 * i) == FW_TABLE_MAGIC) return true;
  }
  return false;
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

TableShape HeaderFile::shape() const {
  return type == TFirmwareType::SizeTable ? TableShape::Size() : TableShape::Address(storedTable.size(), "Hdr.bin");
}

HeaderFile ReadHeaderFile(const std::filesystem::path& folder, const std::string& fileName) {
  const auto path = folder / PathFromUtf8(fileName);
  InputFile in(path);
  // Checked from its size before it is read: the longest table and the most
  // a header may carry after it.
  if (in.size() > kMaxTableBytes && limits::kHeaderTail.exceeded(in.size() - kMaxTableBytes)) {
    Refuse(fileName + ": " + LimitPhrase(limits::kHeaderTail, in.size() - kMaxTableBytes, "after the longest table"));
  }
  const auto bytes = in.readRange(0, size_t(in.size()));
  HeaderFile hf;
  ByteReader r(bytes, fileName);
  // 244 bytes is the size-table header whatever it holds, except an evident
  // address-table header of that length: read as a size table, it would lose
  // every section and have three of its tail dwords overwritten.
  if (bytes.size() == kSizeHeaderBytes && !IsAddressTableHeader(bytes)) {
    hf.type = TFirmwareType::SizeTable;
    for (size_t i = 0; i < kSizeHeaderDwords; ++i) hf.header.AdrSection.push_back(r.u32("size-table header"));
    hf.storedTable = hf.header.AdrSection;
    const TableShape shape = TableShape::Size();
    for (size_t slot = 0; slot < shape.slotCount(); ++slot) {
      if (shape.name(slot).empty() && shape.lists(hf.storedTable, slot)) {
        Refuse(fileName + ": size slot " + std::to_string(slot) + " is not 0, but that slot has no section name");
      }
    }
    return hf;
  }
  hf.type = TFirmwareType::AddressTable;
  while (true) {
    if (r.remaining() < 4) Refuse(fileName + ": no address table magic 0x33219FBD at a dword boundary");
    const uint32_t dword = r.u32("address table");
    if (dword == FW_TABLE_MAGIC) break;
    hf.storedTable.push_back(dword);
  }
  const size_t k = hf.storedTable.size();
  TableShape::Address(k, fileName);  // refuses a table that cannot be walked
  hf.header.AdrSection.assign(k, 0);
  hf.header.BytesSec.assign(bytes.begin() + std::ptrdiff_t(4 * k), bytes.end());
  return hf;
}

std::string CompileResult::statusText() const { return "Firmware file created : " + PathToUtf8(output.filename()); }

CompileResult CompileFirmware(const std::filesystem::path& folder, const std::filesystem::path& output,
                              Progress& progress, const CompileOptions& options) {
  if (!FolderExists(folder)) throw Error(ErrorKind::NotFound, kPathNotFound, PathToUtf8(folder));
  const HeaderFile hf = ReadHeaderFile(folder);
  const TableShape shape = hf.shape();
  const bool sizeTable = shape.form() == TableShape::Form::Size;

  // Which file goes into which slot, decided before anything is written.
  std::vector<std::filesystem::path> files(shape.slotCount());
  CompileResult result;
  result.output = output;
  for (size_t slot = 0; slot < shape.slotCount(); ++slot) {
    if (shape.name(slot).empty()) continue;
    files[slot] = FindSectionFile(folder, std::string(shape.name(slot)));
    if (!files[slot].empty() && !hf.lists(slot)) result.unlisted.push_back(PathToUtf8(files[slot].filename()));
  }
  if (!result.unlisted.empty() && !options.includeUnlisted) {
    throw Error(ErrorKind::Unlisted, kUnlistedSections,
                "Hdr.bin lists no section for " + JoinNames(result.unlisted) + "; they may be left from another image.");
  }

  // Where every file goes, from the sizes alone: an image that the table
  // cannot describe (an offset or size past 4 GiB) is refused before a byte
  // is copied.
  std::vector<uint64_t> sizes(shape.slotCount(), 0);
  {
    uint64_t pos = HeaderLength(hf.header, hf.type);
    for (size_t slot = 0; slot < shape.slotCount(); ++slot) {
      if (files[slot].empty()) continue;
      RequireRegularFile(files[slot]);
      sizes[slot] = FileSize64(files[slot]);
      const std::string what = PathToUtf8(files[slot].filename());
      if (sizeTable) {
        CheckedU32(sizes[slot], "The size of " + what);
      } else {
        CheckedU32(pos, "The start of " + what);
        CheckedU32(pos + sizes[slot], "The end of " + what);
        pos += sizes[slot] + PadLength(sizes[slot]);
      }
    }
  }

  OutputFile out(output);
  {
    ByteWriter w;
    for (uint32_t v : hf.header.AdrSection) w.u32(v);
    w.bytes(hf.header.BytesSec);
    out.write(w.data());
  }

  // Type 7: new start and end offsets; type 12: the slot sizes (slots 3 and
  // 4, which have no name, are 0 in Hdr.bin and stay 0).
  std::vector<uint32_t> table(sizeTable ? shape.slotCount() : shape.tableDwords(), 0);
  progress.setMaximum(shape.walkLength() - 1);
  for (size_t slot = 0; slot < shape.slotCount(); ++slot) {
    progress.throwIfCancelled();
    if (!files[slot].empty()) {
      InputFile in(files[slot]);
      const std::string what = in.name();
      if (in.size() != sizes[slot]) Refuse(what + " changed its size while the image was being compiled");
      if (sizeTable) {
        table[slot] = CheckedU32(in.size(), "The size of " + what);
        out.copyFrom(in, 0, in.size(), &progress);
      } else {
        table[shape.startDword(slot)] = CheckedU32(out.position(), "The start of " + what);
        out.copyFrom(in, 0, in.size(), &progress);
        table[shape.endDword(slot)] = CheckedU32(out.position(), "The end of " + what);
        PadToBlock(in.size(), out, 0x00);
      }
      ++result.sections;
    }
    progress.setValue(shape.walkPosition(slot + 1) - 1);
  }

  ByteWriter w;
  for (uint32_t v : table) w.u32(v);
  if (sizeTable) {
    for (size_t i = 0; i < table.size(); ++i) {
      out.writeAt(4 * shape.sizeDword(i), std::span<const uint8_t>(w.data()).subspan(4 * i, 4));
    }
  } else {
    out.writeAt(0, w.data());
  }
  out.commit();
  return result;
}

}  // namespace kv
