#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "core/common/byte_io.h"
#include "core/common/file_io.h"
#include "core/common/limits.h"
#include "core/common/output_file.h"
#include "core/common/progress.h"

namespace kv {

inline constexpr const char* kGzipError = "Gzip data ERROR !";

// The fixed ten bytes that open a gzip member, and the stored file name.
struct GzipMemberHeader {
  std::array<uint8_t, 10> fixed{};  // ID1 ID2 CM FLG MTIME(4) XFL OS
  std::optional<std::string> name;  // FNAME, when the member stores one

  uint32_t mtime() const { return LoadU32(fixed.data() + 4); }
  uint8_t os() const { return fixed[9]; }
};

// Parses the header of the gzip member at [offset, end) of `in`. Refuses
// anything that is not a deflate gzip member with Error(kGzipError).
GzipMemberHeader ReadGzipMemberHeader(InputFile& in, uint64_t offset);

// Inflates the gzip member at `offset` of `in` into `out`; data after the
// member's end is ignored. `dataEnd` is where the gzip data is said to end
// (a section header's Length; the file's end when 0): when its last four
// bytes are the member's ISIZE, the member inflates in one call into a
// buffer of that size. Otherwise (fill after the member, or a damaged or
// lying member) zlib first finds the member's end and checks its CRC and
// ISIZE without writing anything, and only a member that passes is written.
// Refuses with Error(kGzipError) a damaged or truncated stream, a CRC or
// ISIZE that does not match, and a member that inflates past `maxOutput`;
// nothing past the member's true size is ever written or allocated. Asks
// `progress` between chunks whether to stop.
void GunzipMember(InputFile& in, uint64_t offset, OutputFile& out, const Progress& progress,
                  uint64_t maxOutput = limits::kGunzipOutput.value, uint64_t dataEnd = 0);

// The same checks without any output: whether the member inflates whole,
// within `maxOutput`, to its own CRC and ISIZE. Refuses as GunzipMember does.
void CheckGzipMember(InputFile& in, uint64_t offset, const Progress& progress,
                     uint64_t maxOutput = limits::kGunzipOutput.value, uint64_t dataEnd = 0);

// The compression level of payloads that "Compress" writes: libdeflate's
// level 8 is several times faster than gzip -9 and packs machine code at
// least as tightly.
inline constexpr int kPayloadGzipLevel = 8;

// Deflates all of `in` at libdeflate's `level` (0 to 12) into one gzip
// member whose header stores `storedName` (FLG = FNAME), `mtime`, XFL 2 for
// level 8 and above (4 below 2, else 0) and `os`, and hands every byte of
// the member to `sink` (a callable taking std::span<const uint8_t>). The
// file is read whole, so one larger than limits::kGunzipOutput is refused before
// it is read. Asks `progress` between chunks of input whether to stop.
template <typename Sink>
void GzipFile(InputFile& in, const std::string& storedName, uint32_t mtime, uint8_t os, int level,
              const Progress& progress, Sink&& sink);

// The OS byte this platform's gzip writes (3 Unix, 11 NTFS).
uint8_t NativeGzipOs();

namespace detail {
using ChunkCallback = void (*)(void* ctx, std::span<const uint8_t> chunk);
void GzipFileImpl(InputFile& in, const std::string& storedName, uint32_t mtime, uint8_t os, int level,
                  const Progress& progress, ChunkCallback cb, void* ctx);
}  // namespace detail

template <typename Sink>
void GzipFile(InputFile& in, const std::string& storedName, uint32_t mtime, uint8_t os, int level,
              const Progress& progress, Sink&& sink) {
  detail::GzipFileImpl(
      in, storedName, mtime, os, level, progress,
      [](void* ctx, std::span<const uint8_t> chunk) { (*static_cast<std::remove_reference_t<Sink>*>(ctx))(chunk); },
      &sink);
}

}  // namespace kv
