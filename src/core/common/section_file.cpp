/*
 * Builds a section file in three steps. The constructor reserves the header's bytes with zeros.
 * write, fill and copyFrom append payload while updating the CRC and payloadSize_. commit patches
 * the finished header in at offset 0 and puts the file in place, and the CRC covers the payload
 * only.
 */
#include "core/common/section_file.h"

#include <array>
#include <limits>

#include "core/common/error.h"
#include "core/common/hex.h"

namespace kv {

SectionFileWriter::SectionFileWriter(const std::filesystem::path& target) : out_(target) {
  out_.fill(TSectionHeader::kSize, 0);  // the header goes in last
}

void SectionFileWriter::write(std::span<const uint8_t> data) {
  out_.write(data);
  crc_.update(data);
  payloadSize_ += data.size();
}

void SectionFileWriter::fill(uint64_t count, uint8_t value) {
  // fill goes through write so the CRC and size count the filled bytes: 10000 bytes go as 4096,
  // 4096 and 1808.
  std::array<uint8_t, 4096> block;
  block.fill(value);
  while (count > 0) {
    const size_t n = size_t(std::min<uint64_t>(count, block.size()));
    write(std::span<const uint8_t>(block.data(), n));
    count -= n;
  }
}

void SectionFileWriter::copyFrom(InputFile& in, uint64_t offset, uint64_t length, const Progress* progress) {
  const uint64_t before = payloadSize_;
  in.forEachChunk(offset, length, [&](std::span<const uint8_t> chunk) {
    if (progress) progress->throwIfCancelled();
    write(chunk);
  });
  // If fewer bytes arrived than were asked for, the copy is refused as a read past the input's
  // end.
  if (payloadSize_ - before != length) throw PastEndError(in.path(), offset, length, in.size());
}

TSectionHeader SectionFileWriter::commit(TSectionHeader header) {
  // Length has 32 bits, so a payload above 4294967295 bytes is refused before anything is put in
  // place.
  if (payloadSize_ > std::numeric_limits<uint32_t>::max()) {
    throw Error(kFileError, PathToUtf8(target().filename()) + ": the payload of " + HexOffset(payloadSize_) +
                                " bytes exceeds 4 GiB, more than a section header can describe");
  }
  header.Crc32 = crc_.value();
  header.Length = uint32_t(payloadSize_);
  out_.writeAt(0, header.bytes());
  out_.commit();
  return header;
}

}  // namespace kv
