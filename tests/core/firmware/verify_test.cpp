/*
 * Checks VerifyImage on the four-section image from verify_fixture.h. The fixture writes the
 * image, and an original when given, to the test folder and runs the check with recording
 * progress. A sound image yields no problems. Each broken variant must yield exactly one problem,
 * with the expected section, kind and detail fragment. Comparison with an original reports layout
 * changes and grown, added and missing sections, and input that is not an image is refused.
 */
#include "core/firmware/verify.h"

#include <gtest/gtest.h>

#include "core/common/error.h"
#include "core/firmware/verify_fixture.h"

namespace {

using kvtest::BreakCase;
using kvtest::Bytes;
using kvtest::EndOf;
using kvtest::FixCrc;
using kvtest::PutU32;
using kvtest::StartOf;
using kvtest::U32At;

Bytes Image() { return kvtest::VerifyImageBytes(); }

// The image's own checks, without a look into what the sections hold.
class VerifyTest : public kvtest::VerifyTest {
 protected:
  // Binds the shared fixture's verify call to kv::VerifyImage.
  VerifyTest()
      : kvtest::VerifyTest([](const auto& image, const auto& original, kv::Progress& progress) {
          return kv::VerifyImage(image, original, progress);
        }) {}
};

// The progress maximum is set to the section count, 4 here.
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

class BrokenImageTest : public VerifyTest, public ::testing::WithParamInterface<BreakCase> {};

// One sound image broken one way per case: exactly that fault is reported.
TEST_P(BrokenImageTest, ReportsTheFault) { ExpectOnlyFault(GetParam()); }

// Pri is slot 3 with a 9000-byte payload, so a length of end - start, 0x2428 = 9000 + 256, counts
// its own 256-byte header and runs past the section. Dword 7, at byte 28, is slot 3's end. An
// overlap is reported on the later section, Rom.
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
                    // Flips a byte inside Dsp's gzip stream, then stores a matching CRC so that
                    // only the gzip check can notice.
                    img[StartOf(img, 6) + 256 + 40] ^= 0x55;
                    FixCrc(img, 6);
                  },
                  {"Dsp", "gzip", "new.bin at 0x"}},
        BreakCase{"gzip size field wrong under a fixed CRC",
                  [](Bytes& img) {
                    // The last four bytes of a gzip member hold the uncompressed size, 70000 here;
                    // writing 69999 must fail the length check.
                    const size_t end = StartOf(img, 6) + 256 + U32At(img, StartOf(img, 6) + 12);
                    PutU32(img, end - 4, 69999);
                    FixCrc(img, 6);
                  },
                  {"Dsp", "gzip", "incorrect length check"}}),
    kvtest::CaseName);

// Against the image it was made from: same layout, same sections, none grown.
TEST_F(VerifyTest, ComparesWithTheOriginal) {
  // Pri grew by 5000: 0x37B0 = 14256 is 9000 + 5000 + 256, against the original's 0x2428 = 9256. A
  // shrunk section is no problem, and problems are listed added first, then missing.
  struct Case {
    const char* what;
    Bytes original;
    Bytes image;
    std::vector<kv::VerifyProblem> expected;  // `detail` is a part of the detail
  } cases[] = {
      {"Pri grew", Image(), kvtest::Type7Image(16, kvtest::VerifySections(5000)),
       {{"Pri", "grown", "grew by 5000 bytes: end - start is 0x000037B0, the original's 0x00002428"}}},
      {"Pri shrank", kvtest::Type7Image(16, kvtest::VerifySections(5000)), Image(), {}},
      {"Dsp left out, X-5 added",
       Image(),
       [] {
         auto s = kvtest::VerifySections();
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

// Unreadable inputs throw, and the refusal names orig.bin when the original is the bad file. A
// header length below its table is reported as a problem with no section, printed as (image).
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
