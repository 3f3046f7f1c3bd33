/*
 * Tests the colour table: the 256-entry default palette in its four ranges, and the transparent,
 * foreground and background indices kept in the COLOR section of an ini file. It also checks range
 * checks on indices and entries, reset, the bytes of the BMP palette, and LoadColourTable, which
 * combines a palette file with those settings. Settings tests run in a temporary folder and open
 * kv.ini afresh through Ini(), so each check sees what is actually on disk.
 */
#include "resources/colour/colour_table.h"

#include <gtest/gtest.h>
#include <ostream>

#include "core/common/settings.h"
#include "resources/colour/palette_file.h"
#include "support/image_builder.h"

namespace {

// One row: a table index and the 0xRRGGBB colour expected there, printed only as its index.
struct DefaultEntry {
  int index;
  uint32_t colour;
  friend void PrintTo(const DefaultEntry& c, std::ostream* os) { *os << "entry " << c.index; }
};

class DefaultColoursTest : public ::testing::TestWithParam<DefaultEntry> {};

TEST_P(DefaultColoursTest, EntryMatchesTheTable) {
  // The free DefaultColours table and a default-constructed ColourTable must agree, so a new table
  // starts from the defaults.
  EXPECT_EQ(kv::DefaultColours()[size_t(GetParam().index)], GetParam().colour);
  EXPECT_EQ(kv::ColourTable().entry(GetParam().index), GetParam().colour);
}

// The cube index is 16 + r + 6g + 36b, with each step worth 0x33. For example, 137 = 16 + 1 + 6 x
// 2 + 36 x 3 gives 0x336699. The greys run 232 to 247 in steps of 0x11, so 247 is 15 x 0x11 = 0xFF
// in each channel.
INSTANTIATE_TEST_SUITE_P(FourRanges, DefaultColoursTest,
                         ::testing::Values(
                             // named colours
                             DefaultEntry{0, 0x050403}, DefaultEntry{1, 0xFD0026}, DefaultEntry{11, 0xFFDA00},
                             DefaultEntry{13, 0xFF00FF}, DefaultEntry{15, 0xFFFFFF},
                             // cube: red fastest, then green, then blue
                             DefaultEntry{16, 0x000000}, DefaultEntry{17, 0x330000}, DefaultEntry{22, 0x003300},
                             DefaultEntry{52, 0x000033}, DefaultEntry{137, 0x336699}, DefaultEntry{231, 0xFFFFFF},
                             // greys
                             DefaultEntry{232, 0x000000}, DefaultEntry{233, 0x111111}, DefaultEntry{247, 0xFFFFFF},
                             // extras
                             DefaultEntry{248, 0x000000}, DefaultEntry{251, 0x000000}, DefaultEntry{252, 0x9FD100},
                             DefaultEntry{253, 0xC0C0C0}, DefaultEntry{254, 0xCC0000}, DefaultEntry{255, 0xF26622}));

class ColourSettingsTest : public kvtest::TempDirTest {
 protected:
  // Each call builds a new IniFile over dir/kv.ini, so a check can see the file as another handle
  // left it.
  kv::IniFile Ini() { return kv::IniFile(dir / "kv.ini"); }
};

TEST_F(ColourSettingsTest, MissingFileGivesDefaultsAndNamesTheirColours) {
  kv::ColourTable table;
  table.readSettings(Ini());
  // The defaults are indices 13, 16 and 15, which the default table maps to 0xFF00FF, 0x000000 and
  // 0xFFFFFF.
  EXPECT_EQ(table.indices(), (kv::ColourIndices{13, 16, 15}));
  EXPECT_EQ(table.transparentColour(), 0xFF00FFu);
  EXPECT_EQ(table.foregroundColour(), 0x000000u);
  EXPECT_EQ(table.backgroundColour(), 0xFFFFFFu);
  EXPECT_FALSE(Ini().exists()) << "reading never creates the file";
}

TEST_F(ColourSettingsTest, SaveWritesDecimalKeysAndKeepsOtherSections) {
  auto ini = Ini();
  // A key in another section is written first; the last check shows that saving COLOR keeps it.
  ini.write(kv::ini::kPath, kv::ini::kRom, "/r/");
  kv::SaveColorSettings(ini, {0, 255, 200});
  const std::string text = kvtest::ReadText(dir / "kv.ini");
  EXPECT_NE(text.find("[COLOR]"), std::string::npos) << text;
  // The save writes the section as [COLOR], capitalised key names, spaces around the equals sign
  // and decimal indices.
  EXPECT_NE(text.find("Transparent = 0"), std::string::npos) << text;
  EXPECT_NE(text.find("Foreground = 255"), std::string::npos) << text;
  EXPECT_NE(text.find("Background = 200"), std::string::npos) << text;
  EXPECT_EQ(kv::ReadColorSettings(ini), (kv::ColourIndices{0, 255, 200}));
  EXPECT_EQ(ini.read("path", "rom", ""), "/r/");
}

struct BadIndex {
  const char* value;
  friend void PrintTo(const BadIndex& c, std::ostream* os) { *os << '"' << c.value << '"'; }
};

class ColourSettingsBadValueTest : public ColourSettingsTest, public ::testing::WithParamInterface<BadIndex> {};

// An index from the file is used to pick a colour, so anything outside the
// table falls back to the default instead of reaching past it.
TEST_P(ColourSettingsBadValueTest, FallsBackToTheDefaultOfThatKeyOnly) {
  // The section and keys are written in lower case, unlike what the save produces, so reading must
  // accept lower-case names.
  kvtest::WriteFile(dir / "kv.ini", std::string("[color]\ntransparent=") + GetParam().value +
                                        "\nforeground=7\nbackground=255\n");
  kv::ColourTable table;
  table.readSettings(Ini());
  // Only the bad transparent value falls back, to 13. The valid 7 and 255 are kept, which also
  // shows that 255 is in range.
  EXPECT_EQ(table.indices(), (kv::ColourIndices{13, 7, 255}));
  EXPECT_EQ(table.transparentColour(), 0xFF00FFu);
}

INSTANTIATE_TEST_SUITE_P(Values, ColourSettingsBadValueTest,
                         ::testing::Values(BadIndex{"-1"}, BadIndex{"256"}, BadIndex{"99999999999"}, BadIndex{"abc"},
                                           BadIndex{""}));

TEST(ColourTableTest, SetIndicesRefusesOutOfRangeAndKeepsTheOldOnes) {
  kv::ColourTable table;
  table.setIndices({1, 2, 3});
  // Both refused calls leave {1, 2, 3} in place, so the range check runs before any index is
  // stored.
  EXPECT_THROW(table.setIndices({1, 256, 3}), std::out_of_range);
  EXPECT_THROW(table.setIndices({-1, 2, 3}), std::out_of_range);
  EXPECT_EQ(table.indices(), (kv::ColourIndices{1, 2, 3}));
  // entry accepts 0 to 255 only; 256 throws std::out_of_range.
  EXPECT_THROW(table.entry(256), std::out_of_range);
}

TEST(ColourTableTest, ResetRestoresEntriesAndIndices) {
  kv::ColourTable table;
  kv::ColourEntries other{};
  other.fill(0x123456);
  // Filling every entry with one colour makes it easy to see that setAll replaced the whole table.
  table.setAll(other);
  table.setIndices({1, 2, 3});
  EXPECT_EQ(table.entry(200), 0x123456u);
  table.reset();
  EXPECT_EQ(table.entries(), kv::DefaultColours());
  // reset clears the indices to a value-initialised ColourIndices, not to the 13, 16, 15 that
  // reading a missing file gives.
  EXPECT_EQ(table.indices(), kv::ColourIndices{});
}

TEST(ColourTableTest, BmpPaletteIsBlueGreenRedZero) {
  kv::ColourTable table;
  kv::ColourEntries e = kv::DefaultColours();
  e[255] = 0xAB123456;  // imported with bits above 0xFFFFFF
  table.setAll(e);
  // The BMP palette holds 256 four-byte quads, with entry i at offset 4i. Entry 1 is at bytes 4 to
  // 7 and entry 255 at bytes 1020 to 1023.
  const auto bytes = table.bmpPalette();
  EXPECT_EQ(bytes[4], 0x26);  // entry 1 = FD0026: blue
  EXPECT_EQ(bytes[5], 0x00);  // green
  EXPECT_EQ(bytes[6], 0xFD);  // red
  EXPECT_EQ(bytes[7], 0x00);  // reserved
  // For 0xAB123456, blue 0x56 lands at 1020 and red 0x12 at 1022. The 0xAB above red must not
  // reach byte 1023.
  EXPECT_EQ(bytes[1020], 0x56);
  EXPECT_EQ(bytes[1022], 0x12);
  EXPECT_EQ(bytes[1023], 0x00) << "the reserved byte stays 0 whatever the entry holds above red";
}

TEST_F(ColourSettingsTest, LoadColourTableUsesThePaletteAndTheSettings) {
  kv::ColourEntries e{};
  // A ramp whose entry i holds i, so any entry read back shows which index it came from.
  for (size_t i = 0; i < e.size(); ++i) e[i] = uint32_t(i);
  kv::ExportPalette(dir / "ramp.pal", e);
  auto ini = Ini();
  kv::SaveColorSettings(ini, {5, 6, 7});

  // The entries come from the palette file and the indices from the ini file.
  const kv::ColourTable loaded = kv::LoadColourTable(dir / "ramp.pal", ini);
  EXPECT_EQ(loaded.entries(), e);
  EXPECT_EQ(loaded.indices(), (kv::ColourIndices{5, 6, 7}));
  // Foreground index 6 in the ramp is colour 6.
  EXPECT_EQ(loaded.foregroundColour(), 6u);

  // An empty path means no palette file, so only the settings are read and the table keeps its
  // defaults.
  EXPECT_EQ(kv::LoadColourTable({}, ini).entries(), kv::DefaultColours()) << "no palette: the default table";
}

}  // namespace
