#include "core/common/crc_range.h"

#include "core/common/crc32.h"
#include "core/common/error.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"

namespace kv {

uint32_t CrcOfFileRange(const std::filesystem::path& file, uint64_t start, uint64_t end, Progress& progress) {
  InputFile in(file);
  const std::string range = in.name() + ": range " + HexRange(start, end);
  if (end > start && end - start > in.size()) throw Error(kInvalidFileSize, range + " is longer than the file");
  if (end <= start) throw Error(ErrorKind::EmptyRange, kSizeNegative, range + " is empty or negative");
  const uint64_t length = end - start;
  const uint64_t present = start < in.size() ? std::min<uint64_t>(length, in.size() - start) : 0;
  progress.setMaximum(int64_t(length));
  Crc32 crc;
  uint64_t done = 0;
  in.forEachChunk(start, present, [&](std::span<const uint8_t> chunk) {
    progress.throwIfCancelled();
    crc.update(chunk);
    progress.setValue(int64_t(done += chunk.size()));
  });
  crc.updateZeros(length - present);
  progress.setValue(int64_t(length));
  return crc.value();
}

std::string CrcText(uint32_t crc) { return "Crc = 0x" + HexDigits(crc, 8); }

}  // namespace kv
