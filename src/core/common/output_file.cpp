#include "core/common/output_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <random>
#include <set>

#include "core/common/error.h"
#include "core/common/file_calls.h"
#include "core/common/file_mapping.h"
#include "core/common/hex.h"

namespace kv {

using namespace sys;

namespace {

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
// A named temporary file is "<target name>.tmp-<host>-<pid>-<6 letters or
// digits>", the target name cut (at a character boundary) so that the whole
// name fits in kMaxNameBytes. The host's name tells a later run whether the
// process id is one of its own host's: a folder shared over the network holds
// temporary files of processes on other hosts.

constexpr const char* kTempMark = ".tmp-";
// How long a temporary file of a process that no longer runs is left alone:
// its process id may have been taken over, and a file system's clock may lag.
constexpr auto kStaleAfter = std::chrono::minutes(1);

// This host's name as it appears in temporary names: letters, digits, '.',
// '-' and '_' kept, anything else as '_'.
const std::string& HostPart() {
  static const std::string host = [] {
    char buf[256] = {};
#ifdef _WIN32
    DWORD size = sizeof buf - 1;
    if (!GetComputerNameA(buf, &size)) buf[0] = 0;
#else
    if (::gethostname(buf, sizeof buf - 1) != 0) buf[0] = 0;
#endif
    std::string name = buf[0] ? buf : "localhost";
    if (name.size() > kMaxTemporaryHostBytes) name.resize(kMaxTemporaryHostBytes);
    for (char& c : name) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
    }
    return name;
  }();
  return host;
}

fs::path TempNameFor(const fs::path& target) {
  std::string name = PathToUtf8(target.filename());
  const std::string suffix = kTempMark + HostPart() + "-" + std::to_string(CurrentPid()) + "-" + RandomSuffix();
  if (name.size() + suffix.size() > kMaxNameBytes) {
    size_t keep = kMaxNameBytes - suffix.size();
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;  // not inside a character
    name.resize(keep);
  }
  return target.parent_path() / PathFromUtf8(name + suffix);
}

// The process id of a temporary name this program made on this host, or 0.
int TempOwner(const std::string& name) {
  const std::string mark = kTempMark + HostPart() + "-";
  const size_t at = name.rfind(mark);
  if (at == std::string::npos || at == 0) return 0;
  const std::string rest = name.substr(at + mark.size());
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
// of this host which no longer run left in `folder` (killed before they could
// clean up), once they are older than kStaleAfter.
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
    const auto written = fs::last_write_time(it->path(), kindEc);
    if (kindEc || fs::file_time_type::clock::now() - written < kStaleAfter) continue;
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

void InstallTemporaryCleanup() {
#ifndef _WIN32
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
#endif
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
    const uint64_t take = std::min<uint64_t>(length - copied, kMapWindow);
    const FileMapping window(in, offset + copied, take);
    if (!window.mapped()) break;
    const uint8_t* p = window.bytes().data();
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

void WriteFileAtomically(const fs::path& target, std::span<const uint8_t> data) {
  OutputFile out(target);
  out.write(data);
  out.commit();
}

namespace detail {
void AllowUnnamedTemporaries(bool allowed) { g_unnamedAllowed.store(allowed); }
}  // namespace detail

}  // namespace kv
