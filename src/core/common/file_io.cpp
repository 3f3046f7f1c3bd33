#include "core/common/file_io.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <random>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "core/common/error.h"
#include "core/common/hex.h"

namespace kv {

namespace {

// ---------------------------------------------------------------------------
// The few system calls the files need, the same on every platform.

#ifdef _WIN32
using StatBuf = struct _stat64;
int StatPath(const fs::path& p, StatBuf& st) { return _wstat64(p.c_str(), &st); }
int StatFd(int fd, StatBuf& st) { return _fstat64(fd, &st); }
int CloseFd(int fd) { return _close(fd); }
int CurrentPid() { return _getpid(); }
bool IsRegular(const StatBuf& st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }

int64_t PRead(int fd, void* buf, size_t n, uint64_t offset) {
  if (_lseeki64(fd, int64_t(offset), SEEK_SET) < 0) return -1;
  return _read(fd, buf, unsigned(std::min<size_t>(n, 1u << 30)));
}
int64_t PWrite(int fd, const void* buf, size_t n, uint64_t offset) {
  if (_lseeki64(fd, int64_t(offset), SEEK_SET) < 0) return -1;
  return _write(fd, buf, unsigned(std::min<size_t>(n, 1u << 30)));
}
#else
using StatBuf = struct stat;
int StatPath(const fs::path& p, StatBuf& st) { return ::stat(p.c_str(), &st); }
int StatFd(int fd, StatBuf& st) { return ::fstat(fd, &st); }
int CloseFd(int fd) { return ::close(fd); }
int CurrentPid() { return int(::getpid()); }
bool IsRegular(const StatBuf& st) { return S_ISREG(st.st_mode); }

int64_t PRead(int fd, void* buf, size_t n, uint64_t offset) {
  int64_t r;
  do r = ::pread(fd, buf, n, off_t(offset));
  while (r < 0 && errno == EINTR);
  return r;
}
int64_t PWrite(int fd, const void* buf, size_t n, uint64_t offset) {
  int64_t r;
  do r = ::pwrite(fd, buf, n, off_t(offset));
  while (r < 0 && errno == EINTR);
  return r;
}
#endif

// What a non-regular file is, for messages.
std::string KindOf(const StatBuf& st) {
#ifdef _WIN32
  if ((st.st_mode & _S_IFMT) == _S_IFDIR) return "a folder";
  if ((st.st_mode & _S_IFMT) == _S_IFCHR) return "a device";
  return "not a regular file";
#else
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISCHR(st.st_mode)) return "a character device";
  if (S_ISBLK(st.st_mode)) return "a block device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  return "not a regular file";
#endif
}

Error NotRegular(const fs::path& path, const StatBuf& st, const char* consequence) {
  return Error(ErrorKind::FileAccess, kFileError,
               "\"" + PathToUtf8(path) + "\" is " + KindOf(st) + ", not a regular file; " + consequence);
}

std::string RandomSuffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s(6, 'x');
  for (char& c : s) c = kChars[rng() % (sizeof kChars - 1)];
  return s;
}

// ---------------------------------------------------------------------------
// Temporary files.
//
// A named temporary file is "<target name>.tmp-<pid>-<6 letters or digits>",
// the target name cut (at a character boundary) so that the whole name fits
// in kMaxNameBytes.

constexpr const char* kTempMark = ".tmp-";
// ".tmp-" + up to 10 digits + "-" + 6: what a temporary name adds at most.
constexpr size_t kTempSuffixMax = 5 + 10 + 1 + 6;

fs::path TempNameFor(const fs::path& target) {
  std::string name = PathToUtf8(target.filename());
  const std::string suffix = kTempMark + std::to_string(CurrentPid()) + "-" + RandomSuffix();
  if (name.size() + suffix.size() > kMaxNameBytes) {
    size_t keep = kMaxNameBytes - suffix.size();
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;  // not inside a character
    name.resize(keep);
  }
  return target.parent_path() / PathFromUtf8(name + suffix);
}

