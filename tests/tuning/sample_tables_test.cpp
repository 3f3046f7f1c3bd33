/*
 * Builds sample main code payloads of 16 KiB, 64 KiB and 1 MiB and wraps each in a section. It
 * then checks that the light-meter, bitrate and palette searches find exactly what the sample
 * records: every block, the table with its row count and first row, and one palette address.
 */
#include "tuning/sample_tables.h"

#include <gtest/gtest.h>

#include "resources/colour/palette_search.h"
#include "support/image_builder.h"
#include "tuning/bitrate.h"
#include "tuning/light_meter.h"

namespace {

// What a sample main code section holds is what the searches find in it,
// and nothing else.
class SampleTablesTest : public kvtest::TempDirTest {};

TEST_F(SampleTablesTest, TheSearchesFindEveryPieceAndNothingElse) {
  for (size_t size : {size_t(16 * 1024), size_t(64 * 1024), size_t(1 << 20)}) {
    const kv::SampleMainCode s = kv::MakeSampleMainCode(size);
    const kvtest::Bytes pri = kvtest::Section(s.payload);
    kv::NoProgress progress;

    std::vector<uint64_t> blocks;
    // Sample offsets are payload-relative; the section's 256-byte header shifts each by 256.
    for (uint64_t at : s.lightMeterBlocks) blocks.push_back(at + 256);
    EXPECT_EQ(kv::FindLightMeterBlocks(pri, 0, progress), blocks) << size;

    const auto table = kv::FindBitrateTable(pri, progress);
    ASSERT_TRUE(table) << size;
    EXPECT_EQ(table->startOffset(), s.bitrateTable + 256);
    EXPECT_EQ(table->rows.size(), kv::kSampleBitrateRows);
    EXPECT_EQ(table->rows[0], (kv::BitrateRow{3, 24.0f, 24.0f * 0.8f, 24.0f * 1.2f}));

    std::vector<uint64_t> found;
    kv::SearchPaletteAddresses(pri, kv::ParseColourPattern("F26622"), 0, 1, kv::PaletteWorkFolder(dir),
                               [&](uint64_t at) { found.push_back(at); }, progress);
    EXPECT_EQ(found, std::vector<uint64_t>{s.palette + 256 + 3 * kv::kSampleKnownEntry}) << size;
  }
}

}  // namespace
