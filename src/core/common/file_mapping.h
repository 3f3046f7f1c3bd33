#pragma once

#include <cstdint>
#include <span>

#include "core/common/file_io.h"

namespace kv {

// A read-only view of [offset, offset + length) of an open file, mapped into
// memory where the platform allows (the file's cached pages are used in
// place, nothing is copied), every page read in at once. mapped() is false
// where it cannot be: no mapping on this platform, an empty range, or a
// system that refuses; the caller then reads the file instead.
//
// A mapping reads zeros, not an error, from the end of a file to the end of
// its page, and faults beyond it: callers map only what the file held when
// they looked, and the file should not be shortened while it is mapped.
class FileMapping {
 public:
  FileMapping(const InputFile& file, uint64_t offset, uint64_t length);
  ~FileMapping();
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  bool mapped() const { return base_ != nullptr; }
  std::span<const uint8_t> bytes() const { return {data_, size_}; }

 private:
  void* base_ = nullptr;  // the page-aligned start of the mapping
  size_t mappedBytes_ = 0;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace kv
