// The tables the sample main code carries are what the searches find in
// it, and nothing else.
#include <gtest/gtest.h>

#include "resources/colour/palette_search.h"
#include "sample/sample_image.h"
#include "support/image_builder.h"
#include "tuning/bitrate.h"
#include "tuning/light_meter.h"
#include "tuning/sample_tables.h"

namespace {

class SampleTuningTest : public kvtest::TempDirTest {};

TEST_F(SampleTuningTest, TheSearchesFindEveryTableAndNothingElse) {
  // Section wraps the main code in a 256-byte header, so every expected offset below is 256 plus
  // the sample's own offset.
  const kvtest::Bytes pri = kvtest::Section(kv::SampleMainCode());
  kv::NoProgress progress;

  // Exactly the two light meter blocks are found, in order.
  EXPECT_EQ(kv::FindLightMeterBlocks(pri, 0, progress),
            (std::vector<uint64_t>{256 + kv::kSampleLightMeterAt[0], 256 + kv::kSampleLightMeterAt[1]}));
  const kv::LightMeterWeights w = kv::ReadLightMeterWeights(pri, 256 + kv::kSampleLightMeterAt[0]);
  // Checks twelve digits from position 36 of the spot table read at the first block.
  EXPECT_EQ(kv::LightMeterTableDigits(w[kv::kSpotTable]).substr(36, 12), "000036630000");

  const auto table = kv::FindBitrateTable(pri, progress);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->startOffset(), 256 + kv::kSampleBitrateAt);
  EXPECT_EQ(table->rows.size(), kv::kSampleBitrateRows);
  // Row 1 holds 17.5 with bounds of 17.5 * 0.8 = 14 and 17.5 * 1.2 = 21.
  EXPECT_EQ(table->rows[1], (kv::BitrateRow{3, 17.5f, 17.5f * 0.8f, 17.5f * 1.2f}));

  std::vector<uint64_t> found;
  kv::SearchPaletteAddresses(pri, kv::ParseColourPattern("F26622"), 0, 1, kv::PaletteWorkFolder(dir),
                             [&](uint64_t at) { found.push_back(at); }, progress);
  // The colour must match only the known entry: the palette start plus 3 bytes per entry times the
  // entry's index.
  EXPECT_EQ(found, std::vector<uint64_t>{256 + kv::kSamplePaletteAt + 3 * kv::kSampleKnownEntry});
}

}  // namespace
