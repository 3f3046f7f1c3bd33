#pragma once

// The modified copy (.mod) that the tuning editors write beside the file
// they loaded: the loaded bytes with the user's edits, and for the main code
// sections the section header's Crc32 brought up to date.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace kv {

// The loaded file's path with its extension replaced by ".mod"
// ("Sections/Pri.bin" gives "Sections/Pri.mod").
std::filesystem::path ModPathFor(const std::filesystem::path& loaded);

// Whether a file name is exactly, case included, "Pri.bin" or "Sec1.bin":
// the main code sections, which open with a section header.
bool IsMainCodeSectionName(const std::string& fileName);

// The CRC-32 of bytes 256 to the end: the Crc32 field a section header
// must carry for these bytes (0 for a file of 256 bytes or fewer).
uint32_t SectionPayloadCrc(std::span<const uint8_t> bytes);

// Writes `bytes` to `target` through a temporary file and a rename. With
// `fixCrc` the first four bytes are written as SectionPayloadCrc(bytes),
// little-endian; nothing else differs from `bytes`. A file shorter than a
// section header is written unchanged.
void WriteModCopy(const std::filesystem::path& target, std::span<const uint8_t> bytes, bool fixCrc);

}  // namespace kv
