#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "core/common/limits.h"

namespace kv {

class FileMapping;

// The bytes of a file, for reading only. Where the platform allows, the
// file is mapped into memory (its cached pages are used in place, nothing
// is copied); elsewhere it is read whole. The file should not be shortened
// by another program while it is open. Throws Error when the file cannot be
// opened or read, or is larger than `limit`.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::filesystem::path& path, const Limit& limit = limits::kWholeFile);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  std::span<const uint8_t> bytes() const { return {data_, size_}; }
  size_t size() const { return size_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  std::unique_ptr<FileMapping> mapping_;
  std::vector<uint8_t> copy_;
};

}  // namespace kv
