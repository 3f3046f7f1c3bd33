#pragma once

// The image the verification tests break, and a fixture that writes an image
// (and its original) into the test folder and verifies it.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "core/common/crc32.h"
#include "core/firmware/verify.h"
#include "resources/rom/rom_fixtures.h"
#include "support/image_builder.h"

namespace kvtest {

// Bst plain, Pri plain, Rom a ROM file system, Dsp a gzip payload: a short
// table whose slots 0, 3, 5 and 6 hold sections.
inline std::map<size_t, Bytes> VerifySections(size_t priGrowth = 0) {
  return {{0, Section(Pattern(3000))},
          {3, Section(Pattern(9000 + priGrowth, 7))},
          {5, RomImage({{"res/a.bin", Text("alpha")}, {"b.bin", Pattern(5000)}})},
          {6, Section(GzipMember(Pattern(70000), "dsp_fw.bin"))}};
}

inline Bytes VerifyImageBytes() { return Type7Image(16, VerifySections()); }

// Start and end of a short-table slot.
inline size_t StartOf(const Bytes& img, size_t slot) { return U32At(img, 8 * slot); }
inline size_t EndOf(const Bytes& img, size_t slot) { return U32At(img, 8 * slot + 4); }

// Stores a new CRC-32 for a section's payload, as a tool that edits a payload would.
inline void FixCrc(Bytes& img, size_t slot) {
  const size_t start = StartOf(img, slot);
  const uint32_t length = U32At(img, start + 12);
  PutU32(img, start, kv::Crc32Buf(img.data() + start + 256, length));
}

// One sound image broken one way, and the one fault that must be reported.
struct BreakCase {
  const char* what;
  std::function<void(Bytes&)> harm;
  kv::VerifyProblem expected;  // `detail` is a part of the detail
  friend std::ostream& operator<<(std::ostream& os, const BreakCase& c) { return os << c.what; }
};

inline std::string CaseName(const ::testing::TestParamInfo<BreakCase>& info) {
  std::string n = info.param.what;
  for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return n;
}

using VerifyCall = std::function<kv::VerifyReport(const fs::path& image, const std::optional<fs::path>& original,
                                                  kv::Progress& progress)>;

class VerifyTest : public TempDirTest {
 protected:
  explicit VerifyTest(VerifyCall call) : call_(std::move(call)) {}

  kv::VerifyReport Verify(const Bytes& image, const std::optional<Bytes>& original = std::nullopt) {
    WriteFile(dir / "new.bin", image);
    std::optional<fs::path> against;
    if (original) {
      WriteFile(dir / "orig.bin", *original);
      against = dir / "orig.bin";
    }
    return call_(dir / "new.bin", against, progress);
  }

  // The sound image broken by `c.harm` shows exactly the fault `c` expects.
  void ExpectOnlyFault(const BreakCase& c) {
    Bytes img = VerifyImageBytes();
    c.harm(img);
    const kv::VerifyReport r = Verify(img);
    ASSERT_EQ(r.problems.size(), 1u) << (r.problems.empty() ? "none" : kv::VerifyReport::line(r.problems[1]));
    const kv::VerifyProblem& p = r.problems[0];
    EXPECT_EQ(p.section, c.expected.section);
    EXPECT_EQ(p.kind, c.expected.kind);
    EXPECT_NE(p.detail.find(c.expected.detail), std::string::npos) << "detail: " << p.detail;
    EXPECT_EQ(r.statusText(), "1 problems found");
  }

  RecordingProgress progress;

 private:
  VerifyCall call_;
};

}  // namespace kvtest
