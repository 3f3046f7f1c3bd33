/*
 * Writes the modified copy beside the loaded file: ModPathFor gives its name,
 * IsMainCodeSectionName tells which files carry a section header, and WriteModCopy streams the
 * bytes through OutputFile, optionally with the payload CRC in the first four bytes, and commit()
 * ends the write.
 */
#include "tuning/mod_copy.h"

#include <array>

#include "core/common/byte_io.h"
#include "core/common/crc32.h"
#include "core/common/file_io.h"
#include "core/common/output_file.h"
#include "core/common/section_header.h"

namespace kv {

std::filesystem::path ModPathFor(const std::filesystem::path& loaded) {
  std::filesystem::path out = loaded;
  out.replace_extension(".mod");
  return out;
}

bool IsMainCodeSectionName(const std::string& fileName) { return fileName == "Pri.bin" || fileName == "Sec1.bin"; }

uint32_t SectionPayloadCrc(std::span<const uint8_t> bytes) {
  if (bytes.size() <= TSectionHeader::kSize) return 0;
  return Crc32Buf(bytes.subspan(TSectionHeader::kSize));
}

void WriteModCopy(const std::filesystem::path& target, std::span<const uint8_t> bytes, bool fixCrc) {
  OutputFile out(target);
  // A file of exactly the header size still takes this branch, and gets a CRC of 0.
  if (fixCrc && bytes.size() >= TSectionHeader::kSize) {
    std::array<uint8_t, 4> crc{};
    StoreU32(crc.data(), SectionPayloadCrc(bytes));
    out.write(crc);
    out.write(bytes.subspan(crc.size()));
  } else {
    out.write(bytes);
  }
  out.commit();
}

}  // namespace kv