// The process id of a temporary name this program made, or 0.
int TempOwner(const std::string& name) {
  const size_t mark = name.rfind(kTempMark);
  if (mark == std::string::npos || mark == 0) return 0;
  const std::string rest = name.substr(mark + std::strlen(kTempMark));
  const size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string::npos || dash > 10 || rest.size() != dash + 7) return 0;
  long long pid = 0;
  for (size_t i = 0; i < dash; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(rest[i]))) return 0;
    pid = pid * 10 + (rest[i] - '0');
  }
  for (size_t i = dash + 1; i < rest.size(); ++i) {
    const char c = rest[i];
    if (!std::islower(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c))) return 0;
  }
  return pid > 0 && pid <= INT_MAX ? int(pid) : 0;
}

bool ProcessRuns(int pid) {
#ifdef _WIN32
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  CloseHandle(h);
  return running;
#else
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}

// Removes, once per folder and process, the temporary files that processes
// which no longer run left in `folder` (killed before they could clean up).
void RemoveStaleTemporaries(const fs::path& folder) {
  static std::mutex mutex;
  static std::set<fs::path> visited;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!visited.insert(folder.empty() ? fs::path(".") : folder).second) return;
  }
  std::error_code ec;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const int pid = TempOwner(PathToUtf8(it->path().filename()));
    if (pid == 0 || pid == CurrentPid() || ProcessRuns(pid)) continue;
    std::error_code kindEc;
    if (it->symlink_status(kindEc).type() != fs::file_type::regular) continue;
    fs::remove(it->path(), kindEc);
  }
}

// The named temporary files of this process, for the signal handler. Fixed
// slots of fixed size: the handler may only read memory and call unlink.
constexpr int kLiveSlots = 64;
constexpr size_t kSlotBytes = 4096;
struct LiveSlot {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 holds a path
  char path[kSlotBytes];
};
LiveSlot g_live[kLiveSlots];

#ifndef _WIN32
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTemporariesOnSignal(int sig) {
  const int saved = errno;
  for (LiveSlot& slot : g_live) {
    if (slot.state.load() == 2) ::unlink(slot.path);
  }
  // Then end as the signal would have: default action, raised again.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  errno = saved;
  ::raise(sig);
}

// Takes over the three signals where nobody else handles them (a signal
// ignored on purpose, or caught by the program, stays as it is).
void InstallSignalCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int sig : kCleanupSignals) {
      struct sigaction old {};
      if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
      struct sigaction act {};
      act.sa_handler = RemoveTemporariesOnSignal;
      sigemptyset(&act.sa_mask);
      ::sigaction(sig, &act, nullptr);
    }
  });
}
#endif

