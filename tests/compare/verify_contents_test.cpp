/*
 * Checks VerifyFirmwareImage through the VerifyTest fixture. A sound verify image reports no
 * problems and four sections. Each RomFaults case breaks the ROM section, section 5, and then
 * recomputes its CRC, so only the look into the ROM directory can find the fault. ExpectOnlyFault
 * takes the case's name, its mutation and the texts expected in the report.
 */
#include "compare/verify_contents.h"

#include <gtest/gtest.h>

#include "core/firmware/verify_fixture.h"

namespace {

using kvtest::BreakCase;
using kvtest::Bytes;
using kvtest::FixCrc;
using kvtest::PutU32;
using kvtest::StartOf;

class VerifyContentsTest : public kvtest::VerifyTest, public ::testing::WithParamInterface<BreakCase> {
 protected:
  VerifyContentsTest() : kvtest::VerifyTest(kv::VerifyFirmwareImage) {}
};

TEST_F(VerifyContentsTest, SoundImageHasNoProblems) {
  const Bytes image = kvtest::VerifyImageBytes();
  const kv::VerifyReport r = Verify(image, image);
  // gtest evaluates the streamed message only when the expectation fails, so front() is read only
  // when there is at least one problem.
  EXPECT_TRUE(r.ok()) << kv::VerifyReport::line(r.problems.front());
  EXPECT_EQ(r.statusText(), "Image verified: 4 sections");
}

// A ROM whose CRC-32 was fixed after it was broken passes the image's own
// checks; only the look into its directory finds the fault.
TEST_P(VerifyContentsTest, ReportsTheRomFault) { ExpectOnlyFault(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    RomFaults, VerifyContentsTest,
    ::testing::Values(BreakCase{"ROM entry past the ROM under a fixed CRC",
                                [](Bytes& img) {
                                  // This length runs far past the ROM's end, but the section CRC
                                  // is fixed afterwards to match.
                                  PutU32(img, StartOf(img, 5) + 2304 + 128 + 120, 0x00100000);  // entry 2's LengthFile
                                  FixCrc(img, 5);
                                },
                                {"Rom", "rom", "ROM entry 2 \"b.bin\""}},
                      BreakCase{"ROM directory longer than the ROM under a fixed CRC",
                                [](Bytes& img) {
                                  // A directory of 900 entries needs more bytes than the ROM
                                  // holds.
                                  PutU32(img, StartOf(img, 5) + 256, 900);  // file count
                                  FixCrc(img, 5);
                                },
                                {"Rom", "rom", "the directory of 900 entries"}}),
    kvtest::CaseName);

}  // namespace
