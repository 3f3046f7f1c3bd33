#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "core/common/gzip.h"
#include "core/common/ini_file.h"
#include "core/common/progress.h"
#include "core/common/section_header.h"

namespace kv {

// Gzip payloads of section files: a 256-byte section header followed by one
// gzip member. Decompression writes the member's content beside the section
// file and records the header fields in the settings file under the
// decompressed file's name; compression reads that record back.

using GzipHead = std::array<uint8_t, 10>;

// Keys of the decompression record beside the six section metadata keys.
namespace gzip_ini {
inline constexpr const char* kSectionName = "SectionName";
inline constexpr const char* kModTime = "ModTime";
inline constexpr const char* kOs = "OS";
}  // namespace gzip_ini

// Reads the ten bytes at offset 256 of a section file into `head` and tells
// whether they begin 1F 8B 08.
bool IsGzipSection(const std::filesystem::path& sectionFile, GzipHead& head);

// Decompresses the payload of a gzip section file into `folder` under the
// member's stored file name, reduced to a plain file name (folder parts,
// drive letters and "." or ".." are never followed). A member without a
// usable name, or one naming the section file itself or, letter case aside,
// a file of the sections folder (Hdr.bin, FW.mod, kv.ini, NAME.bin or
// NAME.mod of any section name: IsSectionsFolderFile) is written as the
// section file's stem + ".payload". Returns the name written. A damaged
// member, or one that inflates past `maxOutput`, is refused (GunzipMember)
// and leaves no file.
std::string GunzipToFolder(const std::filesystem::path& sectionFile, const std::filesystem::path& folder,
                           const Progress& progress, uint64_t maxOutput = limits::kGunzipOutput.value);

// Writes the decompression record: SectionName, the six header fields,
// ModTime and OS, under the decompressed file's name.
void WriteGzipMeta(IniFile& ini, const std::string& sectionFileName, const std::string& decompressedName,
                   const TSectionHeader& header, const GzipHead& gzipHead);

// If the record of `fileName` (without folder) exists, sets the six header
// fields and the MTIME and OS bytes of `gzipHead` from it. Returns whether it
// existed. Erasing the record is left to EraseGzipMeta, once the output is safe.
bool ReadGzipMeta(const IniFile& ini, const std::string& fileName, TSectionHeader& header, GzipHead& gzipHead);
void EraseGzipMeta(IniFile& ini, const std::string& fileName);

// The name of the section file that compressing `fileName` produces: the
// record's SectionName with its last four characters replaced by ".mod", or
// "#.mod" when there is no record.
std::string PackedFileName(const IniFile& ini, const std::string& fileName);

// What "Decompress" did: the decompressed file's name and the status text.
struct DecompressResult {
  std::string name;
  std::string statusText() const;  // File "NAME" unpacked
};

// "Decompress": refuses a file whose payload is not gzip with
// "File firmware ERROR !"; otherwise decompresses it into its own folder and
// writes the record.
DecompressResult DecompressSectionFile(const std::filesystem::path& sectionFile, IniFile& ini, Progress& progress);

// Decompresses every gzip section file ("*.bin") of a folder, in name order;
// returns the names written. A damaged payload ends the walk with its error;
// files written before stay.
std::vector<std::string> DecompressSections(const std::filesystem::path& folder, IniFile& ini, Progress& progress);

// What "Compress" did: the section file written and the status text.
struct CompressResult {
  std::filesystem::path output;
  std::string sourceName;          // the compressed file's name, without folder
  std::string statusText() const;  // File "NAME" compressed
};

// "Compress": deflates `file` (kPayloadGzipLevel) into one gzip member named after
// the file, restores the recorded MTIME and OS, builds the section header
// from the record (Crc32 and Length of the gzip data) and writes the section
// file named by PackedFileName beside `file`. The record is erased only
// after the output is in place.
CompressResult CompressToSection(const std::filesystem::path& file, IniFile& ini, Progress& progress);

}  // namespace kv
