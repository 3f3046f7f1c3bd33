/*
 * Maps a byte range of an open InputFile read-only on Unix-like systems. The object stays unmapped
 * elsewhere, for empty or oversized ranges, or when mmap fails.
 */
#include "core/common/file_mapping.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <unistd.h>
#define KV_CAN_MAP 1
#endif

namespace kv {

FileMapping::FileMapping(const InputFile& file, uint64_t offset, uint64_t length) {
#ifdef KV_CAN_MAP
  if (length == 0 || length > SIZE_MAX) return;
  static const uint64_t page = uint64_t(::sysconf(_SC_PAGESIZE));
  // mmap needs a page-aligned offset, so the mapping starts lead bytes earlier: with a 4096-byte
  // page and offset 5000, it maps from 4096 and data_ skips 904 bytes.
  const uint64_t lead = offset % page;
  int flags = MAP_SHARED;
#ifdef MAP_POPULATE
  flags |= MAP_POPULATE;  // every page is read: map them all at once
#endif
  void* p = ::mmap(nullptr, size_t(lead + length), PROT_READ, flags, file.fd_, off_t(offset - lead));
  if (p == MAP_FAILED) return;
  base_ = p;
  mappedBytes_ = size_t(lead + length);
  data_ = static_cast<const uint8_t*>(p) + lead;
  size_ = size_t(length);
#else
  (void)file;
  (void)offset;
  (void)length;
#endif
}

FileMapping::~FileMapping() {
#ifdef KV_CAN_MAP
  if (base_) ::munmap(base_, mappedBytes_);
#endif
}

}  // namespace kv
