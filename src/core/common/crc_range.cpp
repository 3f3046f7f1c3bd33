#include "core/common/crc_range.h"

#include "core/common/crc32.h"
#include "core/common/error.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"

namespace kv {

namespace {

// The CRC-32 of [offset, offset + length) of `in`, bytes past its end
// counting as zeros; asks `cancel` between chunks whether to stop and, with
// `report`, tells it how many bytes are done.
uint32_t RangeCrc(InputFile& in, uint64_t offset, uint64_t length, const Progress& cancel, Progress* report) {
  const uint64_t present = offset < in.size() ? std::min<uint64_t>(length, in.size() - offset) : 0;
  Crc32 crc;
  uint64_t done = 0;
  in.forEachChunk(offset, present, [&](std::span<const uint8_t> chunk) {
    cancel.throwIfCancelled();
    crc.update(chunk);
    if (report) report->setValue(int64_t(done += chunk.size()));
  });
  crc.updateZeros(length - present);
  if (report) report->setValue(int64_t(length));
  return crc.value();
}

}  // namespace

uint32_t CrcOfFileRange(const std::filesystem::path& file, uint64_t start, uint64_t end, Progress& progress) {
  InputFile in(file);
  const std::string range = in.name() + ": range " + HexRange(start, end);
  if (end > start && end - start > in.size()) throw Error(kInvalidFileSize, range + " is longer than the file");
  if (end <= start) throw Error(ErrorKind::EmptyRange, kSizeNegative, range + " is empty or negative");
  progress.setMaximum(int64_t(end - start));
  return RangeCrc(in, start, end - start, progress, &progress);
}

uint32_t CrcOfRange(InputFile& in, uint64_t offset, uint64_t length, const Progress& progress) {
  return RangeCrc(in, offset, length, progress, nullptr);
}

std::string CrcText(uint32_t crc) { return "Crc = 0x" + HexDigits(crc, 8); }

}  // namespace kv
