#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "core/common/crc32.h"
#include "core/common/file_io.h"
#include "core/common/output_file.h"
#include "core/common/progress.h"
#include "core/common/section_header.h"

namespace kv {

// Writes a section file (a .mod that carries a section header): a 256-byte
// placeholder first, then the payload front to back while its CRC-32 is
// computed, then the header with Crc32 and Length of that payload patched in
// at offset 0. The file appears at its target only on commit(), through an
// OutputFile; dropped without commit (a refusal, a cancel), it leaves no
// file and any older target as it was.
//
//   SectionFileWriter w(folder / "Dsp.mod");
//   w.write(bytes);
//   w.copyFrom(in, 0, in.size(), &progress);
//   TSectionHeader fields;             // Version, Date, MemAdress, ...
//   ReadSectionMeta(ini, fields, "ROM");
//   w.commit(fields);                  // Crc32 and Length come from the payload
class SectionFileWriter {
 public:
  explicit SectionFileWriter(const std::filesystem::path& target);

  // Appends payload bytes.
  void write(std::span<const uint8_t> data);
  // Appends `count` bytes of `value` (sector fill and the like).
  void fill(uint64_t count, uint8_t value);
  // Appends [offset, offset + length) of `in`; refuses a range the file does
  // not hold. With `progress`, stops between chunks when it is cancelled.
  void copyFrom(InputFile& in, uint64_t offset, uint64_t length, const Progress* progress = nullptr);

  // Payload bytes written so far (the header not counted).
  uint64_t payloadSize() const { return payloadSize_; }
  const std::filesystem::path& target() const { return out_.target(); }

  // Sets `header`'s Crc32 and Length from the payload, writes it at offset 0
  // and puts the file in place. Every other field (and the reserved bytes)
  // is written as given. Refuses a payload over 4 GiB, which Length cannot
  // describe. Returns the header written.
  TSectionHeader commit(TSectionHeader header);

 private:
  OutputFile out_;
  Crc32 crc_;
  uint64_t payloadSize_ = 0;
};

}  // namespace kv
