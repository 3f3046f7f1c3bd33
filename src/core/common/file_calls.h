#pragma once

// The few system calls the file classes need, the same on every platform,
// and the refusal of a file that is not a regular one. For the file code of
// core/common only.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/common/error.h"

namespace kv::sys {

#ifdef _WIN32
using StatBuf = struct _stat64;
inline int StatPath(const std::filesystem::path& p, StatBuf& st) { return _wstat64(p.c_str(), &st); }
inline int StatFd(int fd, StatBuf& st) { return _fstat64(fd, &st); }
inline int CloseFd(int fd) { return _close(fd); }
inline int CurrentPid() { return _getpid(); }
inline bool IsRegular(const StatBuf& st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }

inline int64_t PRead(int fd, void* buf, size_t n, uint64_t offset) {
  if (_lseeki64(fd, int64_t(offset), SEEK_SET) < 0) return -1;
  return _read(fd, buf, unsigned(std::min<size_t>(n, 1u << 30)));
}
inline int64_t PWrite(int fd, const void* buf, size_t n, uint64_t offset) {
  if (_lseeki64(fd, int64_t(offset), SEEK_SET) < 0) return -1;
  return _write(fd, buf, unsigned(std::min<size_t>(n, 1u << 30)));
}
#else
using StatBuf = struct stat;
inline int StatPath(const std::filesystem::path& p, StatBuf& st) { return ::stat(p.c_str(), &st); }
inline int StatFd(int fd, StatBuf& st) { return ::fstat(fd, &st); }
inline int CloseFd(int fd) { return ::close(fd); }
inline int CurrentPid() { return int(::getpid()); }
inline bool IsRegular(const StatBuf& st) { return S_ISREG(st.st_mode); }

inline int64_t PRead(int fd, void* buf, size_t n, uint64_t offset) {
  int64_t r;
  do r = ::pread(fd, buf, n, off_t(offset));
  while (r < 0 && errno == EINTR);
  return r;
}
inline int64_t PWrite(int fd, const void* buf, size_t n, uint64_t offset) {
  int64_t r;
  do r = ::pwrite(fd, buf, n, off_t(offset));
  while (r < 0 && errno == EINTR);
  return r;
}
#endif

// The refusal of `path`, which is not a regular file but what `st` says;
// `consequence` tells what is not done ("it is not read").
Error NotRegular(const std::filesystem::path& path, const StatBuf& st, const char* consequence);

}  // namespace kv::sys
