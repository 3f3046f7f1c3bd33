/*
 * Verifies a firmware image through VerifyImage and adds a ROM check. When a section's name plus
 * .bin is the section file of a ROM variant, its ROM directory is read from the image. A read
 * failure becomes a problem of kind kRom carrying the error detail, while a cancellation is
 * rethrown to stop verification.
 */
#include "compare/verify_contents.h"

#include <string>

#include "core/common/error.h"
#include "core/firmware/section_info.h"
#include "resources/rom/rom_directory.h"
#include "resources/rom/rom_format.h"

namespace kv {

namespace {

// The ROM variant a section name holds, or -1.
int RomVariantOf(const std::string& name) {
  for (int v = 0; v < kRomVariantCount; ++v) {
    if (name + ".bin" == kRomVariants[size_t(v)].sectionFile) return v;
  }
  return -1;
}

void CheckRomSection(InputFile& image, const SectionSlot& s, uint64_t length, std::vector<VerifyProblem>& problems) {
  const int variant = RomVariantOf(s.name);
  if (variant < 0) return;
  try {
    ReadRomDirectoryAt(image, s.start, length, variant, s.name + ".bin");
  } catch (const Error& e) {
    if (e.kind() == ErrorKind::Cancelled) throw;
    problems.push_back({SectionDisplayName(s), verify_kind::kRom, e.detail()});
  }
}

}  // namespace

VerifyReport VerifyFirmwareImage(const std::filesystem::path& image,
                                 const std::optional<std::filesystem::path>& original, Progress& progress) {
  return VerifyImage(image, original, progress, CheckRomSection);
}

}  // namespace kv
