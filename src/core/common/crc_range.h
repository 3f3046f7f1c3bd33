#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/common/progress.h"

namespace kv {

// The CRC-32 of the byte range [start, end) of a file, as the calculator
// computes it. Bytes past the end of the file count as zeros. Refuses a range
// longer than the file with "Invalid file size !" and an empty or negative
// range with "File size is negative !" (ErrorKind::EmptyRange). Offsets are
// 64-bit so that a range ending at the size of a file over 4 GiB is taken as
// it is. The progress runs over the bytes read; a cancel stops between chunks.
uint32_t CrcOfFileRange(const std::filesystem::path& file, uint64_t start, uint64_t end, Progress& progress);

// The result as the calculator and `kestrova-cli crc` show it: "Crc = 0x" and
// eight upper-case hex digits.
std::string CrcText(uint32_t crc);

inline constexpr const char* kInvalidFileSize = "Invalid file size !";
inline constexpr const char* kSizeNegative = "File size is negative !";

}  // namespace kv
