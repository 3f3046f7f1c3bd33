#include "core/firmware/compile.h"

#include <limits>

#include "core/common/byte_io.h"
#include "core/common/error.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "core/firmware/image.h"

namespace kv {

namespace {

[[noreturn]] void Refuse(const std::string& detail) { throw Error(kFirmwareError, detail); }

uint32_t CheckedU32(uint64_t v, const std::string& what) {
  if (v > std::numeric_limits<uint32_t>::max()) Refuse(what + " does not fit in 32 bits (" + std::to_string(v) + ")");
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

}  // namespace

HeaderFile ReadHeaderFile(const std::filesystem::path& folder, const std::string& fileName) {
  const auto path = folder / PathFromUtf8(fileName);
  auto bytes = ReadWholeFile(path, 64u << 20);
  HeaderFile hf;
  ByteReader r(bytes, fileName);
  // 244 bytes is the size-table header whatever it holds, except an evident
  // address-table header of that length: read as a size table, it would lose
  // every section and have three of its tail dwords overwritten.
  if (bytes.size() == kSizeHeaderBytes && !IsAddressTableHeader(bytes)) {
    hf.type = TFirmwareType::SizeTable;
    for (size_t i = 0; i < kSizeHeaderDwords; ++i) hf.header.AdrSection.push_back(r.u32("size-table header"));
    for (size_t slot : {size_t(3), size_t(4)}) {
      if (hf.header.AdrSection[kSizeSlotDword0 + 2 * slot] != 0) {
        Refuse(fileName + ": size slot " + std::to_string(slot) + " is not 0, but that slot has no section name");
      }
    }
    return hf;
  }
  hf.type = TFirmwareType::AddressTable;
  size_t k = 0;
  while (true) {
    if (r.remaining() < 4) Refuse(fileName + ": no address table magic 0x33219FBD at a dword boundary");
    if (r.u32("address table") == FW_TABLE_MAGIC) break;
    ++k;
  }
  if (k < kShortTableLimit ? k % 2 != 0 : k != kLongTableDwords) {
    Refuse(fileName + ": an address table of " + std::to_string(k) +
           " dwords is neither a short table of start/end pairs nor a long table of 64 dwords");
  }
  hf.header.AdrSection.assign(k, 0);
  hf.header.BytesSec.assign(bytes.begin() + std::ptrdiff_t(4 * k), bytes.end());
  return hf;
}

CompileResult CompileFirmware(const std::filesystem::path& folder, const std::filesystem::path& output,
                              Progress& progress) {
  if (!FolderExists(folder)) throw Error(kPathNotFound, PathToUtf8(folder));
  const HeaderFile hf = ReadHeaderFile(folder);
  const bool sizeTable = hf.type == TFirmwareType::SizeTable;
  const size_t k = hf.header.AdrSection.size();

  OutputFile out(output);
  {
    ByteWriter w;
    for (uint32_t v : hf.header.AdrSection) w.u32(v);
    w.bytes(hf.header.BytesSec);
    out.write(w.data());
  }

  const size_t m = sizeTable ? SectionNamesSize.size() : (k < kShortTableLimit ? k : k / 2);
  std::vector<uint32_t> table(sizeTable ? SectionNamesSize.size() : k, 0);
  CompileResult result;
  progress.setMaximum(int64_t(m) - 1);
  for (size_t i = 0; i < m; ++i) {
    std::string_view name = sizeTable ? NameAt(SectionNamesSize, i)
                                      : (k < kShortTableLimit ? NameAt(SectionNamesShort, i) : NameAt(SectionNamesLong, i));
    if (!name.empty()) {
      const auto file = FindSectionFile(folder, std::string(name));
      if (!file.empty()) {
        InputFile in(file);
        const std::string what = in.name();
        if (sizeTable) {
          table[i] = CheckedU32(in.size(), "The size of " + what);
          out.copyFrom(in, 0, in.size());
        } else {
          table[i] = CheckedU32(out.position(), "The start of " + what);
          out.copyFrom(in, 0, in.size());
          table[k < kShortTableLimit ? i + 1 : i + kLongTableSlots] = CheckedU32(out.position(), "The end of " + what);
          PadToBlock(in.size(), out, 0x00);
        }
        ++result.sections;
      }
    }
    progress.setValue(int64_t(i));
  }

  ByteWriter w;
  for (uint32_t v : table) w.u32(v);
  if (sizeTable) {
    for (size_t i = 0; i < table.size(); ++i) {
      out.writeAt(4 * (kSizeSlotDword0 + 2 * i), std::span<const uint8_t>(w.data()).subspan(4 * i, 4));
    }
  } else {
    out.writeAt(0, w.data());
  }
  out.commit();
  return result;
}

}  // namespace kv
