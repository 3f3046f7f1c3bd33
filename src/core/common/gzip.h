#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "core/common/byte_io.h"
#include "core/common/file_io.h"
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

// The most a gzip member may inflate to: a section payload larger than this
// is refused rather than written.
inline constexpr uint64_t kMaxGunzipOutput = uint64_t(1) << 30;

// Inflates the gzip member at `offset` of `in` into `out`; data after the
// member's end is ignored. `dataEnd` is where the gzip data is said to end
// (a section header's Length; the file's end when 0): its last four bytes
// are the member's ISIZE. Refuses with Error(kGzipError) a damaged or
// truncated stream, and stops before writing past the size that ISIZE
// states or past `maxOutput`, so a small member that claims little and
// inflates to much writes at most that much. A member whose ISIZE already
// exceeds `maxOutput` is refused before anything is written. Asks
// `progress` between chunks whether to stop.
void GunzipMember(InputFile& in, uint64_t offset, OutputFile& out, const Progress& progress,
                  uint64_t maxOutput = kMaxGunzipOutput, uint64_t dataEnd = 0);

// Deflates all of `in` at `level` into one gzip member storing `storedName`,
// `mtime` and `os` in its header, and hands every byte of the member to
// `sink` (a callable taking std::span<const uint8_t>) as it is produced.
// Asks `progress` between chunks of input whether to stop.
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
