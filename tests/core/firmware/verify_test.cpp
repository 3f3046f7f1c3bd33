#include "core/firmware/verify.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "core/common/crc32.h"
#include "core/common/error.h"
#include "resources/rom/rom_fixtures.h"
#include "support/image_builder.h"

namespace {

using kvtest::Bytes;
using kvtest::PutU32;
using kvtest::U32At;

// Bst plain, Pri plain, Rom a ROM file system, Dsp a gzip payload: a short
// table whose slots 0, 3, 5 and 6 hold sections.
std::map<size_t, Bytes> Sections(size_t priGrowth = 0) {
  return {{0, kvtest::Section(kvtest::Pattern(3000))},
          {3, kvtest::Section(kvtest::Pattern(9000 + priGrowth, 7))},
          {5, kvtest::RomImage({{"res/a.bin", kvtest::Text("alpha")}, {"b.bin", kvtest::Pattern(5000)}})},
          {6, kvtest::Section(kvtest::GzipMember(kvtest::Pattern(70000), "dsp_fw.bin"))}};
}

Bytes Image() { return kvtest::Type7Image(16, Sections()); }

// Start and end of a short-table slot.
size_t StartOf(const Bytes& img, size_t slot) { return U32At(img, 8 * slot); }
size_t EndOf(const Bytes& img, size_t slot) { return U32At(img, 8 * slot + 4); }

// Stores a new CRC-32 for a section's payload, as a tool that edits a payload would.
void FixCrc(Bytes& img, size_t slot) {
  const size_t start = StartOf(img, slot);
  const uint32_t length = U32At(img, start + 12);
  PutU32(img, start, kv::Crc32Buf(img.data() + start + 256, length));
}

class VerifyTest : public kvtest::TempDirTest {
 protected:
  kv::VerifyReport Verify(const Bytes& image, const std::optional<Bytes>& original = std::nullopt) {
    kvtest::WriteFile(dir / "new.bin", image);
    std::optional<kvtest::fs::path> against;
    if (original) {
      kvtest::WriteFile(dir / "orig.bin", *original);
      against = dir / "orig.bin";
    }
    return kv::VerifyImage(dir / "new.bin", against, progress);
  }
  kvtest::RecordingProgress progress;
};

TEST_F(VerifyTest, SoundImageHasNoProblems) {
  const kv::VerifyReport r = Verify(Image(), Image());
  EXPECT_TRUE(r.problems.empty()) << kv::VerifyReport::line(r.problems.front());
  EXPECT_EQ(r.sections, 4);
  EXPECT_EQ(r.statusText(), "Image verified: 4 sections");
  EXPECT_EQ(progress.maximum, 4);

  const Bytes sizeTable = kvtest::Type12Image(
      {{0, kvtest::Section(kvtest::Pattern(3000))}, {2, kvtest::RomImage({{"x", kvtest::Text("x")}})}});
  EXPECT_TRUE(Verify(sizeTable, sizeTable).ok());
}

struct BreakCase {
  const char* what;
  std::function<void(Bytes&)> harm;
  kv::VerifyProblem expected;  // `detail` is a part of the detail
  friend std::ostream& operator<<(std::ostream& os, const BreakCase& c) { return os << c.what; }
};

class BrokenImageTest : public VerifyTest, public ::testing::WithParamInterface<BreakCase> {};

// One sound image broken one way per case: exactly that fault is reported.
TEST_P(BrokenImageTest, ReportsTheFault) {
  Bytes img = Image();
  GetParam().harm(img);
  const kv::VerifyReport r = Verify(img);
  ASSERT_EQ(r.problems.size(), 1u) << (r.problems.empty() ? "none" : kv::VerifyReport::line(r.problems[1]));
  const kv::VerifyProblem& p = r.problems[0];
  EXPECT_EQ(p.section, GetParam().expected.section);
  EXPECT_EQ(p.kind, GetParam().expected.kind);
  EXPECT_NE(p.detail.find(GetParam().expected.detail), std::string::npos) << "detail: " << p.detail;
  EXPECT_EQ(r.statusText(), "1 problems found");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenImageTest,
    ::testing::Values(
        BreakCase{"payload byte changed", [](Bytes& img) { img[StartOf(img, 3) + 300] ^= 1; },
                  {"Pri", "crc", "stored 0x"}},
        BreakCase{"Length past the section",
                  [](Bytes& img) { PutU32(img, StartOf(img, 3) + 12, uint32_t(EndOf(img, 3) - StartOf(img, 3))); },
                  {"Pri", "header", "its header states a payload of 0x00002428 bytes"}},
        BreakCase{"section past the end of the file",
                  [](Bytes& img) { PutU32(img, 8 * 3 + 4, uint32_t(img.size() + 100)); },
                  {"Pri", "header", "lies past the end of the file"}},
        BreakCase{"sections overlap",
                  [](Bytes& img) { PutU32(img, 8 * 3 + 4, uint32_t(StartOf(img, 5) + 16)); },
                  {"Rom", "header", "overlaps Pri"}},
        BreakCase{"gzip data damaged under a fixed CRC",
                  [](Bytes& img) {
                    img[StartOf(img, 6) + 256 + 40] ^= 0x55;
                    FixCrc(img, 6);
                  },
                  {"Dsp", "gzip", "new.bin at 0x"}},
        BreakCase{"gzip size field wrong under a fixed CRC",
                  [](Bytes& img) {
                    const size_t end = StartOf(img, 6) + 256 + U32At(img, StartOf(img, 6) + 12);
                    PutU32(img, end - 4, 69999);
                    FixCrc(img, 6);
                  },
                  {"Dsp", "gzip", "incorrect length check"}},
        BreakCase{"ROM entry past the ROM under a fixed CRC",
                  [](Bytes& img) {
                    PutU32(img, StartOf(img, 5) + 2304 + 128 + 120, 0x00100000);  // entry 2's LengthFile
                    FixCrc(img, 5);
                  },
                  {"Rom", "rom", "ROM entry 2 \"b.bin\""}},
        BreakCase{"ROM directory longer than the ROM under a fixed CRC",
                  [](Bytes& img) {
                    PutU32(img, StartOf(img, 5) + 256, 900);  // file count
                    FixCrc(img, 5);
                  },
                  {"Rom", "rom", "the directory of 900 entries"}}),
    [](const auto& info) {
      std::string n = info.param.what;
      for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return n;
    });

// Against the image it was made from: same layout, same sections, none grown.
TEST_F(VerifyTest, ComparesWithTheOriginal) {
  struct Case {
    const char* what;
    Bytes original;
    Bytes image;
    std::vector<kv::VerifyProblem> expected;  // `detail` is a part of the detail
  } cases[] = {
      {"Pri grew", Image(), kvtest::Type7Image(16, Sections(5000)),
       {{"Pri", "grown", "grew by 5000 bytes: end - start is 0x000037B0, the original's 0x00002428"}}},
      {"Pri shrank", kvtest::Type7Image(16, Sections(5000)), Image(), {}},
      {"Dsp left out, X-5 added",
       Image(),
       [] {
         auto s = Sections();
         s.erase(6);
         s[4] = kvtest::Section("x5");
         return kvtest::Type7Image(16, s);
       }(),
       {{"X-5", "added", "slot 4"}, {"Dsp", "missing", "the original has it at 0x"}}},
      {"another layout",
       kvtest::Type12Image({{0, kvtest::Section(kvtest::Pattern(3000))}}),
       Image(),
       {{"", "layout", "the image has an address table of 16 dwords (type 7), the original a size table (type 12)"}}},
      {"another table", kvtest::Type7Image(64, {{0, kvtest::Section(kvtest::Pattern(3000))}}), Image(),
       {{"", "layout", "the original an address table of 64 dwords"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const kv::VerifyReport r = Verify(c.image, c.original);
    ASSERT_EQ(r.problems.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(r.problems[i].section, c.expected[i].section);
      EXPECT_EQ(r.problems[i].kind, c.expected[i].kind);
      EXPECT_NE(r.problems[i].detail.find(c.expected[i].detail), std::string::npos) << "detail: " << r.problems[i].detail;
    }
  }
}

TEST_F(VerifyTest, WhatIsNotAnImageIsRefused) {
  EXPECT_TRUE(kvtest::Refuses([&] { Verify(Bytes(4096, 0x55)); }, kv::ErrorKind::Unsupported, kv::kFormatNotSupported));
  EXPECT_TRUE(kvtest::Refuses([&] { Verify(Image(), Bytes(4096, 0x55)); }, kv::kFormatNotSupported, "orig.bin"));
  Bytes lying = Image();
  PutU32(lying, 0, 40);  // header length smaller than its table
  const kv::VerifyReport r = Verify(lying);
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_EQ(r.problems[0].kind, "header");
  EXPECT_EQ(kv::VerifyReport::line(r.problems[0]).substr(0, 16), "(image): header:");
}

}  // namespace
