#include <gtest/gtest.h>

#include "core/common/limits.h"
#include "resources/strings/strings_fixtures.h"
#include "resources/strings/strings_file.h"
#include "support/test_support.h"

namespace {

using kvtest::Bytes;
using kvtest::StringsFile;
using kvtest::Table;
using kvtest::Texts;
using kvtest::TextsOf;

constexpr uint32_t E = 0xFFFFFFFF;  // the offsets of an empty language

// One string layout: the texts, the string offsets the writer must give them,
// and what reading the file gives back where it differs from the texts
// (tables that write the same bytes).
struct Layout {
  const char* name;
  std::vector<Texts> languages;
  std::vector<std::vector<uint32_t>> offsets;
  std::vector<Texts> reading = {};
};

// Text sizes: u"A" 4 bytes, u"BC" 6 bytes (code units + terminator).
const Layout kLayouts[] = {
    {"Plain", {{u"A", u"BC", u"D"}}, {{0, 4, 10}}},
    {"AllEmptyLanguageBetweenOthers",
     {{u"A", u"B"}, {u"", u""}, {u"C", u"D"}},
     {{0, 4}, {E, E}, {0, 4}}},
    {"EmptyFirstString", {{u"", u"BC", u"D"}}, {{0, 0, 6}}},
    {"EmptySecondString", {{u"A", u"", u"BC"}}, {{0, 4, 4}}},
    {"TrailingEmptiesAfterAPositiveOffset", {{u"A", u"BC", u"", u""}}, {{0, 4, 0, 0}}},
    {"OnlyTheLastStringEmpty", {{u"A", u"B", u""}}, {{0, 4, 0}}},
    // String 1 set, strings 2 and 3 empty, a later one set: the next stored
    // text must not land in string 2.
    {"FirstSetThenTwoEmptiesThenSet", {{u"A", u"", u"", u"BC"}}, {{0, 4, 0, 4}}},
    // The first text is not string 1 and an empty string follows it: written
    // exactly as "", "", "A", "B", which is how it reads back.
    {"FirstTextLaterThenEmpty", {{u"", u"A", u"", u"BC"}}, {{0, 0, 0, 4}}, {{u"", u"", u"A", u"BC"}}},
    {"FirstTextIsTheThirdString", {{u"", u"", u"A", u"BC"}}, {{0, 0, 0, 4}}},
    {"OneString", {{u"Only"}}, {{0}}},
    {"TextsOfEveryKind",
     {{u"\U0001F600 smile", u"two\nlines", u"cr\r\nlf", u"  blanks  ", u"\x01\x1F\x7F", u"007", u"=A1"}},
     {{0, 18, 38, 52, 74, 82, 90}}},
};

class StringsLayoutTest : public ::testing::TestWithParam<Layout> {};

TEST_P(StringsLayoutTest, WritesTheOffsetsAndReadsBackTheSameBytes) {
  const Layout& c = GetParam();
  const Bytes expected = StringsFile(c.languages, c.offsets);
  const Bytes written = kv::BuildStringsFile(Table(c.languages));
  ASSERT_EQ(written, expected);

  const kv::StringTable read = kv::ParseStringsFile(written);
  EXPECT_EQ(TextsOf(read), c.reading.empty() ? c.languages : c.reading);
  EXPECT_EQ(kv::BuildStringsFile(read), written) << "load and save give the bytes back";
  const kv::StringTable table = Table(c.languages);
  for (size_t j = 0; j < read.languages.size(); ++j) {
    EXPECT_EQ(read.languages[j].dataLength, table.languages[j].dataLength);
    EXPECT_EQ(read.languages[j].blockOffset, table.languages[j].blockOffset);
    EXPECT_TRUE(read.languages[j].kept);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, StringsLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// Blocks the writer never makes, read by their offsets: a text runs from its
// offset to the first 16-bit zero or the last whole code unit of the data.
struct Irregular {
  const char* name;
  std::vector<uint32_t> offsets;
  Bytes data;
  Texts texts;
};

const Irregular kIrregular[] = {
    // From byte 1 the units are 0x0042 0x0043 0x0000.
    {"OddOffset", {0, 1}, {'A', 'B', 0, 'C', 0, 0, 0, 0}, {u"\u4241\u4300", u"BC"}},
    // String 3 starts inside string 1; string 4 names string 2's text again.
    {"OverlappingOffsetsOutOfOrder",
     {0, 6, 2, 6},
     {'A', 0, 'B', 0, 0, 0, 'C', 0, 'D', 0, 0, 0, 0, 0},
     {u"AB", u"", u"B", u"CD"}},
    {"LastTextWithoutItsZero", {0, 4}, {'A', 0, 0, 0, 'B', 0, 'C', 0}, {u"A", u"BC"}},
    // Five bytes: the last one is no whole code unit, from byte 0 or from byte 1.
    {"HalfUnitAtTheEnd", {0, 1}, {'A', 0, 'B', 0, 'C'}, {u"AB", u"\u4200\u4300"}},
    {"EvenAndOddStartsInterleaved",
     {0, 5, 10, 15},
     {'A', 0, 0, 0, 0xEE, 'B', 0, 0, 0, 0xEE, 'C', 0, 0, 0, 0xEE, 'D', 0, 0, 0},
     {u"A", u"B", u"C", u"D"}},
};

class StringsIrregularTest : public ::testing::TestWithParam<Irregular> {};

// Behind a header of odd length every text lies at an odd position in the file.
TEST_P(StringsIrregularTest, ReadsTheTextsAtTheirOffsetsAndSavesThemInTheWritersLayout) {
  const Irregular& c = GetParam();
  for (uint16_t lengthHdr : {32, 33}) {
    SCOPED_TRACE(lengthHdr);
    const kv::StringTable read = kv::ParseStringsFile(kvtest::OneLanguageFile(c.offsets, c.data, lengthHdr));
    EXPECT_EQ(TextsOf(read), std::vector<Texts>{c.texts});
    EXPECT_EQ(kv::BuildStringsFile(read), kv::BuildStringsFile(Table({c.texts})));
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, StringsIrregularTest, ::testing::ValuesIn(kIrregular),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StringsFileTest, EditsOnAReadTableAreSaved) {
  const Texts texts = {u"one", u"two", u"", u"four"};
  kv::StringTable t = kv::ParseStringsFile(kv::BuildStringsFile(Table({texts})));
  kv::LanguageTexts& l = t.languages[0].texts;
  l.set(2, l[1]);   // a text read from the file
  l.set(0, u"ONE");
  l.set(3, l[0]);   // a text set before
  l.set(1, u"");
  EXPECT_EQ(TextsOf(t), (std::vector<Texts>{{u"ONE", u"", u"two", u"ONE"}}));
  EXPECT_EQ(kv::BuildStringsFile(t), kv::BuildStringsFile(Table({{u"ONE", u"", u"two", u"ONE"}})));
}

// Two languages of three strings, byte by byte.
TEST(StringsFileTest, ReadsAFileLaidOutByHand) {
  const Bytes file = {
      0x56, 0x34, 0x00, 0x01,                          // StrConst
      0x20, 0x00,                                      // LengthHdr 32
      0x02, 0x00,                                      // CountLang 2
      0x03, 0x00,                                      // CountStr 3
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                 // ZeroHdr
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                 //
      0x0C, 0x00, 0x00, 0x00,                          // data length of language 1: 4 + 6 + 2
      0x02, 0x00, 0x00, 0x00,                          // data length of language 2: 2
      0x30, 0x00, 0x00, 0x00,                          // block offset of language 1: 48
      0x48, 0x00, 0x00, 0x00,                          // block offset of language 2: 48 + 12 + 12
      0x00, 0x00, 0x00, 0x00,                          // language 1, string 1 at 0
      0x04, 0x00, 0x00, 0x00,                          // string 2: the size of string 1 (empty)
      0x04, 0x00, 0x00, 0x00,                          // string 3 at 4
      'H', 0x00, 0x00, 0x00,                           // "H"
      'o', 0x00, 'k', 0x00, 0x00, 0x00,                // "ok"
      0x00, 0x00,                                      // end of the string data
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // language 2 is empty
      0xFF, 0xFF, 0xFF, 0xFF,                          //
      0x00, 0x00,                                      // its string data
  };
  const kv::StringTable t = kv::ParseStringsFile(file);
  ASSERT_EQ(t.stringCount, 3u);
  EXPECT_EQ(TextsOf(t), (std::vector<Texts>{{u"H", u"", u"ok"}, {u"", u"", u""}}));
  EXPECT_EQ(t.languages[0].dataLength, 12u);
  EXPECT_EQ(t.languages[1].blockOffset, 0x48u);
  EXPECT_EQ(kv::BuildStringsFile(t), file);
}

TEST(StringsFileTest, SavingKeepsOnlyTheKeptLanguagesInOrder) {
  kv::StringTable all = Table({{u"a1", u"a2"}, {u"b1", u""}, {u"c1", u"c2"}, {u"", u""}});
  all.languages[1].kept = false;
  all.languages[3].kept = false;
  kvtest::RecordingProgress progress;
  EXPECT_EQ(kv::BuildStringsFile(all, &progress), kv::BuildStringsFile(Table({{u"a1", u"a2"}, {u"c1", u"c2"}})));
  EXPECT_EQ(progress.maximum, 2);
  EXPECT_EQ(progress.values, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(all.languages.size(), 4u) << "the flags decide what is written; the table stays";
}

TEST(StringsFileTest, SavedFileHasItsTableAt32WhateverTheLoadedHeaderHeld) {
  Bytes file = StringsFile({{u"x", u"yz"}}, {{0, 4}});
  // The same table behind a 40-byte header.
  file.insert(file.begin() + 32, 8, 0xEE);
  file[4] = 40;
  const kv::StringTable t = kv::ParseStringsFile(file);
  EXPECT_EQ(TextsOf(t), (std::vector<Texts>{{u"x", u"yz"}}));
  EXPECT_EQ(kv::BuildStringsFile(t), StringsFile({{u"x", u"yz"}}, {{0, 4}}));
}

TEST(StringsFileTest, TextHoldingAZeroIsWrittenWholeAndCutThereOnReading) {
  const std::u16string text(u"ab\0cd", 5);
  const Bytes written = kv::BuildStringsFile(Table({{text, u"e"}}));
  EXPECT_EQ(kvtest::U32At(written, 32), 12u + 4 + 2) << "(5 + 1) * 2 + (1 + 1) * 2 + 2";
  EXPECT_EQ(TextsOf(kv::ParseStringsFile(written)), (std::vector<Texts>{{u"ab", u"e"}}));
}

TEST(StringsFileTest, LanguagesAreDroppedByNumberButNeverTheFirst) {
  kv::StringTable t = Table({{u"a"}, {u"b"}, {u"c"}});
  kv::DropLanguages(t, {3});
  EXPECT_FALSE(t.languages[2].kept);
  EXPECT_EQ(t.keptCount(), 2u);
  for (const std::vector<int>& bad : {std::vector<int>{1}, {0}, {4}, {2, 1}}) {
    EXPECT_TRUE(kvtest::Refuses([&] { kv::DropLanguages(t, bad); }, "Language can not be left out !"));
  }
}

// Start from one valid file and break it one way per row.
struct Broken {
  const char* name;
  void (*breakIt)(Bytes&);
  const char* detail;
  kv::ErrorKind kind = kv::ErrorKind::Damaged;
};

const Broken kBroken[] = {
    {"HeaderOnly", [](Bytes& b) { b.resize(32); }, "too short", kv::ErrorKind::Unsupported},
    {"OtherConstant", [](Bytes& b) { b[3] = 0x02; }, "StrConst is 0x02003456", kv::ErrorKind::Unsupported},
    {"LanguageTablePastTheEnd", [](Bytes& b) { kvtest::PutU32(b, 4, 0x0020 | (0x4000u << 16)); },
     "language table of 16384 languages"},
    {"HugeCountsAreRefusedBeforeAllocating", [](Bytes& b) { b[8] = 0xFF, b[9] = 0xFF; }, "65535 strings (CountStr)"},
    {"TruncatedStringData", [](Bytes& b) { b.pop_back(); }, "language 2: its string data of 12 bytes"},
    {"DataLengthBeyondTheFile", [](Bytes& b) { kvtest::PutU32(b, 36, 0x1000); }, "language 2: its string data of 4096"},
    {"OffsetBeyondTheStringData", [](Bytes& b) { kvtest::PutU32(b, 48 + 4, 0x40); },
     "language 1, string 2: offset 0x00000040"},
};

class StringsRefusalTest : public ::testing::TestWithParam<Broken> {};

TEST_P(StringsRefusalTest, RefusesWithTheFileErrorAndADetail) {
  Bytes file = StringsFile({{u"A", u"BC"}, {u"D", u"EF"}}, {{0, 4}, {0, 4}});
  GetParam().breakIt(file);
  EXPECT_TRUE(kvtest::Refuses([&] { kv::ParseStringsFile(file); }, GetParam().kind, "File \"strings.bin\" ERROR !",
                              GetParam().detail));
}

INSTANTIATE_TEST_SUITE_P(Refusals, StringsRefusalTest, ::testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.name); });

class StringsFileOnDiskTest : public kvtest::TempDirTest {};

TEST_F(StringsFileOnDiskTest, HeaderOfAShortFileIsZero) {
  kvtest::WriteFile(dir / "strings.bin", Bytes(32, 0x56));
  const kv::TStringsHeader h = kv::ReadStringsHeader(dir / "strings.bin");
  EXPECT_EQ(h.StrConst, 0u);
  EXPECT_EQ(h.CountLang, 0u);
  kvtest::WriteFile(dir / "strings.bin", StringsFile({{u"A"}, {u"B"}}, {{0}, {0}}));
  EXPECT_EQ(kv::ReadStringsHeader(dir / "strings.bin").CountLang, 2u);
}

// A file past the size a table is read from is refused from its size, in
// either access, before anything of it is read (a sparse file costs no disk).
TEST_F(StringsFileOnDiskTest, FileLargerThanItsLimitIsRefusedFromItsSize) {
  kvtest::WriteFile(dir / "strings.bin", StringsFile({{u"A"}}, {{0}}));
  kvtest::fs::resize_file(dir / "strings.bin", kv::limits::kStringsFile.value + 1);
  for (const kv::StringsFileAccess access : {kv::StringsFileAccess::Copy, kv::StringsFileAccess::Map}) {
    EXPECT_TRUE(kvtest::Refuses([&] { kv::LoadStringsFile(dir, access); }, kv::ErrorKind::Refused,
                                "File \"strings.bin\" ERROR !",
                                "strings.bin size: 67,108,865 bytes, more than the 64 MiB a string table is read from"));
  }
}

TEST_F(StringsFileOnDiskTest, SaveWritesStringsModAndAFailedSaveLeavesTheOldOne) {
  const Bytes original = StringsFile({{u"A", u"BC"}, {u"D", u""}}, {{0, 4}, {0, 4}});
  kvtest::WriteFile(dir / "strings.bin", original);
  kv::NoProgress progress;
  const auto path = dir / "strings.mod";
  for (const kv::StringsFileAccess access : {kv::StringsFileAccess::Copy, kv::StringsFileAccess::Map}) {
    const kv::StringsSaved saved = kv::SaveStringsFile(dir, kv::LoadStringsFile(dir, access), progress);
    EXPECT_EQ(saved.file, path);
    EXPECT_EQ(saved.statusText(), "Saved 2 languages  2 strings");
    EXPECT_EQ(kvtest::ReadFile(path), original);
  }

  kv::StringTable tooMany = Table({{u"x"}});
  tooMany.stringCount = 70000;
  tooMany.languages[0].texts.resize(70000);
  EXPECT_TRUE(kvtest::Refuses([&] { kv::SaveStringsFile(dir, tooMany, progress); }, "File \"strings.bin\" ERROR !",
                              "at most 65535"));
  kvtest::RecordingProgress cancelling;
  cancelling.cancelAfter = 1;
  EXPECT_TRUE(kvtest::Refuses([&] { kv::SaveStringsFile(dir, Table({{u"new"}, {u"texts"}}), cancelling); },
                              kv::ErrorKind::Cancelled, kv::kCancelledText));
  EXPECT_EQ(kvtest::ReadFile(path), original);
  EXPECT_EQ(std::distance(kvtest::fs::directory_iterator(dir), {}), 2) << "no temporary file is left";
}

}  // namespace
