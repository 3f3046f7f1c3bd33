/*
 * Wraps SimpleIni in IniDocument, an in-memory settings document with typed getters, and in
 * IniFile, which binds a document to a path. Every read loads and parses the whole file again, and
 * a missing file reads as an empty document. Every write goes through edit, which holds
 * SettingsLock while it reloads the current file, applies the change and writes the text back with
 * WriteFileAtomically.
 */
#include "core/common/ini_file.h"

// Plain char storage: values are UTF-8 text passed through unchanged. The
// template is built here, the only user, so no shared library is needed.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <cerrno>
#include <charconv>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "core/common/error.h"
#include "core/common/file_io.h"
#include "core/common/output_file.h"

namespace kv {

namespace {

// An exclusive advisory lock on "<settings file>.lock" for as long as it
// lives: every read-modify-write of the settings file holds it, so that two
// programs (or two threads) writing at once cannot lose each other's keys.
// The lock file stays; removing it would let a waiting writer lock a file
// that no longer has the name.
class SettingsLock {
 public:
  explicit SettingsLock(const std::filesystem::path& ini) {
    std::filesystem::path lock = ini;
    lock += ".lock";
#ifdef _WIN32
    // The share flags let others open the same lock file, and OPEN_ALWAYS creates it when missing;
    // exclusion comes only from LockFileEx.
    handle_ = CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) throw FileError("Cannot lock", PathToUtf8(ini), int(GetLastError()));
    OVERLAPPED whole{};
    // Locks one byte at offset 0; without LOCKFILE_FAIL_IMMEDIATELY the call waits until the
    // current holder unlocks.
    if (!LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
      const int e = int(GetLastError());
      CloseHandle(handle_);
      throw FileError("Cannot lock", PathToUtf8(ini), e);
    }
#else
    // O_NOFOLLOW refuses a symbolic link at the lock path, and O_CREAT creates the file with 0666
    // masked by the umask.
    do fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throw FileError("Cannot lock", PathToUtf8(ini), errno);
    // flock, not fcntl: its lock belongs to this open file, so two threads
    // of one program exclude each other as two programs do.
    int r;
    // Waits until the lock is free, and retries when a signal interrupts the wait.
    do r = ::flock(fd_, LOCK_EX);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
      const int e = errno;
      ::close(fd_);
      throw FileError("Cannot lock", PathToUtf8(ini), e);
    }
#endif
  }
  ~SettingsLock() {
#ifdef _WIN32
    OVERLAPPED whole{};
    UnlockFileEx(handle_, 0, 1, 0, &whole);
    CloseHandle(handle_);
#else
    ::close(fd_);  // releases the lock
#endif
  }
  SettingsLock(const SettingsLock&) = delete;
  SettingsLock& operator=(const SettingsLock&) = delete;

 private:
#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
};

}  // namespace

struct IniDocument::Impl {
  // Single-key mode keeps one value per key name, and multi-line values are off.
  CSimpleIniA ini{/*isUtf8=*/true, /*multiKey=*/false, /*multiLine=*/false};
};

IniDocument::IniDocument() : impl_(std::make_unique<Impl>()) {}
IniDocument::~IniDocument() = default;
IniDocument::IniDocument(IniDocument&&) noexcept = default;
IniDocument& IniDocument::operator=(IniDocument&&) noexcept = default;

std::string IniDocument::get(const std::string& section, const std::string& key, const std::string& def) const {
  const char* v = impl_->ini.GetValue(section.c_str(), key.c_str(), nullptr);
  return v ? std::string(v) : def;
}

// Leading spaces and plus signs are skipped because from_chars accepts neither. A leading number
// still parses ("12abc" gives 12), while "abc" or an out-of-range number gives def.
long long IniDocument::getInt(const std::string& section, const std::string& key, long long def) const {
  const std::string text = get(section, key, "");
  const char* first = text.data();
  const char* last = text.data() + text.size();
  while (first < last && (*first == ' ' || *first == '+')) ++first;
  long long v = 0;
  auto [ptr, ec] = std::from_chars(first, last, v);
  return ec == std::errc() && ptr != first ? v : def;
}

