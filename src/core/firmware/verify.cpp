/*
 * Checks a firmware image before flashing and collects every fault into one VerifyReport. List
 * opens the file, reads its header and divides the table's slots into those inside the file and
 * those that point outside it; a Damaged header becomes a report problem instead of an exception.
 * Checker then reports the outside slots, checks where the sections are placed and walks each
 * section inside the file (header length, CRC-32, gzip member, the caller's content check),
 * advancing the progress once per section. When an original is given, Compare matches the two
 * tables slot by slot, but only when both use the same table form and size.
 */
#include "core/firmware/verify.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "core/common/crc_range.h"
#include "core/common/error.h"
#include "core/common/gzip.h"
#include "core/common/hex.h"
#include "core/common/section_header.h"
#include "core/firmware/image.h"
#include "core/firmware/section_info.h"
#include "core/firmware/table_shape.h"

namespace kv {

namespace fs = std::filesystem;

std::string VerifyReport::statusText() const {
  if (ok()) return fmt::format("Image verified: {} sections", sections);
  return fmt::format("{} problems found", problems.size());
}

std::string VerifyReport::line(const VerifyProblem& p) {
  // An empty section name stands for the image as a whole.
  return (p.section.empty() ? std::string("(image)") : p.section) + ": " + p.kind + ": " + p.detail;
}

namespace {

// An image opened for checking, with what its table lists.
struct Listed {
  OpenedImage image;
  std::vector<SectionSlot> slots;       // inside the file, in slot order
  std::vector<SlotProblem> outside;     // listed, but not inside the file
  std::optional<TableShape> shape;
};

// The layout as a phrase: "an address table of 16 dwords".
std::string Describe(const Listed& l) {
  // A size table always has 61 dwords, so only an address table reports its count.
  if (l.image.type == TFirmwareType::SizeTable) return "a size table (type 12)";
  return fmt::format("an address table of {} dwords (type 7)", l.shape ? l.shape->tableDwords() : 0);
}

// Opens an image as Fw Info does; a header that contradicts itself is a
// problem of the report (the image cannot be walked), not a refusal.
Listed List(const fs::path& path, std::vector<VerifyProblem>* problems) {
  Listed l;
  // This call is outside the try, so a file that is not an image at all still throws to the
  // caller, unlike a damaged header.
  l.image = OpenImageFile(path);
  try {
    l.image.header = ReadHeaderFW(*l.image.file, l.image.type);
    l.shape = TableShape::OfImageHeader(l.image.header, l.image.type);
    // The file size decides whether a listed slot goes to l.slots (inside the file) or to
    // l.outside.
    l.slots = ListSectionSlots(l.image.header, l.image.type, l.image.file->size(), &l.outside);
  } catch (const Error& e) {
    // Only Damaged errors become problems, and only when a vector is given. When one is caught,
    // the fields assigned after the throwing call keep their defaults (no shape, no slots), so
    // Checker and Compare have nothing to walk.
    if (e.kind() != ErrorKind::Damaged || !problems) throw;
    problems->push_back({"", verify_kind::kHeader, e.detail()});
  }
  return l;
}

class Checker {
 public:
  Checker(Listed& listed, Progress& progress, const SectionContentCheck& contents,
          std::vector<VerifyProblem>& problems)
      : l_(listed), in_(*listed.image.file), progress_(progress), contents_(contents), problems_(problems) {}

  void run() {
    // Outside slots are reported but never read, because their bytes are not in the file.
    for (const SlotProblem& p : l_.outside) add(p.slot, verify_kind::kHeader, p.detail);
    checkPlacement();
    // The maximum counts only inside sections, because outside ones are never walked.
    progress_.setMaximum(int64_t(l_.slots.size()));
    int64_t done = 0;
    for (const SectionSlot& s : l_.slots) {
      // Cancellation is checked between sections; the CRC and gzip checks get the same progress
      // and can stop partway through a section.
      progress_.throwIfCancelled();
      checkSection(s);
      progress_.setValue(++done);
    }
  }

 private:
  void add(const SectionSlot& s, const char* kind, std::string detail) {
    problems_.push_back({SectionDisplayName(s), kind, std::move(detail)});
  }

  // No section in a slot without a name, none over the header, none over another.
  void checkPlacement() {
    // Any section whose start is below this offset overlaps the image header.
    const uint64_t headerEnd = HeaderLength(l_.image.header, l_.image.type);
    std::vector<const SectionSlot*> byStart;
    for (const SectionSlot& s : l_.slots) {
      if (s.name.empty()) {
        add(s, verify_kind::kHeader,
            fmt::format("slot {} holds a section {} but has no section name", s.slot, HexRange(s.start, s.end)));
      }
      if (s.start < headerEnd) {
        add(s, verify_kind::kHeader,
            fmt::format("the section {} begins inside the image header (which ends at {})", HexRange(s.start, s.end),
                        HexOffset(headerEnd)));
      }
      byStart.push_back(&s);
    }
    // The stable sort keeps slot order among equal starts. Each section is then compared only with
    // the one just before it in start order: a section at 0x180 after one covering 0x100..0x200 is
    // reported as overlapping it.
    std::stable_sort(byStart.begin(), byStart.end(), [](auto* a, auto* b) { return a->start < b->start; });
    for (size_t i = 1; i < byStart.size(); ++i) {
      const SectionSlot& before = *byStart[i - 1];
      const SectionSlot& s = *byStart[i];
      if (s.start < before.end) {
        add(s, verify_kind::kHeader,
            fmt::format("the section {} overlaps {} {}", HexRange(s.start, s.end), SectionDisplayName(before),
                        HexRange(before.start, before.end)));
      }
    }
  }

