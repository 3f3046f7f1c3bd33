#pragma once

// Verification as the user runs it: the image's own checks (the header table,
// CRC-32s, gzip payloads, the comparison with the original) and a look into
// the formats its sections carry.

#include <filesystem>
#include <optional>

#include "core/common/progress.h"
#include "core/firmware/verify.h"

namespace kv {

// VerifyImage with every ROM section (Rom, Rom1, Rom2) looked into: its
// directory and every entry's data must lie inside the section; what does
// not is a problem of kind "rom". Refuses what VerifyImage refuses.
VerifyReport VerifyFirmwareImage(const std::filesystem::path& image,
                                 const std::optional<std::filesystem::path>& original, Progress& progress);

}  // namespace kv
