/*
 * Moves section payloads between gzip and plain files and keeps a record of each in the settings
 * file. Decompression checks the gzip signature after the 256-byte section header and inflates the
 * member beside the section file under a reduced stored name. It then writes the header fields,
 * SectionName, MTIME and OS under that name. Compression reads the record back, seeds the new
 * member's MTIME and OS and the section header from it, and writes the section file named by
 * PackedFileName. The record therefore has to outlive the decompressed file until compression
 * succeeds.
 */
#include "core/common/compression.h"

#include <algorithm>
#include <chrono>

#include "core/common/error.h"
#include "core/common/file_io.h"
#include "core/common/gzip.h"
#include "core/common/hex.h"
#include "core/common/output_file.h"
#include "core/common/output_folder.h"
#include "core/common/section_file.h"
#include "core/common/section_meta.h"
#include "core/firmware/layout.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

// The last component of a stored name, without drive letters or folders.
// The name also keys the decompression record in the settings file, so it
// must read back unchanged there: surrounding blanks (which the settings file
// drops) are removed, and a name with "]" (which would end the section name
// early) is not usable.
std::string PlainFileName(const std::string& stored) {
  std::string name = stored;
  // Keeps what follows the last slash, backslash or colon, so "C:\dir/a.bin" becomes "a.bin".
  size_t cut = name.find_last_of("/\\:");
  if (cut != std::string::npos) name = name.substr(cut + 1);
  const size_t first = name.find_first_not_of(' ');
  // An all-blank name becomes empty; otherwise only the outer spaces go, so "  a.bin " becomes
  // "a.bin".
  name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(' ') - first + 1);
  // These would name the folder itself or its parent.
  if (name == "." || name == "..") return {};
  // Control characters below 0x20 and "]" make the name unusable; the empty result sends
  // GunzipToFolder to its ".payload" fallback.
  if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == ']'; })) {
    return {};
  }
  return name;
}

// Seconds since the Unix epoch of the file's last write, used as the gzip MTIME; 0 when the time
// cannot be read or lies before 1970.
uint32_t FileMTime(const fs::path& file) {
  std::error_code ec;
  auto t = fs::last_write_time(file, ec);
  if (ec) return 0;
  // file_clock need not count from the Unix epoch, so the time is converted to system_clock before
  // counting seconds.
  auto sys = std::chrono::file_clock::to_sys(t);
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
  return secs < 0 ? 0 : uint32_t(secs);
}

}  // namespace

bool IsGzipSection(const fs::path& sectionFile, GzipHead& head) {
  InputFile in(sectionFile);
  head.fill(0);
  in.readAt(TSectionHeader::kSize, head);
  return IsGzipSignature(head);
}

std::string GunzipToFolder(const fs::path& sectionFile, const fs::path& folder, const Progress& progress,
                           uint64_t maxOutput) {
  InputFile in(sectionFile);
  const GzipMemberHeader member = ReadGzipMemberHeader(in, TSectionHeader::kSize);
  const std::string sectionName = in.name();
  // A member without a stored name leaves the name empty, which selects the fallback below.
  std::string name = member.name ? PlainFileName(*member.name) : std::string();
  // A stored name that would replace the section file itself, Hdr.bin, the
  // settings file or another section's file (which the next compile takes)
  // is not used.
  if (name.empty() || name == sectionName || IsSectionsFolderFile(name)) {
    // For a section file "Rom.bin" this gives "Rom.payload".
    name = PathToUtf8(sectionFile.stem()) + ".payload";
  }
  OutputFile out(folder / PathFromUtf8(name));
  // The payload's end, as the section header states it, holds the member's ISIZE.
  const TSectionHeader header = TSectionHeader::parse(in.readRange(0, TSectionHeader::kSize));
  // The last argument is the payload's end, 256 plus the header's Length; with Length 0x1000 that
  // is offset 0x1100.
  GunzipMember(in, TSectionHeader::kSize, out, progress, maxOutput, TSectionHeader::kSize + uint64_t(header.Length));
  // Commit comes only after the whole member inflated, so a refusal thrown above leaves nothing in
  // the folder.
  out.commit();
  return name;
}

