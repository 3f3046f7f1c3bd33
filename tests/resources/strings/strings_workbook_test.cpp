/*
 * Checks that a string table survives being written to an xlsx workbook and read back, and that
 * the reader accepts layouts other writers produce while refusing broken or oversized archives.
 * Zip builds an archive in memory with libzip. Rels and Workbook supply the minimal package,
 * relationship, workbook and sheet parts for it. Parse hands those bytes to
 * kv::ParseStringsWorkbook without touching disk. The StringsWorkbookTest fixture goes through a
 * real file in its temporary folder instead. Expected results are lists of languages, each a list
 * of strings, compared through TextsOf.
 */
#include "resources/strings/strings_workbook.h"

#include <gtest/gtest.h>
#include <zip.h>

#include "resources/strings/strings_fixtures.h"
#include "resources/strings/workbook/xlsx_reader.h"
#include "support/test_support.h"

namespace {

using kvtest::Bytes;
using kvtest::Table;
using kvtest::Texts;
using kvtest::TextsOf;

// Folder holding the workbooks read by the fixture tests below: openpyxl.xlsx,
// openpyxl_sheet1.xlsx and libreoffice.xlsx.
const kvtest::fs::path kFixtures = KV_STRINGS_FIXTURES;

// An archive of the given parts, zipped in memory.
Bytes Zip(const std::vector<std::pair<std::string, std::string>>& parts) {
  zip_error_t error;
  zip_error_init(&error);
  // The buffer source starts empty and grows as the archive is written. zip_source_keep adds a
  // reference, so the source outlives zip_close, which releases the archive's source; the written
  // bytes are then read back from it.
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(buffer);
  // ZIP_TRUNCATE starts an empty archive in the buffer.
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  for (const auto& [name, content] : parts) {
    // With freep 0, libzip reads `content` in place without owning it. The parts must therefore
    // stay alive until zip_close, which is where the data is compressed and written.
    zip_source_t* s = zip_source_buffer(archive, content.data(), content.size(), 0);
    zip_file_add(archive, name.c_str(), s, ZIP_FL_ENC_UTF_8);
  }
  // The archive bytes exist in `buffer` only after this call.
  zip_close(archive);
  Bytes out;
  // Reads the finished archive back: seek to the end to learn the size through tell, rewind, then
  // read it all in one call.
  zip_source_open(buffer);
  zip_source_seek(buffer, 0, SEEK_END);
  out.resize(size_t(zip_source_tell(buffer)));
  zip_source_seek(buffer, 0, SEEK_SET);
  zip_source_read(buffer, out.data(), out.size());
  zip_source_close(buffer);
  // Drops the reference taken by zip_source_keep.
  zip_source_free(buffer);
  zip_error_fini(&error);
  return out;
}

// Prefix shared by relationship types and the r: namespace. Rels appends the short type name, so
// "worksheet" becomes kRel + "worksheet".
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Builds a relationships part from {id, type suffix, target} triples. For example, {"rId1",
// "officeDocument", "xl/workbook.xml"} gives Id="rId1" Type=kRel+"officeDocument"
// Target="xl/workbook.xml".
std::string Rels(const std::vector<std::array<std::string, 3>>& rels) {
  std::string x = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  for (const auto& [id, type, target] : rels) {
    x += "<Relationship Id=\"" + id + "\" Type=\"" + kRel + type + "\" Target=\"" + target + "\"/>";
  }
  return x + "</Relationships>";
}

// The parts every workbook has: package relationships, the workbook with one
// sheet "strings", its relationships to the sheet (and shared strings).
std::vector<std::pair<std::string, std::string>> Workbook(const std::string& sheetData, const std::string& shared = {},
                                                          const std::string& sheetTarget = "worksheets/sheet1.xml") {
  // The order is relied on: RefusesWhatNoWorkbookShouldMakeItDo replaces parts[2] (workbook
  // relationships) and parts[3] (the sheet). The sheet part always sits at
  // xl/worksheets/sheet1.xml, whatever `sheetTarget` says. The sharedStrings relationship is
  // listed even when no such part is added.
  std::vector<std::pair<std::string, std::string>> parts = {
      {"_rels/.rels", Rels({{"rId1", "officeDocument", "xl/workbook.xml"}})},
      {"xl/workbook.xml", R"(<workbook xmlns:r=")" + kRel + R"("><sheets><sheet name="strings" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels", Rels({{"rId1", "worksheet", sheetTarget}, {"rId2", "sharedStrings", "sharedStrings.xml"}})},
      {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>"},
  };
  // The shared strings part is added only when `shared` is non-empty, wrapped in <sst>.
  if (!shared.empty()) parts.push_back({"xl/sharedStrings.xml", "<sst>" + shared + "</sst>"});
  return parts;
}

// Parses in-memory bytes under the name "test.xlsx", the name the refusal messages below expect,
// e.g. "File \"test.xlsx\" ERROR !".
kv::StringTable Parse(const Bytes& xlsx) {
  kv::NoProgress progress;
  return kv::ParseStringsWorkbook(xlsx, "test.xlsx", progress);
}

// Write always targets dir/strings.xlsx and returns that path, so Read(Write(t)) is a full round
// trip through a file.
class StringsWorkbookTest : public kvtest::TempDirTest {
 protected:
  kvtest::fs::path Write(const kv::StringTable& table) {
    kv::NoProgress progress;
    kv::WriteStringsWorkbook(dir / "strings.xlsx", table, progress);
    return dir / "strings.xlsx";
  }
  kv::StringTable Read(const kvtest::fs::path& path) {
    kv::NoProgress progress;
    return kv::ReadStringsWorkbook(path, progress);
  }
};

TEST_F(StringsWorkbookTest, EveryKindOfTextComesBackAsItWent) {
  // The first language covers texts that need care in a cell. They include a character outside the
  // BMP, line breaks, edge spaces, control characters, literal _xHHHH_ sequences that must not be
  // decoded on the way back, values that look like numbers, formulas or booleans, noncharacters,
  // an embedded NUL and an empty string. The NUL string gets its length, 11, explicitly so it is
  // not cut at the \0.
  const std::vector<Texts> texts = {
      {u"\U0001F600 outside the BMP", u"line\nbreak", u"cr\r\nlf", u"  leading", u"trailing  ", u"\t",
       u"\x01\x08\x0B\x0C\x1F\x7F", u"_x0041_", u"_x005F_", u"__x0041__x0042_", u"_X0041_ _x12G4_", u"007", u"1.50",
       u"=A1", u"TRUE", u"\uFFFE\uFFFF", std::u16string(u"zero\0inside", 11), u"", u"Caf\u00E9 \u4E2D\u6587"},
      {u"a", u"", u"c", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"last"},
  };
  const kv::StringTable table = Table(texts);
  const kv::StringTable read = Read(Write(table));
  EXPECT_EQ(TextsOf(read), texts);
  // Compares the whole table, not just the texts, so the lengths and offsets computed on reading
  // must equal those Table built.
  EXPECT_EQ(read, table) << "lengths and offsets as an import computes them";
  EXPECT_EQ(kv::BuildStringsFile(read), kv::BuildStringsFile(table));
}

TEST_F(StringsWorkbookTest, EmptyLastStringsAndLanguageKeepTheBlockWhole) {
  // Trailing empty strings and a language made only of empty strings must come back. The expected
  // result keeps three languages of three strings each, although the last row and the last column
  // hold nothing visible.
  const std::vector<Texts> texts = {{u"a", u"b", u""}, {u"c", u"", u""}, {u"", u"", u""}};
  EXPECT_EQ(TextsOf(Read(Write(Table(texts)))), texts);
}

TEST_F(StringsWorkbookTest, OnlyKeptLanguagesAreWrittenFromColumnA) {
  kv::StringTable table = Table({{u"1a", u"1b"}, {u"2a", u"2b"}, {u"3a", u"3b"}});
  // Language 2 is dropped. Languages 1 and 3 must land in adjacent columns starting at A, and the
  // status counts only the 2 kept languages.
  table.languages[1].kept = false;
  kvtest::RecordingProgress progress;
  EXPECT_EQ(kv::WriteStringsWorkbook(dir / "strings.xlsx", table, progress).statusText(), "Saved 2 languages  2 strings");
  EXPECT_EQ(TextsOf(Read(dir / "strings.xlsx")), (std::vector<Texts>{{u"1a", u"1b"}, {u"3a", u"3b"}}));
  // The last reported progress value reaches the maximum set at the start.
  EXPECT_EQ(progress.values.back(), progress.maximum);
}

TEST_F(StringsWorkbookTest, RefusedExportsNameTheTextAndLeaveTheOldWorkbook) {
  // Every refusal below must leave this "old" content in place.
  kvtest::WriteFile(dir / "strings.xlsx", std::string("old"));
  // The third string of language 2 holds a lone high surrogate followed by 'x'. The detail is
  // expected to number both the language and the string from 1.
  const kv::StringTable unpaired = Table({{u"a", u"b", u"c"}, {u"a", u"b", u"\xD83Dx"}});
  EXPECT_TRUE(kvtest::Refuses([&] { Write(unpaired); }, "Text can not be exported !", "Language 2, string 3"));
  // A single 40000-unit text; the refusal detail names its position, Language 1, string 1.
  const kv::StringTable tooLong = Table({{std::u16string(40000, u'x')}});
  EXPECT_TRUE(kvtest::Refuses([&] { Write(tooLong); }, "Text can not be exported !", "Language 1, string 1"));
  EXPECT_TRUE(kvtest::Refuses([&] { Write(Table({})); }, "String table is empty !"));
  kvtest::RecordingProgress cancelling;
  // With cancelAfter 0, isCancelled() is true on the first query, so the write stops before
  // finishing and reports kv::kCancelledText.
  cancelling.cancelAfter = 0;
  const kv::StringTable many = Table({kvtest::Texts(1000, u"text")});
  EXPECT_TRUE(kvtest::Refuses([&] { kv::WriteStringsWorkbook(dir / "strings.xlsx", many, cancelling); },
                              kv::ErrorKind::Cancelled, kv::kCancelledText));
  EXPECT_EQ(kvtest::ReadText(dir / "strings.xlsx"), "old");
  // The folder still holds only strings.xlsx, so a refused or cancelled write leaves no scratch
  // file behind.
  EXPECT_EQ(std::distance(kvtest::fs::directory_iterator(dir), {}), 1) << "no temporary file is left";
}

TEST_F(StringsWorkbookTest, ReadsWhatOpenpyxlWrites) {
  const kv::StringTable t = Read(kFixtures / "openpyxl.xlsx");
  // Columns are languages and rows are strings. The count runs to the last row holding a value, so
  // language 4's "last" in row 6 sets it to 6.
  EXPECT_EQ(t.stringCount, 6u) << "the last row holding a value";
  // Numbers, booleans and formulas come back as the text shown in the cell, e.g. "1E+20" and
  // "=B1".
  EXPECT_EQ(TextsOf(t), (std::vector<Texts>{
                            {u"Menu", u"TRUE", u"line 1\nline 2", u"", u"", u""},
                            {u"42", u"FALSE", u"0.3", u"=B1", u"", u""},
                            {u"1.5", u"007", u"1E+20", u"-2.5E-07", u"", u""},
                            {u"", u"", u"", u"", u"", u"last"},
                        }));
  // The first language's block offset is 32 + 4 * 8 = 64; the 4 matches the number of languages
  // read here.
  EXPECT_EQ(t.languages[0].blockOffset, 32u + 4 * 8);
}

TEST_F(StringsWorkbookTest, ReadsWhatLibreOfficeWrites) {
  // Rich text runs are joined into one string ("plain bold and red"), and leading and trailing
  // spaces are kept.
  EXPECT_EQ(TextsOf(Read(kFixtures / "libreoffice.xlsx")), (std::vector<Texts>{
                                                              {u"plain bold and red", u"  two leading, one trailing ",
                                                               u"", u"100"},
                                                              {u"3.25", u"", u"", u"Caf\u00E9 \U0001F600"},
                                                              {u"TRUE", u"first line\nsecond line", u"", u""},
                                                          }));
}

TEST_F(StringsWorkbookTest, FirstSheetOfAnotherNameAndAMissingWorkbookAreRefused) {
  // The first sheet of this fixture is named "Sheet". The refusal is NotFound, and its detail
  // names the sheet that was found.
  EXPECT_TRUE(kvtest::Refuses([&] { Read(kFixtures / "openpyxl_sheet1.xlsx"); }, kv::ErrorKind::NotFound,
                              "Sheet \"strings\" is not found !", "named \"Sheet\""));
  EXPECT_TRUE(kvtest::Refuses([&] { Read(dir / "other.xlsx"); }, kv::ErrorKind::NotFound,
                              "File \"other.xlsx\" is not found !"));
}

// Parts where other writers put them, prefixed names, sparse rows and cells
// without references, inline rich text and a chart sheet listed first.
TEST(StringsWorkbookLayoutTest, FindsTheFirstWorksheetThroughTheRelationships) {
  // Binds the x: prefix to another namespace URI and r: to kRel, so element names carry prefixes
  // the reader has to see past.
  const std::string ns = "xmlns:x=\"s\" xmlns:r=\"" + kRel + "\"";
  const Bytes xlsx = Zip({
      {"_rels/.rels", Rels({{"rId7", "officeDocument", "/book/main.xml"}})},
      {"book/main.xml", "<x:workbook " + ns + "><x:sheets><x:sheet name=\"chart\" r:id=\"c\"/>"
                        "<x:sheet name=\"strings\" sheetId=\"9\" r:id=\"b\"/><x:sheet name=\"other\" r:id=\"a\"/>"
                        "</x:sheets></x:workbook>"},
      {"book/_rels/main.xml.rels", Rels({{"a", "worksheet", "sheets/one.xml"},
                                         {"b", "worksheet", "./sheets/../sheets/two.xml"},
                                         {"c", "chartsheet", "charts/c.xml"},
                                         {"s", "sharedStrings", "text/shared.xml"}})},
      {"book/sheets/one.xml", "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>other</t></is></c></row>"
                              "</sheetData></worksheet>"},
      {"book/sheets/two.xml",
       "<x:worksheet " + ns + "><x:dimension ref=\"A1:Z99\"/><x:sheetData>"
       "<x:row><x:c t=\"s\"><x:v>1</x:v></x:c><x:c t=\"inlineStr\"><x:is><x:r><x:t>ri</x:t></x:r><x:r><x:t>ch</x:t>"
       "</x:r></x:is></x:c></x:row>"
       "<x:row r=\"3\"><x:c r=\"B3\" t=\"s\"><x:v>0</x:v></x:c><x:c s=\"4\"/></x:row>"
       "<x:row><x:c r=\"A4\" t=\"e\"><x:v>#N/A</x:v></x:c></x:row>"
       "<x:row r=\"40\"><x:c r=\"Z40\" s=\"1\"/></x:row>"
       "</x:sheetData></x:worksheet>"},
      {"book/text/shared.xml",
       "<x:sst " + ns + "><x:si><x:t>cr_x000D_lf_x000A_</x:t></x:si>"
       "<x:si><x:t>_x005F_x0041_ </x:t><x:rPh><x:t>phonetic</x:t></x:rPh></x:si></x:sst>"},
  });
  // Trace: sheet "strings" resolves through r:id "b" and "./sheets/../sheets/two.xml" to
  // book/sheets/two.xml. Row 1: A1 is shared string 1, "_x0041_ " once _x005F_ is decoded, with
  // the phonetic run left out. B1 joins the inline runs "ri" and "ch". Row 2 is empty. Row 3: B3
  // is shared string 0, "cr\rlf\n"; the next cell only has a style. Row 4: A4 is the error text
  // "#N/A". Row 40 only has a style, so each language ends at 4 strings.
  const kv::StringTable t = Parse(xlsx);
  EXPECT_EQ(TextsOf(t), (std::vector<Texts>{{u"_x0041_ ", u"", u"", u"#N/A"}, {u"rich", u"", u"cr\rlf\n", u""}}))
      << "formatted cells without a value do not widen the block";
}

TEST(StringsWorkbookLayoutTest, RefusesWhatNoWorkbookShouldMakeItDo) {
  struct Case {
    const char* name;
    Bytes xlsx;
    std::string message;
    std::string detail;
  };
  // Changes only the relationship target. The sheet part stays at xl/worksheets/sheet1.xml, so
  // each target tests how the reader resolves the path.
  auto withRelTarget = [](const std::string& target) { return Zip(Workbook("<row/>", {}, target)); };
  auto external = Workbook("<row/>");
  // Entry 2 of Workbook's parts is the workbook relationships part. Here it gets an absolute file
  // URI as the sheet target.
  external[2].second = Rels({{"rId1", "worksheet", "file:///etc/passwd"}});
  // 2 << 20 = 2,097,152 spaces, which deflate to a tiny archive entry. This trips the
  // compression-ratio refusal expected for InflatesFarTooWell.
  std::string spaces(2 << 20, ' ');
  auto bomb = Workbook("<row/>");
  bomb[3].second = "<worksheet><sheetData>" + spaces + "</sheetData></worksheet>";
  // The column letters CRXP work out to ((3*26+18)*26+24)*26+16 = 65536, one past the allowed
  // range. The byte 0xC3 followed by '(' is not valid UTF-8, since a lead byte must be followed by
  // a continuation byte.
  const Case cases[] = {
      {"NotAZip", Bytes(100, 'x'), "File \"test.xlsx\" ERROR !", "not a workbook"},
      {"PathOutOfTheArchive", withRelTarget("../../../etc/passwd"), "File \"test.xlsx\" ERROR !", "leads out of the archive"},
      {"AbsoluteUri", Zip(external), "File \"test.xlsx\" ERROR !", "outside the archive"},
      {"InflatesFarTooWell", Zip(bomb), "File \"test.xlsx\" ERROR !", "no workbook part compresses that well"},
      {"SharedStringThatDoesNotExist", Zip(Workbook("<row><c r=\"A1\" t=\"s\"><v>3</v></c></row>", "<si><t>a</t></si>")),
       "File \"test.xlsx\" ERROR !", "cell A1 names a shared string"},
      {"RowBeyond65535", Zip(Workbook("<row r=\"65536\"><c r=\"A65536\"><v>1</v></c></row>")), "File \"test.xlsx\" ERROR !",
       "beyond row 65535"},
      {"ColumnBeyond65535", Zip(Workbook("<row r=\"1\"><c r=\"CRXP1\"><v>1</v></c></row>")), "File \"test.xlsx\" ERROR !",
       "column 65535"},
      {"NotUtf8", Zip(Workbook("<row><c r=\"A1\" t=\"str\"><v>\xC3(</v></c></row>")), "File \"test.xlsx\" ERROR !",
       "not UTF-8"},
      {"NoValueAtAll", Zip(Workbook("<row><c r=\"A1\" s=\"1\"/></row>")), "String table is empty !", "holds no value"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(kvtest::Refuses([&] { Parse(c.xlsx); }, c.message, c.detail)) << c.name;
  }
}

TEST(StringsWorkbookLayoutTest, PartsAreInflatedOnlyUpToTheLimit) {
  // The 5000-byte inline text makes the sheet part larger than the 4096-byte limit set below.
  const Bytes xlsx = Zip(Workbook("<row><c r=\"A1\" t=\"inlineStr\"><is><t>" + std::string(5000, 'x') + "</t></is></c></row>"));
  kv::XlsxLimits limits;
  limits.maxPartSize = 4096;
  // Builds the reader directly so custom limits apply. The refusal detail prints the limit with a
  // thousands separator.
  kv::XlsxReader reader(xlsx, "big.xlsx", limits);
  kv::NoProgress progress;
  EXPECT_TRUE(kvtest::Refuses([&] { reader.readFirstSheet(progress); }, "File \"big.xlsx\" ERROR !",
                              "more than the 4,096 bytes a workbook part may take"));
}

}  // namespace
