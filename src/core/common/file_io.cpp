#include "core/common/file_io.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <random>

#include "core/common/error.h"
#include "core/common/hex.h"

namespace kv {

namespace {

int Seek(std::FILE* f, uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(f, int64_t(offset), SEEK_SET);
#else
  return fseeko(f, off_t(offset), SEEK_SET);
#endif
}

std::FILE* Open(const fs::path& path, const char* mode) {
#ifdef _WIN32
  std::wstring wmode(mode, mode + std::strlen(mode));
  return _wfopen(path.c_str(), wmode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

std::string RandomSuffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s(6, 'x');
  for (char& c : s) c = kChars[rng() % (sizeof kChars - 1)];
  return s;
}

}  // namespace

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

InputFile::InputFile(const fs::path& path) : path_(path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) throw FileError("Cannot open", PathToUtf8(path), EISDIR);
  file_ = Open(path, "rb");
  if (!file_) throw FileError("Cannot open", PathToUtf8(path), errno);
  size_ = fs::file_size(path, ec);
  if (ec) {
    std::fclose(file_);
    throw FileError("Cannot read the size of", PathToUtf8(path), ec.value());
  }
}

InputFile::~InputFile() {
  if (file_) std::fclose(file_);
}

size_t InputFile::readAt(uint64_t offset, std::span<uint8_t> out) {
  if (offset >= size_ || out.empty()) return 0;
  if (Seek(file_, offset) != 0) throw FileError("Cannot seek in", PathToUtf8(path_), errno);
  size_t got = std::fread(out.data(), 1, out.size(), file_);
  if (got < out.size() && std::ferror(file_)) throw FileError("Cannot read", PathToUtf8(path_), errno);
  return got;
}

std::vector<uint8_t> InputFile::readRange(uint64_t offset, size_t length) {
  std::vector<uint8_t> buf(length);
  size_t got = readAt(offset, buf);
  if (got != length) throw PastEndError(path_, offset, length, size_);
  return buf;
}

OutputFile::OutputFile(fs::path target) : target_(std::move(target)) {
  for (int attempt = 0; attempt < 16 && !file_; ++attempt) {
    temp_ = target_;
    temp_ += ".tmp-" + RandomSuffix();
    file_ = Open(temp_, "w+bx");
    if (!file_ && errno != EEXIST) break;
  }
  if (!file_) throw FileError("Cannot create", PathToUtf8(target_), errno);
}

OutputFile::~OutputFile() {
  if (file_) std::fclose(file_);
  if (!committed_) {
    std::error_code ec;
    fs::remove(temp_, ec);
  }
}

void OutputFile::write(const void* data, size_t length) {
  if (length == 0) return;
  if (Seek(file_, position_) != 0 || std::fwrite(data, 1, length, file_) != length) {
    throw FileError("Cannot write", PathToUtf8(target_), errno);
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
  if (Seek(file_, offset) != 0 || std::fwrite(data.data(), 1, data.size(), file_) != data.size()) {
    throw FileError("Cannot write", PathToUtf8(target_), errno);
  }
}

void OutputFile::readBackAt(uint64_t offset, std::span<uint8_t> out) {
  if (std::fflush(file_) != 0 || Seek(file_, offset) != 0 ||
      std::fread(out.data(), 1, out.size(), file_) != out.size()) {
    throw FileError("Cannot read back", PathToUtf8(target_), errno);
  }
}

void OutputFile::copyFrom(InputFile& in, uint64_t offset, uint64_t length, const Progress* progress) {
  uint64_t copied = 0;
  in.forEachChunk(offset, length, [&](std::span<const uint8_t> chunk) {
    if (progress) progress->throwIfCancelled();
    write(chunk);
    copied += chunk.size();
  });
  if (copied != length) throw PastEndError(in.path(), offset, length, in.size());
}

void OutputFile::commit() {
  if (std::fflush(file_) != 0) throw FileError("Cannot write", PathToUtf8(target_), errno);
  int closeResult = std::fclose(file_);
  file_ = nullptr;
  if (closeResult != 0) throw FileError("Cannot write", PathToUtf8(target_), errno);
  std::error_code ec;
  fs::rename(temp_, target_, ec);
  if (ec) throw FileError("Cannot replace", PathToUtf8(target_), ec.value());
  committed_ = true;
}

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

}  // namespace kv
