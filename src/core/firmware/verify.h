#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/common/progress.h"
#include "core/firmware/image.h"

namespace kv {

// What kind of fault a verification found.
namespace verify_kind {
inline constexpr const char* kCrc = "crc";          // a section's payload does not match its stored CRC-32
inline constexpr const char* kHeader = "header";    // the header table and the sections disagree
inline constexpr const char* kGzip = "gzip";        // a gzip payload does not inflate to its own CRC and size
inline constexpr const char* kRom = "rom";          // a ROM section's directory does not fit the section
inline constexpr const char* kMissing = "missing";  // a section of the original is not in the image
inline constexpr const char* kAdded = "added";      // a section the original does not have
inline constexpr const char* kGrown = "grown";      // a section larger than the original's in the same slot
inline constexpr const char* kLayout = "layout";    // another layout or table than the original's
}  // namespace verify_kind

// One fault: the section it concerns (empty for the image as a whole), its
// kind (verify_kind) and what exactly is wrong.
struct VerifyProblem {
  std::string section;
  std::string kind;
  std::string detail;

  bool operator==(const VerifyProblem&) const = default;
};

// What VerifyImage found.
struct VerifyReport {
  int sections = 0;  // sections the image's table lists
  std::vector<VerifyProblem> problems;

  bool ok() const { return problems.empty(); }
  // "Image verified: N sections", or "N problems found".
  std::string statusText() const;
  // One problem as a line of text: "Pri: crc: stored 0x..., computed 0x...".
  static std::string line(const VerifyProblem& problem);
};

// A look into what a section holds, by a layer that knows the formats the
// sections carry (the ROM file system, for instance): called for each section
// whose header and payload lie inside the image, after its CRC-32 and gzip
// checks, with the bytes of header and payload (`length` from the section's
// start). It adds what it finds to `problems`; a cancel passes through.
using SectionContentCheck = std::function<void(InputFile& image, const SectionSlot& section, uint64_t length,
                                                std::vector<VerifyProblem>& problems)>;

// Checks an image before it is flashed, as far as the image itself tells:
//   - the header table against the sections: every section inside the file,
//     none overlapping the header or another, each holding its 256-byte
//     header and the Length payload bytes that header states, no section in
//     a slot without a name;
//   - every section's payload against its stored CRC-32;
//   - every gzip payload: it inflates whole, within the payload bound, to
//     its own CRC and size;
//   - what `contents` finds inside each section;
//   - with `original`: the same layout and table, no section missing or
//     added, and no section whose end - start exceeds the original's for the
//     same slot (the detail says by how much).
// Refuses (as Fw Info does) a file that is not a recognised image of at
// least 2049 bytes, for the image and the original alike; anything else
// wrong is a problem of the report. The progress counts sections; a cancel
// stops between chunks.
VerifyReport VerifyImage(const std::filesystem::path& image, const std::optional<std::filesystem::path>& original,
                         Progress& progress, const SectionContentCheck& contents = {});

}  // namespace kv
