/*
 * Decides which file a piece of work reads and which it saves, and keeps outputs from overwriting
 * the user's changes. FindWorkingFile and WorkingFileOf pair a source with its NAME.mod target,
 * and RequireSaveKeepsEdits refuses a save that would replace a .mod the work did not start from.
 * WrittenRecord loads a folder's digest list once at construction, changes it in memory through
 * set and erase, and writes it to disk only through save. EditedOutputs compares each planned
 * output with the disk and with that record, and RequireNoEditedOutputs turns the result into a
 * refusal.
 */
#include "core/common/working_state.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include <fmt/format.h>

#include "core/common/ascii.h"
#include "core/common/crc32.h"
#include "core/common/error.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "core/common/limits.h"
#include "core/common/output_file.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

// The entry of `folder` named `name` without regard to the letter case of
// A-Z, an exact match first; `folder / name` when there is none.
fs::path FindNoCase(const fs::path& folder, const std::string& name) {
  // An exact match is checked first, so the common case needs no folder listing.
  const fs::path exact = folder / PathFromUtf8(name);
  std::error_code ec;
  if (fs::exists(exact, ec)) return exact;
  // A folder that cannot be listed ends the search quietly, and the exact path is returned whether
  // it exists or not.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (EqualNoCase(PathToUtf8(it->path().filename()), name)) return it->path();
  }
  return exact;
}

std::string ModNameOf(const std::string& fileName) {
  // Only the last extension is replaced: "Pri.bin" gives "Pri.mod", "a.b.bin" gives "a.b.mod", and
  // "README" gives "README.mod".
  const size_t dot = fileName.rfind('.');
  return (dot == std::string::npos ? fileName : fileName.substr(0, dot)) + ".mod";
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Digests in the record file: one line per file, "0x1234ABCD 1078 Arial/0041.bmp".
constexpr size_t kDigestWords = 2;

// The most names a refusal lists; the count says how many there are in all.
constexpr size_t kNamesShown = 20;

}  // namespace

FileDigest FileDigest::of(std::span<const uint8_t> bytes) { return {Crc32Buf(bytes), bytes.size()}; }