// Any nonzero integer is true; text that is not a number falls back to def, so "yes" with def
// false reads false.
bool IniDocument::getSwitch(const std::string& section, const std::string& key, bool def) const {
  return getInt(section, key, def ? 1 : 0) != 0;
}

bool IniDocument::hasSection(const std::string& section) const {
  return impl_->ini.GetSection(section.c_str()) != nullptr;
}

bool IniDocument::hasKey(const std::string& section, const std::string& key) const {
  return impl_->ini.GetValue(section.c_str(), key.c_str(), nullptr) != nullptr;
}

std::vector<std::string> IniDocument::keys(const std::string& section) const {
  CSimpleIniA::TNamesDepend names;
  impl_->ini.GetAllKeys(section.c_str(), names);
  // Sorting by LoadOrder lists the keys in the order they were loaded or added.
  names.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::string> out;
  for (const auto& n : names) out.emplace_back(n.pItem);
  return out;
}

void IniDocument::set(const std::string& section, const std::string& key, const std::string& value) {
  // SimpleIni reports failure with a negative result; creating and updating a key both count as
  // success.
  if (impl_->ini.SetValue(section.c_str(), key.c_str(), value.c_str()) < 0) {
    throw Error(kFileError, "Cannot store " + section + "/" + key + " in the settings");
  }
}

void IniDocument::eraseSection(const std::string& section) { impl_->ini.Delete(section.c_str(), nullptr); }

void IniDocument::eraseKey(const std::string& section, const std::string& key) {
  impl_->ini.Delete(section.c_str(), key.c_str());
}

std::string IniDocument::text() const {
  std::string out;
  impl_->ini.Save(out);
  return out;
}

void IniDocument::parse(const std::string& text) {
  // Reset comes first so that keys from an earlier parse do not survive into this document.
  impl_->ini.Reset();
  if (impl_->ini.LoadData(text) < 0) throw Error(kFileError, "The settings file cannot be parsed");
}

bool IniFile::exists() const {
  std::error_code ec;
  return std::filesystem::is_regular_file(path_, ec);
}

IniDocument IniFile::load() const {
  IniDocument doc;
  // A missing path, or anything that is not a regular file, gives an empty document rather than an
  // error.
  if (!exists()) return doc;
  auto bytes = ReadWholeFile(path_, limits::kSettingsFile);
  doc.parse(std::string(bytes.begin(), bytes.end()));
  return doc;
}

void IniFile::edit(const std::function<void(IniDocument&)>& change) {
  // The lock is held across load, change and write, and is released when it goes out of scope
  // after the write.
  const SettingsLock lock(path_);
  IniDocument doc = load();
  change(doc);
  std::string text = doc.text();
  WriteFileAtomically(path_, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Reads take no lock and parse the whole file on every call.
std::string IniFile::read(const std::string& section, const std::string& key, const std::string& def) const {
  return load().get(section, key, def);
}

long long IniFile::readInt(const std::string& section, const std::string& key, long long def) const {
  return load().getInt(section, key, def);
}

bool IniFile::readSwitch(const std::string& section, const std::string& key, bool def) const {
  return load().getSwitch(section, key, def);
}

bool IniFile::hasSection(const std::string& section) const { return load().hasSection(section); }

void IniFile::write(const std::string& section, const std::string& key, const std::string& value) {
  edit([&](IniDocument& doc) { doc.set(section, key, value); });
}

void IniFile::writeSection(const std::string& section,
                           const std::vector<std::pair<std::string, std::string>>& keys) {
  edit([&](IniDocument& doc) {
    // All keys are set in one edit, so they are stored under one lock and one file write.
    for (const auto& [k, v] : keys) doc.set(section, k, v);
  });
}

void IniFile::eraseSection(const std::string& section) {
  edit([&](IniDocument& doc) { doc.eraseSection(section); });
}

}  // namespace kv
