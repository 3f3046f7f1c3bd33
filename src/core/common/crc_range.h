#pragma once

#include <cstdint>
#include <filesystem>

namespace kv {

// The CRC-32 of the byte range [start, end) of a file, as the calculator
// computes it. Bytes past the end of the file count as zeros. Refuses a range
// longer than the file with "Invalid file size !" and an empty or negative
// range with "File size is negative !". Offsets are 64-bit so that a range
// ending at the size of a file over 4 GiB is taken as it is.
uint32_t CrcOfFileRange(const std::filesystem::path& file, uint64_t start, uint64_t end);

inline constexpr const char* kInvalidFileSize = "Invalid file size !";
inline constexpr const char* kSizeNegative = "File size is negative !";

}  // namespace kv
