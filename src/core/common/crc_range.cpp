#include "core/common/crc_range.h"

#include "core/common/crc32.h"
#include "core/common/error.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"

namespace kv {

uint32_t CrcOfFileRange(const std::filesystem::path& file, uint32_t start, uint32_t end) {
  InputFile in(file);
  const int64_t length = int64_t(end) - int64_t(start);
  const std::string range = in.name() + ": range " + Hex8(start) + ".." + Hex8(end);
  if (length > int64_t(in.size())) throw Error(kInvalidFileSize, range + " is longer than the file");
  if (length <= 0) throw Error(kSizeNegative, range + " is empty or negative");
  const uint64_t present = start < in.size() ? std::min<uint64_t>(uint64_t(length), in.size() - start) : 0;
  Crc32 crc;
  in.forEachChunk(start, present, [&](std::span<const uint8_t> chunk) { crc.update(chunk); });
  crc.updateZeros(uint64_t(length) - present);
  return crc.value();
}

}  // namespace kv