  void checkSection(const SectionSlot& s) {
    // A section shorter than its 256-byte header is never read, and none of its later checks run.
    const uint64_t extent = s.end - s.start;
    if (extent < TSectionHeader::kSize) {
      add(s, verify_kind::kHeader,
          fmt::format("the section {} is {} bytes long, too short for its 256-byte header", HexRange(s.start, s.end),
                      extent));
      return;
    }
    const SectionHead head = ReadSectionHead(in_, s.start);
    const TSectionHeader& h = head.header;
    const uint64_t payload = s.start + TSectionHeader::kSize;
    // The stated payload must fit after the header. For example, a section of 0x1000 bytes leaves
    // room for 0xF00; a Length of 0xF01 stops here, before the CRC and gzip checks read past the
    // section. The subtraction cannot wrap because extent is at least kSize.
    if (uint64_t(h.Length) > extent - TSectionHeader::kSize) {
      add(s, verify_kind::kHeader,
          fmt::format("its header states a payload of {} bytes, but the table gives the section {}, room for {}",
                      HexOffset(h.Length), HexRange(s.start, s.end), HexOffset(extent - TSectionHeader::kSize)));
      return;
    }

    // The CRC covers exactly Length bytes after the header. A mismatch is reported, and the later
    // checks still run.
    const uint32_t crc = CrcOfRange(in_, payload, h.Length, progress_);
    if (crc != h.Crc32) {
      add(s, verify_kind::kCrc, fmt::format("stored 0x{:08X}, computed 0x{:08X}", h.Crc32, crc));
    }
    if (head.gzip) {
      try {
        // Inflation is bounded by the payload's end and by the output limit. Any failure except a
        // cancel becomes a gzip problem.
        CheckGzipMember(in_, payload, progress_, limits::kGunzipOutput.value, payload + h.Length);
      } catch (const Error& e) {
        if (e.kind() == ErrorKind::Cancelled) throw;
        add(s, verify_kind::kGzip, e.detail());
      }
    }
    // This runs only when the caller supplied a check. Its length counts from the section start,
    // header included.
    if (contents_) contents_(in_, s, TSectionHeader::kSize + uint64_t(h.Length), problems_);
  }

  Listed& l_;
  InputFile& in_;
  Progress& progress_;
  const SectionContentCheck& contents_;
  std::vector<VerifyProblem>& problems_;
};

// The image against the original it was made from.
void Compare(const Listed& image, const Listed& original, std::vector<VerifyProblem>& problems) {
  // Without a shape the header could not be read, and that is already reported.
  if (!image.shape || !original.shape) return;
  // Slot numbers of tables that differ in form or size name different sections, so slots are not
  // compared at all.
  if (image.shape->form() != original.shape->form() || image.shape->tableDwords() != original.shape->tableDwords()) {
    problems.push_back({"", verify_kind::kLayout,
                        "the image has " + Describe(image) + ", the original " + Describe(original)});
    return;  // slots of different tables are not the same sections
  }
  std::map<size_t, const SectionSlot*> before, after;
  // Slots that lie outside the file count as listed too, so a section that moved outside is not
  // reported as missing here.
  auto collect = [](const Listed& l, std::map<size_t, const SectionSlot*>& into) {
    for (const SectionSlot& s : l.slots) into[s.slot] = &s;
    for (const SlotProblem& p : l.outside) into[p.slot.slot] = &p.slot;
  };
  collect(original, before);
  collect(image, after);
  // The image's names are used, since both shapes are equal by now.
  auto name = [&](size_t slot) { return SectionDisplayName({std::string(image.shape->name(slot)), slot}); };
  for (size_t slot = 0; slot < image.shape->slotCount(); ++slot) {
    const auto was = before.find(slot);
    const auto is = after.find(slot);
    if (was != before.end() && is == after.end()) {
      problems.push_back({name(slot), verify_kind::kMissing,
                          "the original has it at " + HexRange(was->second->start, was->second->end)});
    } else if (was == before.end() && is != after.end()) {
      problems.push_back({name(slot), verify_kind::kAdded,
                          "the original has no section in slot " + std::to_string(slot)});
    } else if (was != before.end()) {
      const uint64_t old = was->second->end - was->second->start;
      const uint64_t now = is->second->end - is->second->start;
      // Only growth is reported; a shrunk section passes. For example, a slot of 0x2000 bytes in
      // the original and 0x2400 in the image reports that it grew by 1024 bytes. Subtracting only
      // when now > old keeps the unsigned difference from wrapping.
      if (now > old) {
        problems.push_back({name(slot), verify_kind::kGrown,
                            fmt::format("grew by {} bytes: end - start is {}, the original's {}", now - old,
                                        HexOffset(now), HexOffset(old))});
      }
    }
  }
}

}  // namespace

VerifyReport VerifyImage(const fs::path& image, const std::optional<fs::path>& original, Progress& progress,
                         const SectionContentCheck& contents) {
  VerifyReport report;
  Listed listed = List(image, &report.problems);
  // This counts inside and outside sections alike, unlike the progress maximum.
  report.sections = int(listed.slots.size() + listed.outside.size());
  progress.throwIfCancelled();
  Checker(listed, progress, contents, report.problems).run();
  if (original) {
    // Open errors on the original that are not Damaged still throw. A damaged original header
    // yields one layout problem carrying the first detail, and the comparison is skipped.
    std::vector<VerifyProblem> ignored;  // the original's own faults are not the image's
    const Listed before = List(*original, &ignored);
    if (!ignored.empty()) {
      report.problems.push_back({"", verify_kind::kLayout, "the original's header cannot be read: " + ignored.front().detail});
    } else {
      Compare(listed, before, report.problems);
    }
  }
  return report;
}

}  // namespace kv