std::optional<FileDigest> FileDigest::ofFile(const fs::path& path) {
  try {
    InputFile in(path);
    Crc32 crc;
    // The CRC is fed piece by piece over the whole range from 0 to the file's size; any Error on
    // the way gives an empty result.
    in.forEachChunk(0, in.size(), [&](std::span<const uint8_t> piece) { crc.update(piece); });
    return FileDigest{crc.value(), in.size()};
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string FileDigest::text() const { return Hex8(crc) + " " + std::to_string(size); }

std::optional<FileDigest> FileDigest::parse(const std::string& text) {
  const size_t blank = text.find(' ');
  if (blank == std::string::npos) return {};
  const std::string crcText = text.substr(0, blank), sizeText = text.substr(blank + 1);
  // The CRC text must be "0x" or "0X" followed by one to eight hex digits, so it fits in 32 bits.
  if (crcText.size() < 3 || crcText.size() > 10 || crcText[0] != '0' || (crcText[1] != 'x' && crcText[1] != 'X'))
    return {};
  if (!std::all_of(crcText.begin() + 2, crcText.end(), [](char c) { return HexDigitValue(c) >= 0; })) return {};
  uint64_t size = 0;
  const auto [end, ec] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
  // The size must be all decimal digits: from_chars stops at a sign, blank or trailing text, and
  // the end check rejects that.
  if (sizeText.empty() || ec != std::errc() || end != sizeText.data() + sizeText.size()) return {};
  return FileDigest{HexCellToInt(crcText), size};
}

bool WorkingFile::saveDropsEdits() const { return !continuesMod() && Exists(target); }

WorkingFile FindWorkingFile(const fs::path& folder, const std::string& binName, bool fromOriginal) {
  const fs::path bin = FindNoCase(folder, binName);
  const fs::path mod = FindNoCase(folder, ModNameOf(binName));
  // The .mod wins only when it exists and fromOriginal is not set; the target is the .mod path in
  // every case.
  return {fromOriginal || !Exists(mod) ? bin : mod, mod};
}

WorkingFile WorkingFileOf(const fs::path& given) {
  const std::string name = PathToUtf8(given.filename());
  const size_t dot = name.rfind('.');
  // A given .mod, in any letter case, is its own target, so the work continues from it.
  if (dot != std::string::npos && EqualNoCase(name.substr(dot), ".mod")) return {given, given};
  return {given, FindNoCase(given.parent_path(), ModNameOf(name))};
}

void RequireSaveKeepsEdits(const WorkingFile& file, bool force) {
  // There is nothing to refuse when forced, when continuing from the .mod, or when no .mod exists
  // yet.
  if (force || !file.saveDropsEdits()) return;
  const std::string mod = PathToUtf8(file.target.filename()), source = PathToUtf8(file.source.filename());
  throw Error(ErrorKind::HoldsEdits,
              fmt::format("{} holds earlier changes: work on {}, or give --force to start again from {}", mod, mod,
                          source),
              PathToUtf8(file.target));
}

WrittenRecord::WrittenRecord(fs::path folder) : folder_(std::move(folder)) {
  std::vector<uint8_t> bytes;
  try {
    bytes = ReadWholeFile(folder_ / kFileName, limits::kWrittenRecordFile);
  } catch (const Error&) {
    return;  // no record: nothing here was written by this program, as far as it knows
  }
  std::istringstream lines(std::string(bytes.begin(), bytes.end()));
  for (std::string line; std::getline(lines, line);) {
    // "0x1234ABCD 1078 name with blanks"
    size_t blank = 0;
    // After the loop, blank is the second blank, or npos when the line has fewer than two; the
    // name after it may hold blanks.
    for (size_t words = 0; words < kDigestWords && blank != std::string::npos; ++words)
      blank = line.find(' ', blank + (words ? 1 : 0));
    if (blank == std::string::npos) continue;
    // Lines with a bad digest are skipped; a name seen twice keeps its last digest.
    if (const auto digest = FileDigest::parse(line.substr(0, blank))) files_[line.substr(blank + 1)] = *digest;
  }
}

std::optional<FileDigest> WrittenRecord::find(const std::string& relative) const {
  const auto it = files_.find(relative);
  return it == files_.end() ? std::nullopt : std::optional(it->second);
}

void WrittenRecord::set(const std::string& relative, const FileDigest& digest) { files_[relative] = digest; }

void WrittenRecord::erase(const std::string& relative) { files_.erase(relative); }

void WrittenRecord::save() const {
  std::string text;
  // The map keeps names sorted, so the record is written in name order.
  for (const auto& [name, digest] : files_) text += digest.text() + " " + name + "\n";
  WriteFileAtomically(folder_ / kFileName, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::vector<std::string> EditedOutputs(const WrittenRecord& record, std::span<const PlannedOutput> planned) {
  std::vector<std::string> edited;
  for (const PlannedOutput& out : planned) {
    const fs::path path = record.folder() / PathFromUtf8(out.relative);
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    // A missing path, or one whose status cannot be read, has nothing to lose and is passed over.
    if (ec || status.type() == fs::file_type::not_found) continue;
    if (status.type() != fs::file_type::regular) {
      edited.push_back(out.relative);  // the writer refuses it anyway; name it here first
      continue;
    }
    const uint64_t size = fs::file_size(path, ec);
    const auto written = record.find(out.relative);
    // A size that matches neither the new bytes nor the recorded ones decides without reading the
    // file; when the size cannot be read, the check falls through to the digest.
    if (!ec && size != out.next.size && (!written || size != written->size)) {
      edited.push_back(out.relative);
      continue;
    }
    const auto current = FileDigest::ofFile(path);
    // Unchanged means identical to the new bytes or to the recorded ones; a file that cannot be
    // read counts as edited.
    if (current && (*current == out.next || (written && *current == *written))) continue;
    edited.push_back(out.relative);
  }
  return edited;
}

void RequireNoEditedOutputs(const std::vector<std::string>& edited, const fs::path& folder, bool force) {
  if (force || edited.empty()) return;
  std::string names;
  // With 25 edited files, the first 20 are listed, followed by ", ... (5 more)".
  for (size_t i = 0; i < edited.size() && i < kNamesShown; ++i) names += (i ? ", " : "") + edited[i];
  if (edited.size() > kNamesShown) names += fmt::format(", ... ({} more)", edited.size() - kNamesShown);
  throw Error(ErrorKind::HoldsEdits, kEditedFilesText,
              fmt::format("{} {} in \"{}\" changed after this program wrote {} (or {} not written by it): {}; "
                          "give --force to replace {}",
                          edited.size(), edited.size() == 1 ? "file" : "files", PathToUtf8(folder),
                          edited.size() == 1 ? "it" : "them", edited.size() == 1 ? "was" : "were", names,
                          edited.size() == 1 ? "it" : "them"));
}

void WrittenPaths::addFile(fs::path path) { files.push_back(std::move(path)); }

void WrittenPaths::addTree(fs::path folder, size_t count) { trees.push_back({std::move(folder), count}); }

void WrittenPaths::append(const WrittenPaths& other) {
  files.insert(files.end(), other.files.begin(), other.files.end());
  trees.insert(trees.end(), other.trees.begin(), other.trees.end());
}

std::vector<std::string> WrittenPaths::lines() const {
  std::vector<std::string> out;
  for (const fs::path& f : files) out.push_back(PathToUtf8(f));
  for (const Tree& t : trees)
    out.push_back(fmt::format("{} ({} {})", PathToUtf8(t.folder), t.count, t.count == 1 ? "file" : "files"));
  return out;
}

}  // namespace kv
