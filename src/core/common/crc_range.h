#pragma once

#include <cstdint>
#include <filesystem>

namespace kv {

// The CRC-32 of the byte range [start, end) of a file, as the calculator
// computes it. Bytes past the end of the file count as zeros. Refuses a range
// longer than the file with "Invalid file size !" and an empty or negative
// range with "File size is negative !".
uint32_t CrcOfFileRange(const std::filesystem::path& file, uint32_t start, uint32_t end);

inline constexpr const char* kInvalidFileSize = "Invalid file size !";
inline constexpr const char* kSizeNegative = "File size is negative !";

}  // namespace kv