// Makes a named temporary file known to the signal handler; returns its slot
// or -1 (no slot free, or a path too long: then only a later run removes it).
int RegisterLive(const fs::path& temp) {
#ifdef _WIN32
  (void)temp;
  return -1;
#else
  const std::string text = temp.native();
  if (text.size() >= kSlotBytes) return -1;
  InstallSignalCleanup();
  for (int i = 0; i < kLiveSlots; ++i) {
    int expected = 0;
    if (!g_live[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(g_live[i].path, text.c_str(), text.size() + 1);
    g_live[i].state.store(2);
    return i;
  }
  return -1;
#endif
}

void ForgetLive(int& slot) {
  if (slot >= 0) g_live[slot].state.store(0);
  slot = -1;
}

#if defined(__linux__) && defined(O_TMPFILE)
// Whether files may be created without a name and linked in later.
bool CanLinkUnnamedFiles() {
  static const bool ok = ::access("/proc/self/fd", X_OK) == 0;
  return ok;
}
#endif

std::atomic<bool> g_unnamedAllowed{true};

// The folder a target lies in, for system calls ("." for a bare name).
fs::path FolderOf(const fs::path& target) {
  return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// Refuses a target that exists and is not a regular file (following links:
// a link to a device is a device). Tells whether something is there.
bool RequireReplaceable(const fs::path& target) {
  StatBuf st{};
  if (StatPath(target, st) != 0) return errno != ENOENT;
  if (!IsRegular(st)) throw NotRegular(target, st, "it is not replaced");
  return true;
}

// Gives the new file the mode, owner and group of the file it replaces.
// Refuses, as RequireReplaceable, a target that is not a regular file.
void KeepAttributesOf(const fs::path& target, int fd) {
#ifdef _WIN32
  RequireReplaceable(target);
  (void)fd;
#else
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return;
  if (!S_ISREG(st.st_mode)) throw NotRegular(target, st, "it is not replaced");
  // Owner and group first (changing them clears the set-id bits), the owner
  // only where the system allows it, the group where we belong to it.
  if (::fchown(fd, st.st_uid, st.st_gid) != 0) (void)!::fchown(fd, uid_t(-1), st.st_gid);
  (void)!::fchmod(fd, st.st_mode & 07777);
#endif
}

}  // namespace

// ---------------------------------------------------------------------------

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

Error PastEndError(const fs::path& path, uint64_t offset, uint64_t length, uint64_t size) {
  return Error(ErrorKind::FileAccess, kFileError,
               "Cannot read \"" + PathToUtf8(path) + "\": " + HexRange(offset, offset + length) +
                   " lies past its end (" + HexOffset(size) + ")");
}

fs::path PathFromUtf8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string PathToUtf8(const fs::path& path) {
  auto u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

void RequireRegularFile(const fs::path& path) {
  StatBuf st{};
  if (StatPath(path, st) != 0) throw FileError("Cannot open", PathToUtf8(path), errno);
  if (!IsRegular(st)) throw NotRegular(path, st, "it is not read");
}

// ---------------------------------------------------------------------------
// InputFile

InputFile::InputFile(const fs::path& path) : path_(path) {
  // Checked before open(): opening a FIFO waits for a writer, opening a
  // device may act on it.
  RequireRegularFile(path);
#ifdef _WIN32
  fd_ = _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
  // Without blocking, in case the name was swapped for a FIFO since.
  do fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  while (fd_ < 0 && errno == EINTR);
#endif
  if (fd_ < 0) throw FileError("Cannot open", PathToUtf8(path), errno);
  StatBuf st{};
  if (StatFd(fd_, st) != 0) {
    const int e = errno;
    CloseFd(fd_);
    throw FileError("Cannot read the size of", PathToUtf8(path), e);
  }
  if (!IsRegular(st)) {
    CloseFd(fd_);
    throw NotRegular(path, st, "it is not read");
  }
  size_ = uint64_t(st.st_size);
}

InputFile::~InputFile() {
  if (fd_ >= 0) CloseFd(fd_);
}

size_t InputFile::readAt(uint64_t offset, std::span<uint8_t> out) {
  if (offset >= size_ || out.empty()) return 0;
  size_t got = 0;
  while (got < out.size()) {
    const int64_t n = PRead(fd_, out.data() + got, out.size() - got, offset + got);
    if (n < 0) throw FileError("Cannot read", PathToUtf8(path_), errno);
    if (n == 0) break;
    got += size_t(n);
  }
  return got;
}

std::vector<uint8_t> InputFile::readRange(uint64_t offset, size_t length) {
  std::vector<uint8_t> buf(length);
  size_t got = readAt(offset, buf);
  if (got != length) throw PastEndError(path_, offset, length, size_);
  return buf;
}

// ---------------------------------------------------------------------------
// OutputFile

namespace {
constexpr size_t kPendingBytes = size_t(64) << 10;
constexpr uint64_t kPageBytes = 4096;
// The part of an input mapped at a time by a mapped copy.
constexpr uint64_t kMapWindow = uint64_t(32) << 20;
}

OutputFile::OutputFile(fs::path target) : target_(std::move(target)) {
  targetExisted_ = RequireReplaceable(target_);
  const fs::path folder = FolderOf(target_);
  RemoveStaleTemporaries(folder);
#if defined(__linux__) && defined(O_TMPFILE)
  if (g_unnamedAllowed.load() && CanLinkUnnamedFiles()) {
    do fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    while (fd_ < 0 && errno == EINTR);
    // A file system without unnamed files says so in several ways; a named
    // temporary file is tried then, and tells the real reason if it fails too.
  }
#endif
  for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
    temp_ = TempNameFor(target_);
#ifdef _WIN32
    fd_ = _wopen(temp_.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
    do fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    while (fd_ < 0 && errno == EINTR);
#endif
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const int e = errno;
    temp_.clear();
    throw FileError("Cannot create", PathToUtf8(target_), e);
  }
  if (!temp_.empty()) liveSlot_ = RegisterLive(temp_);
  pending_.reserve(kPendingBytes);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) CloseFd(fd_);
  if (!committed_ && !temp_.empty()) {
    std::error_code ec;
    fs::remove(temp_, ec);
  }
  ForgetLive(liveSlot_);
}

void OutputFile::writeThrough(const void* data, size_t length, uint64_t offset) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (length > 0) {
    const int64_t n = PWrite(fd_, p, length, offset);
    if (n <= 0) throw FileError("Cannot write", PathToUtf8(target_), n < 0 ? errno : ENOSPC);
    p += n;
    offset += uint64_t(n);
    length -= size_t(n);
  }
}

void OutputFile::flush() {
  if (pending_.empty()) return;
  writeThrough(pending_.data(), pending_.size(), position_ - pending_.size());
  pending_.clear();
}

void OutputFile::write(const void* data, size_t length) {
  if (length == 0) return;
  if (pending_.size() + length <= kPendingBytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    pending_.insert(pending_.end(), p, p + length);
  } else {
    flush();
    writeThrough(data, length, position_);
  }
  position_ += length;
}

void OutputFile::write(std::span<const uint8_t> data) { write(data.data(), data.size()); }

void OutputFile::fill(uint64_t count, uint8_t value) {
  std::array<uint8_t, 4096> block;
  block.fill(value);
  while (count > 0) {
    size_t n = size_t(std::min<uint64_t>(count, block.size()));
    write(block.data(), n);
    count -= n;
  }
}

void OutputFile::writeAt(uint64_t offset, std::span<const uint8_t> data) {
  if (offset > position_ || data.size() > position_ - offset) {
    throw Error(ErrorKind::Internal, kFileError,
                "Patch outside the written part of \"" + PathToUtf8(target_) + "\" at " + HexOffset(offset));
  }
  flush();
  writeThrough(data.data(), data.size(), offset);
}

void OutputFile::readBackAt(uint64_t offset, std::span<uint8_t> out) {
  flush();
  size_t got = 0;
  while (got < out.size()) {
    const int64_t n = PRead(fd_, out.data() + got, out.size() - got, offset + got);
    if (n <= 0) throw FileError("Cannot read back", PathToUtf8(target_), n < 0 ? errno : EIO);
    got += size_t(n);
  }
}

#if defined(__linux__)
uint64_t OutputFile::copyMapped(InputFile& in, uint64_t offset, uint64_t length, const Progress* progress) {
  // A mapping reads zeros, not an error, from the end of a file to the end
  // of its page: only what the file held when opened is copied this way,
  // and its size is asked again afterwards.
  if (offset >= in.size_) return 0;
  length = std::min(length, in.size_ - offset);
  uint64_t copied = 0;
  while (copied < length) {
    const uint64_t at = offset + copied;
    const uint64_t windowStart = at - at % kPageBytes;
    const uint64_t lead = at - windowStart;
    const uint64_t take = std::min<uint64_t>(length - copied, kMapWindow - lead);
    void* window = ::mmap(nullptr, size_t(lead + take), PROT_READ, MAP_SHARED | MAP_POPULATE, in.fd_, off_t(windowStart));
    if (window == MAP_FAILED) break;
    const uint8_t* p = static_cast<const uint8_t*>(window) + lead;
    uint64_t done = 0;
    int error = 0;
    while (done < take && error == 0) {
      if (progress && progress->isCancelled()) break;
      const size_t n = size_t(std::min<uint64_t>(take - done, kCopyChunk));
      const int64_t w = PWrite(fd_, p + done, n, position_);
      if (w > 0) {
        done += uint64_t(w);
        position_ += uint64_t(w);
      } else {
        error = w < 0 ? errno : ENOSPC;
      }
    }
    ::munmap(window, size_t(lead + take));
    copied += done;
    // A page the file no longer holds (shortened by another program while
    // mapped) fails the write with EFAULT rather than a signal: the buffered
    // copy then finds the end and says where.
    if (error == EFAULT) break;
    if (error != 0) throw FileError("Cannot write", PathToUtf8(target_), error);
    if (done < take) break;  // cancelled: the caller asks again and stops
  }
  StatBuf st{};
  const uint64_t sizeNow = StatFd(in.fd_, st) == 0 ? uint64_t(st.st_size) : 0;
  if (sizeNow < offset + copied) throw PastEndError(in.path(), offset, length, sizeNow);
  return copied;
}
#endif

void OutputFile::copyFrom(InputFile& in, uint64_t offset, uint64_t length, const Progress* progress) {
  flush();
  uint64_t copied = 0;
#if defined(__linux__)
  // In the kernel first; a file system or kernel that cannot (another file
  // system, an old kernel) hands the rest to the copies below. Only when
  // source and target share their place within a page: otherwise the kernel
  // shifts every page on its way (a section after the 100-byte header of an
  // image), and on ext4 that is slower than the mapped copy below.
  const bool pagesMeet = (offset - position_) % kPageBytes == 0;
  while (pagesMeet && copied < length) {
    if (progress) progress->throwIfCancelled();
    loff_t from = loff_t(offset + copied);
    loff_t to = loff_t(position_);
    const size_t n = size_t(std::min<uint64_t>(length - copied, kCopyChunk));
    const ssize_t r = ::copy_file_range(in.fd_, &from, fd_, &to, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF ||
                  errno == EPERM || errno == ETXTBSY)) {
      break;
    }
    if (r < 0) throw FileError("Cannot write", PathToUtf8(target_), errno);
    if (r == 0) break;  // the input ends early: the buffered copy says where
    copied += uint64_t(r);
    position_ += uint64_t(r);
  }
  // From a mapping of the input: each page is copied once, from the input's
  // cached pages into the output, where a buffer costs a second copy.
  if (copied < length) copied += copyMapped(in, offset + copied, length - copied, progress);
#endif
  if (copied < length) {
    in.forEachChunk(offset + copied, length - copied, [&](std::span<const uint8_t> chunk) {
      if (progress) progress->throwIfCancelled();
      writeThrough(chunk.data(), chunk.size(), position_);
      position_ += chunk.size();
      copied += chunk.size();
    });
  }
  if (copied != length) throw PastEndError(in.path(), offset, length, in.size());
}

