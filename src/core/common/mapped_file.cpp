/*
 * Opens the file for ReadOnlyFile, refuses it when larger than the limit, then points data_ at a
 * mapping of it or, when mapping fails, at a whole copy.
 */
#include "core/common/mapped_file.h"

#include "core/common/file_io.h"
#include "core/common/file_mapping.h"

namespace kv {

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path, const Limit& limit) {
  // InputFile refuses a FIFO or a device before it opens it.
  InputFile in(path);
  if (limit.exceeded(in.size())) throw TooLargeError(path, limit, in.size());
  // An empty file leaves data_ null and size_ 0, an empty span.
  if (in.size() == 0) return;
  mapping_ = std::make_unique<FileMapping>(in, 0, in.size());
  if (mapping_->mapped()) {
    data_ = mapping_->bytes().data();
    size_ = mapping_->bytes().size();
    return;
  }
  mapping_.reset();
  copy_ = in.readRange(0, size_t(in.size()));
  data_ = copy_.data();
  size_ = copy_.size();
}

ReadOnlyFile::~ReadOnlyFile() = default;

}  // namespace kv
