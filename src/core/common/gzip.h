#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "core/common/byte_io.h"
#include "core/common/file_io.h"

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

// Inflates the gzip member at [offset, end) of `in` into `out`; data after
// the member's end is ignored. Refuses a damaged or truncated stream.
void GunzipMember(InputFile& in, uint64_t offset, OutputFile& out);

// Deflates all of `in` at `level` into one gzip member written to `out`,
// storing `storedName`, `mtime` and `os` in its header; calls `observe` with
// every byte of the member as it is written.
template <typename Observer>
void GzipFile(InputFile& in, OutputFile& out, const std::string& storedName, uint32_t mtime, uint8_t os,
              int level, Observer&& observe);

// The OS byte this platform's gzip writes (3 Unix, 11 NTFS).
uint8_t NativeGzipOs();

namespace detail {
using ChunkCallback = void (*)(void* ctx, std::span<const uint8_t> chunk);
void GzipFileImpl(InputFile& in, OutputFile& out, const std::string& storedName, uint32_t mtime, uint8_t os,
                  int level, ChunkCallback cb, void* ctx);
}  // namespace detail

template <typename Observer>
void GzipFile(InputFile& in, OutputFile& out, const std::string& storedName, uint32_t mtime, uint8_t os,
              int level, Observer&& observe) {
  detail::GzipFileImpl(
      in, out, storedName, mtime, os, level,
      [](void* ctx, std::span<const uint8_t> chunk) { (*static_cast<std::remove_reference_t<Observer>*>(ctx))(chunk); },
      &observe);
}

}  // namespace kv