void OutputFile::nameTemporary() {
#if defined(__linux__)
  if (temp_.empty()) {
    // The unnamed file gets a temporary name in the target's folder; a kill
    // between this and the rename leaves a file a later run removes.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 16 && temp_.empty(); ++attempt) {
      fs::path name = TempNameFor(target_);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temp_ = std::move(name);
      } else if (errno != EEXIST) {
        throw FileError("Cannot create", PathToUtf8(target_), errno);
      }
    }
    if (temp_.empty()) throw FileError("Cannot create", PathToUtf8(target_), EEXIST);
    liveSlot_ = RegisterLive(temp_);
  }
#endif
}

const fs::path& OutputFile::temporaryPath() {
  flush();
  nameTemporary();
  return temp_;
}

void OutputFile::prepareCommit() {
  flush();
  KeepAttributesOf(target_, fd_);
  nameTemporary();
  const int fd = fd_;
  fd_ = -1;
  if (CloseFd(fd) != 0) throw FileError("Cannot write", PathToUtf8(target_), errno);
}

void OutputFile::finishCommit() {
  RequireReplaceable(target_);
  std::error_code ec;
  fs::rename(temp_, target_, ec);
  if (ec) throw FileError("Cannot replace", PathToUtf8(target_), ec.value());
  committed_ = true;
  ForgetLive(liveSlot_);
}

