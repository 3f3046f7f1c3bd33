/*
 * Streams a file range to a callback through one reused buffer of at most kCopyChunk (1 MiB)
 * bytes. InputFile::forEachChunk reads forward until the length is covered or a read returns
 * nothing. OutputFile::forEachChunkFrom reads back what was written, from an offset up to the
 * current position.
 */
#pragma once

#include <algorithm>
#include <array>

namespace kv {

inline constexpr size_t kCopyChunk = size_t(1) << 20;

template <typename Sink>
void InputFile::forEachChunk(uint64_t offset, uint64_t length, Sink&& sink) {
  std::vector<uint8_t> buf(size_t(std::min<uint64_t>(length, kCopyChunk)));
  while (length > 0) {
    size_t n = size_t(std::min<uint64_t>(length, buf.size()));
    size_t got = readAt(offset, std::span<uint8_t>(buf.data(), n));
    // A zero read means the file ended early; the sink then has received fewer bytes, and no error
    // is raised.
    if (got == 0) break;
    sink(std::span<const uint8_t>(buf.data(), got));
    offset += got;
    length -= got;
  }
}

template <typename Sink>
void OutputFile::forEachChunkFrom(uint64_t offset, Sink&& sink) {
  std::vector<uint8_t> buf(kCopyChunk);
  while (offset < position_) {
    size_t n = size_t(std::min<uint64_t>(position_ - offset, buf.size()));
    readBackAt(offset, std::span<uint8_t>(buf.data(), n));
    sink(std::span<const uint8_t>(buf.data(), n));
    offset += n;
  }
}

}  // namespace kv
