#include "core/common/mapped_file.h"

#include <cerrno>

#include "core/common/error.h"
#include "core/common/file_io.h"

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#define KV_CAN_MAP 1
#endif

namespace kv {

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path, const Limit& limit) {
  // A FIFO or a device is refused before open(), which would wait for a
  // writer or act on the device.
  RequireRegularFile(path);
#ifdef KV_CAN_MAP
  // Without blocking, in case the name was swapped for a FIFO since.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) throw FileError("Cannot open", PathToUtf8(path), errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    throw FileError("Cannot open", PathToUtf8(path), error);
  }
  const uint64_t size = uint64_t(st.st_size);
  if (limit.exceeded(size)) {
    ::close(fd);
    throw FileTooLargeError(path, limit, size);
  }
  if (size > 0) {
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;  // the searches read every page: map them all at once
#endif
    void* p = ::mmap(nullptr, size_t(size), PROT_READ, flags, fd, 0);
    if (p != MAP_FAILED) {
      data_ = static_cast<const uint8_t*>(p);
      size_ = size_t(size);
      mapped_ = true;
    }
  }
  ::close(fd);
  if (mapped_ || size == 0) return;
#endif
  copy_ = ReadWholeFile(path, limit);
  data_ = copy_.data();
  size_ = copy_.size();
}

ReadOnlyFile::~ReadOnlyFile() {
#ifdef KV_CAN_MAP
  if (mapped_) ::munmap(const_cast<uint8_t*>(data_), size_);
#endif
}

}  // namespace kv