bool OutputFile::linkAsNewTarget() {
#if defined(__linux__)
  if (!temp_.empty() || targetExisted_) return false;
  flush();
  // linkat never replaces a name: a file (or link) that appeared meanwhile
  // makes it fail, and the rename path below handles that target.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    if (errno == EEXIST) return false;
    throw FileError("Cannot create", PathToUtf8(target_), errno);
  }
  const int fd = fd_;
  fd_ = -1;
  if (CloseFd(fd) != 0) {
    // Nothing was there before: take the incomplete file away again.
    const int e = errno;
    ::unlink(target_.c_str());
    throw FileError("Cannot write", PathToUtf8(target_), e);
  }
  committed_ = true;
  return true;
#else
  return false;
#endif
}

void OutputFile::commit() {
  if (linkAsNewTarget()) return;
  prepareCommit();
  finishCommit();
}

// ---------------------------------------------------------------------------
// OutputSet

OutputFile& OutputSet::add(fs::path target) {
  files_.push_back(std::make_unique<OutputFile>(std::move(target)));
  return *files_.back();
}

void OutputSet::commit() {
  for (auto& f : files_) f->prepareCommit();
  for (auto& f : files_) f->finishCommit();
}

// ---------------------------------------------------------------------------
// OutputFolder

namespace {

// The longest path the program writes (PATH_MAX with its terminating zero,
// less what a temporary name may add).
constexpr size_t kMaxPathBytes = 4095 - kTempSuffixMax;

}  // namespace