void WriteGzipMeta(IniFile& ini, const std::string& sectionFileName, const std::string& decompressedName,
                   const TSectionHeader& h, const GzipHead& g) {
  // The section is erased first so that keys of an earlier record under the same name do not
  // survive. ModTime is gzip header bytes 4 to 7, little-endian, as eight hex digits; OS is byte 9
  // as two.
  ini.edit([&](IniDocument& doc) {
    doc.eraseSection(decompressedName);
    doc.set(decompressedName, gzip_ini::kSectionName, sectionFileName);
    for (const auto& [k, v] : SectionMetaKeys(h)) doc.set(decompressedName, k, v);
    doc.set(decompressedName, gzip_ini::kModTime, HexDigits(LoadU32(g.data() + 4), 8));
    doc.set(decompressedName, gzip_ini::kOs, HexDigits(g[9], 2));
  });
}

bool ReadGzipMeta(const IniFile& ini, const std::string& fileName, TSectionHeader& h, GzipHead& g) {
  IniDocument doc = ini.load();
  if (!doc.hasSection(fileName)) return false;
  ReadSectionMetaFields(doc, fileName, h, "00000000");
  // A record lacking ModTime or OS sets those bytes to zero rather than keeping the caller's
  // values.
  StoreU32(g.data() + 4, HexTextToInt(doc.get(fileName, gzip_ini::kModTime, "00000000")));
  g[9] = uint8_t(HexTextToInt(doc.get(fileName, gzip_ini::kOs, "00")));
  return true;
}

void EraseGzipMeta(IniFile& ini, const std::string& fileName) { ini.eraseSection(fileName); }

std::string PackedFileName(const IniFile& ini, const std::string& fileName) {
  std::string result = "#.mod";
  IniDocument doc = ini.load();
  if (doc.hasSection(fileName)) result = doc.get(fileName, gzip_ini::kSectionName, result);
  // The last four characters of SectionName are replaced, so "Rom.bin" gives "Rom.mod" and the
  // default "#.mod" stays "#.mod"; a name shorter than four characters gives ".mod".
  result = result.size() >= 4 ? result.substr(0, result.size() - 4) : std::string();
  return result + ".mod";
}

std::string DecompressResult::statusText() const { return "File \"" + name + "\" unpacked"; }

DecompressResult DecompressSectionFile(const fs::path& sectionFile, IniFile& ini, Progress& progress) {
  GzipHead head;
  if (!IsGzipSection(sectionFile, head)) {
    throw FirmwareError(PathToUtf8(sectionFile.filename()) + ": the payload at offset 256 is not gzip data");
  }
  // The header is read before decompression, so the record keeps the section's fields; the head
  // from the signature check supplies MTIME and OS.
  TSectionHeader header = TSectionHeader::parse(InputFile(sectionFile).readRange(0, TSectionHeader::kSize));
  DecompressResult result{GunzipToFolder(sectionFile, sectionFile.parent_path(), progress)};
  WriteGzipMeta(ini, PathToUtf8(sectionFile.filename()), result.name, header, head);
  return result;
}

std::vector<std::string> DecompressSections(const fs::path& folder, IniFile& ini, Progress& progress) {
  std::vector<fs::path> candidates;
  std::error_code ec;
  // A folder that cannot be listed, or an error part way, ends the scan with the files found so
  // far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".bin") candidates.push_back(it->path());
  }
  // Sorting fixes the name order whatever order the directory listing returns.
  std::sort(candidates.begin(), candidates.end());
  std::vector<std::string> names;
  for (const fs::path& file : candidates) {
    GzipHead head;
    // A ".bin" without the gzip signature is skipped instead of refused.
    if (!IsGzipSection(file, head)) continue;
    names.push_back(DecompressSectionFile(file, ini, progress).name);
  }
  return names;
}

std::string CompressResult::statusText() const { return "File \"" + sourceName + "\" compressed"; }

CompressResult CompressToSection(const fs::path& file, IniFile& ini, Progress& progress) {
  const std::string fileName = PathToUtf8(file.filename());
  const std::string outName = PackedFileName(ini, fileName);
  const fs::path target = SafeJoin(file.parent_path(), outName, kFileError);

  TSectionHeader header;
  // The defaults come first: MTIME from the file's write time and OS from NativeGzipOs.
  // ReadGzipMeta then overwrites them, and the header fields, only when a record exists.
  GzipHead gz{};
  StoreU32(gz.data() + 4, FileMTime(file));
  gz[9] = NativeGzipOs();
  const bool recorded = ReadGzipMeta(ini, fileName, header, gz);

  InputFile in(file);
  SectionFileWriter out(target);
  GzipFile(in, fileName, LoadU32(gz.data() + 4), gz[9], kPayloadGzipLevel, progress,
           [&](std::span<const uint8_t> chunk) { out.write(chunk); });
  out.commit(header);
  if (recorded) EraseGzipMeta(ini, fileName);
  return {target, fileName};
}

}  // namespace kv
