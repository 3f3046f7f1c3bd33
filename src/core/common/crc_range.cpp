#include "core/common/crc_range.h"

#include "core/common/crc32.h"
#include "core/common/error.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"

namespace kv {

uint32_t CrcOfFileRange(const std::filesystem::path& file, uint64_t start, uint64_t end) {
  InputFile in(file);
  const std::string range = in.name() + ": range 0x" + HexDigits(start, 8) + "..0x" + HexDigits(end, 8);
  if (end > start && end - start > in.size()) throw Error(kInvalidFileSize, range + " is longer than the file");
  if (end <= start) throw Error(kSizeNegative, range + " is empty or negative");
  const uint64_t length = end - start;
  const uint64_t present = start < in.size() ? std::min<uint64_t>(length, in.size() - start) : 0;
  Crc32 crc;
  in.forEachChunk(start, present, [&](std::span<const uint8_t> chunk) { crc.update(chunk); });
  crc.updateZeros(length - present);
  return crc.value();
}

}  // namespace kv