OutputFolder::OutputFolder(const fs::path& folder, std::string message) : message_(std::move(message)) {
  CreateFolders(folder);
  std::error_code ec;
  root_ = fs::canonical(folder, ec);
  if (ec) throw FileError("Cannot open the folder", PathToUtf8(folder), ec.value());
}

fs::path OutputFolder::check(const fs::path& relative, const std::string& shown, bool isFolder) const {
  auto refuse = [&](const std::string& why) -> fs::path {
    const std::string name = shown.size() > 60 ? shown.substr(0, 40) + "..." : shown;
    throw Error(message_, "\"" + name + "\" is not written: " + why);
  };
  if (relative.empty() || relative.is_absolute() || relative.has_root_name()) {
    return refuse("it does not name a file below \"" + PathToUtf8(root_) + "\"");
  }
  fs::path full = root_;
  bool exists = true;  // whether `full` exists so far
  auto left = std::distance(relative.begin(), relative.end());
  for (const fs::path& part : relative) {
    --left;
    const std::string name = PathToUtf8(part);
    if (name.empty() || name == "." || name == "..") return refuse("it does not name a file below the folder");
    if (name.size() > kMaxNameBytes) {
      return refuse("the name \"" + name.substr(0, 40) + "...\" is " + std::to_string(name.size()) +
                    " bytes long, more than the " + std::to_string(kMaxNameBytes) + " a file system takes");
    }
    full /= part;
    if (!exists) continue;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(full, ec);
    if (ec || st.type() == fs::file_type::not_found) {
      exists = false;
      continue;
    }
    if (st.type() == fs::file_type::symlink) {
      return refuse("\"" + PathToUtf8(full) + "\" is a symbolic link, and nothing is written through it");
    }
    if ((left > 0 || isFolder) && st.type() != fs::file_type::directory) {
      return refuse("\"" + PathToUtf8(full) + "\" is a file where a folder is needed");
    }
    if (left == 0 && !isFolder && st.type() == fs::file_type::directory) {
      return refuse("\"" + PathToUtf8(full) + "\" is a folder");
    }
  }
  if (full.native().size() > kMaxPathBytes) {
    return refuse("its path is " + std::to_string(full.native().size()) + " bytes long, more than the " +
                  std::to_string(kMaxPathBytes) + " the program writes");
  }
  return full;
}

fs::path OutputFolder::join(const std::string& nameFromFile) const {
  return check(SafeJoin(root_, nameFromFile, message_).lexically_relative(root_), nameFromFile);
}

fs::path OutputFolder::below(const fs::path& relative) const {
  return check(relative, PathToUtf8(relative));
}

void OutputFolder::createFoldersFor(const fs::path& target) const {
  const fs::path relative = target.lexically_relative(root_);
  if (relative.empty() || *relative.begin() == "..") {
    throw Error(ErrorKind::Internal, message_, "\"" + PathToUtf8(target) + "\" lies outside " + PathToUtf8(root_));
  }
  createFolders(relative.parent_path());
}

fs::path OutputFolder::makeFolder(const fs::path& relative) const {
  const fs::path full = check(relative, PathToUtf8(relative), true);
  createFolders(relative);
  return full;
}

void OutputFolder::createFolders(const fs::path& relativeFolder) const {
  fs::path full = root_;
  for (const fs::path& part : relativeFolder) {
    full /= part;
    std::error_code ec;
    if (fs::create_directory(full, ec)) continue;
    const fs::file_status st = fs::symlink_status(full, ec);
    if (st.type() == fs::file_type::symlink) {
      throw Error(message_, "\"" + PathToUtf8(full) + "\" is a symbolic link, and nothing is written through it");
    }
    if (st.type() != fs::file_type::directory) {
      throw FileError("Cannot create the folder", PathToUtf8(full), ec ? ec.value() : ENOTDIR);
    }
  }
}

// ---------------------------------------------------------------------------

void WriteFileAtomically(const fs::path& target, std::span<const uint8_t> data) {
  OutputFile out(target);
  out.write(data);
  out.commit();
}

std::vector<uint8_t> ReadWholeFile(const fs::path& path, uint64_t limit) {
  InputFile in(path);
  if (in.size() > limit) {
    throw Error(ErrorKind::FileAccess, kFileError,
                "\"" + PathToUtf8(path) + "\" is too large (" + std::to_string(in.size()) + " bytes)");
  }
  return in.readRange(0, size_t(in.size()));
}

uint64_t FileSize64(const fs::path& path) {
  std::error_code ec;
  uint64_t size = fs::file_size(path, ec);
  if (ec) throw FileError("Cannot read the size of", PathToUtf8(path), ec.value());
  return size;
}

void CreateFolders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw FileError("Cannot create the folder", PathToUtf8(folder), ec.value());
}

bool FolderExists(const fs::path& folder) {
  std::error_code ec;
  return fs::is_directory(folder, ec);
}

fs::path FindSectionFile(const fs::path& folder, const std::string& name) {
  const std::string bin = name + ".bin";
  const std::string mod = name + ".mod";
  fs::path found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = PathToUtf8(it->path().filename());
    if (entry == mod) return it->path();
    if (entry == bin) found = it->path();
  }
  return found;
}

std::string FindModFile(const fs::path& folder, const std::string& relative) {
  std::string rel = relative;
  std::replace(rel.begin(), rel.end(), '\\', '/');
  size_t slash = rel.rfind('/');
  std::string dirPart = slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? rel : rel.substr(slash + 1);
  size_t dot = base.rfind('.');
  std::string wanted = (dot == std::string::npos ? base : base.substr(0, dot)) + ".mod";
  fs::path dir = folder / PathFromUtf8(slash == std::string::npos ? std::string() : rel.substr(0, slash));
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = PathToUtf8(it->path().filename());
    if (EqualNoCase(entry, wanted) && it->is_regular_file(ec)) return dirPart + entry;
  }
  return relative;
}

fs::path SafeJoin(const fs::path& folder, const std::string& nameFromFile, const std::string& message) {
  auto refuse = [&](const char* why) -> fs::path {
    throw Error(message, "Name \"" + nameFromFile + "\" " + why + "; it is not written outside \"" +
                             PathToUtf8(folder) + "\"");
  };
  if (nameFromFile.empty()) return refuse("is empty");
  if (nameFromFile.find('\0') != std::string::npos) return refuse("contains a zero byte");
  if (nameFromFile.size() >= 2 && nameFromFile[1] == ':') return refuse("carries a drive letter");
  if (nameFromFile.front() == '/' || nameFromFile.front() == '\\') return refuse("is absolute");
  fs::path result = folder;
  size_t start = 0;
  while (start <= nameFromFile.size()) {
    size_t end = nameFromFile.find_first_of("/\\", start);
    if (end == std::string::npos) end = nameFromFile.size();
    std::string part = nameFromFile.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return refuse("has an empty, \".\" or \"..\" component");
    if (part.find(':') != std::string::npos) return refuse("contains \":\"");
    result /= PathFromUtf8(part);
    start = end + 1;
  }
  return result;
}

namespace detail {
void AllowUnnamedTemporaries(bool allowed) { g_unnamedAllowed.store(allowed); }
}  // namespace detail

}  // namespace kv
