// Unpack into a picture tree and compile back: round trips byte for byte,
// the settings kept between them, pictures edited by other programs, and
// the refusals of compile.
#include <gtest/gtest.h>

#include "core/common/file_io.h"
#include "core/picture/picture_file.h"
#include "resources/bitmaps/bitmaps_codec.h"
#include "resources/bitmaps/bitmaps_file.h"
#include "resources/bitmaps/bitmaps_fixtures.h"
#include "resources/colour/colour_convert.h"

namespace {

using kv::PictureFormat;
using kvtest::ArgbOf;
using kvtest::Bytes;
using kvtest::HeaderOf;
using kvtest::IndexedOf;
using kvtest::MultiOf;
using kvtest::ReadFile;
using kvtest::SingleOf;
namespace fs = std::filesystem;

// 16-bit pixels that come back unchanged from their picture files, as
// colours: a file made of them compiles to the same bytes even when every
// picture is encoded afresh.
std::vector<uint32_t> SurvivingColours() {
  // The colours are gathered in two passes over 16-bit AYUV values: at most four from 0xF000
  // upward, then more from 0x0000 upward until five are held in all. A value is kept only when it
  // converts to a picture colour and back to exactly itself. The low pass stops at five in total,
  // so it adds one colour if the high pass found four and more if it found fewer.
  std::vector<uint32_t> out;
  for (uint32_t v = 0xF000; v < 0x10000 && out.size() < 4; ++v) {
    const uint32_t c = kv::AyuvToPictureColour(uint16_t(v));
    if (kv::ArgbToAyuv16(c) == v) out.push_back(c);
  }
  for (uint32_t v = 0x0000; v < 0x1000 && out.size() < 5; ++v) {
    const uint32_t c = kv::AyuvToPictureColour(uint16_t(v));
    if (kv::ArgbToAyuv16(c) == v) out.push_back(c);
  }
  return out;
}

// Fills width * height bytes by cycling through values in runs of run bytes; run must not be zero
// and values must not be empty, since the index divides by both. For example, 301 x 2 with {1, 2,
// 3} and run 300 gives bytes 0 to 299 of 1, 300 to 599 of 2, and 600 to 601 of 3, so a run crosses
// the row end.
Bytes Stripes(uint32_t width, uint32_t height, std::initializer_list<uint8_t> values, uint32_t run) {
  Bytes b(size_t(width) * height);
  const std::vector<uint8_t> v(values);
  for (size_t i = 0; i < b.size(); ++i) b[i] = v[(i / run) % v.size()];
  return b;
}

// The same striping over the surviving colours. For 3 x 3 with run 2 the pixels read c0 c0 c1 c1
// c2 c2 c3 c3 c4, where cN is colour N, so the picture written and read back still encodes to the
// bytes unpack found.
std::vector<uint32_t> ColourStripes(uint32_t width, uint32_t height, uint32_t run) {
  const auto colours = SurvivingColours();
  std::vector<uint32_t> out(size_t(width) * height);
  for (size_t i = 0; i < out.size(); ++i) out[i] = colours[(i / run) % colours.size()];
  return out;
}

// Files laid out as compile writes them.
Bytes PairsFile() {
  // 8-bit single and multi-frame pictures under run-pair encoding, runs of
  // 300, odd widths, attributes that differ from the first picture's.
  return kv::BuildBitmapsFile(
      HeaderOf(kv::kBitmapsRunPairs2, 2, 3, 0x05),
      {SingleOf(IndexedOf(301, 2, Stripes(301, 2, {1, 2, 3}, 300))),
       SingleOf(IndexedOf(7, 3, Stripes(7, 3, {9, 9, 4}, 1)), 0x11, 0x0102),
       MultiOf({IndexedOf(5, 2, Stripes(5, 2, {7, 8}, 3)), IndexedOf(5, 2, Stripes(5, 2, {8, 7}, 2))}, {0x10, 0x20},
               0x05),
       SingleOf(ArgbOf(129, 2, ColourStripes(129, 2, 129)), 0x81, 0x0000),
       MultiOf({ArgbOf(3, 3, ColourStripes(3, 3, 2)), ArgbOf(3, 3, ColourStripes(3, 3, 4)),
                ArgbOf(3, 3, ColourStripes(3, 3, 1))},
               {0xAABBCCDD, 0, 0x1}),
       SingleOf(IndexedOf(1, 1, {255}), 0x81)});
}

// Sixteen sources in all, two for each of the 8 groups, so the header's count of 2 pictures per
// group matches the list.
Bytes LiteralFile() {
  // Run-literal pictures, 8 groups (every one is unpacked), a picture of a
  // kind without data and a multi-frame picture without frames.
  std::vector<kv::BitmapSource> pictures;
  for (int g = 0; g < 8; ++g) {
    // Each group's first picture is 33 x 3 and starts its stripes at index g with runs of 1 + g,
    // so the eight groups hold differing data and run lengths from 1 to 8.
    pictures.push_back(SingleOf(IndexedOf(33, 3, Stripes(33, 3, {uint8_t(g), 1, 1, 2}, 1 + uint32_t(g)))));
    // The second picture of each odd group is one of FlagsPict 0x00 with no picture attached, so
    // its 4 x 4 size is set on the source itself.
    kv::BitmapSource other;
    other.FlagsPict = 0x00;
    other.PixelPict = 8;
    other.width = 4;
    other.height = 4;
    // g % 2 is true for odd g: those groups get the data-less picture, and even groups get a
    // multi-frame picture with no frames and no frame values.
    pictures.push_back(g % 2 ? other : MultiOf({}, {}, 0x85));
  }
  return kv::BuildBitmapsFile(HeaderOf(kv::kBitmapsRunLiteral, 8, 2), pictures);
}

// One file to round-trip. exactWhenEncodedAfresh says whether compile, after forgetting what
// unpack wrote and so encoding each picture again, must still give the original bytes; the sample
// file is not held to that.
struct RoundTripCase {
  const char* label;
  Bytes (*file)();
  bool exactWhenEncodedAfresh;
  friend void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.label; }
};

class RoundTripTest : public kvtest::BitmapsWorkTest,
                      public ::testing::WithParamInterface<std::tuple<RoundTripCase, PictureFormat>> {};

TEST_P(RoundTripTest, UnpackThenCompileGivesTheSameFile) {
  const auto& [c, format] = GetParam();
  const Bytes original = c.file();
  put(original);
  const kv::BitmapsUnpackResult unpacked = unpack(format);
  // The message is only built when the check fails, so front() is read only when problems is not
  // empty.
  EXPECT_TRUE(unpacked.problems.empty()) << unpacked.problems.front();
  const kv::BitmapsCompileResult compiled = compile(format);
  // Compile is expected to recognise each picture file as the one unpack wrote and take its data
  // from bitmaps.bin rather than encode it.
  EXPECT_EQ(compiled.encoded, 0) << "every file is the one unpack wrote";
  EXPECT_EQ(ReadFile(mod()), original);

  // Only the two files made of surviving colours and the encoders' own layout can pass this second
  // check; the sample file skips it.
  if (c.exactWhenEncodedAfresh) {
    forgetOrigin();
    EXPECT_GT(compile(format).encoded, 0);
    EXPECT_EQ(ReadFile(mod()), original) << "the encoders write what compile wrote before";
  }
}

// Three files in two picture formats give six cases.
INSTANTIATE_TEST_SUITE_P(
    Files, RoundTripTest,
    ::testing::Combine(::testing::Values(RoundTripCase{"sample", kv::SampleBitmapsBin, false},
                                         RoundTripCase{"run-pair", PairsFile, true},
                                         RoundTripCase{"run-literal, 8 groups", LiteralFile, true}),
                       ::testing::Values(PictureFormat::Bmp, PictureFormat::Png)),
    [](const auto& info) {
      // The case name is picked by comparing the file function pointers, then the picture folder
      // name of the format is appended, so each of the six names differs.
      return std::string(std::get<0>(info.param).file == kv::SampleBitmapsBin ? "Sample"
                         : std::get<0>(info.param).file == PairsFile          ? "RunPair"
                                                                               : "RunLiteral") +
             std::string(kv::PictureFolderName(std::get<1>(info.param)));
    });

class UnpackTest : public kvtest::BitmapsWorkTest {};

// 24 single pictures fill two groups of 12; index 3, that is group 1 picture 004, becomes a
// two-frame picture with frame values 7 and 8.
TEST_F(UnpackTest, NamesTheTreeAndRecordsTheSettings) {
  std::vector<kv::BitmapSource> pictures;
  for (int i = 0; i < 2 * 12; ++i) pictures.push_back(SingleOf(IndexedOf(1, 1, {uint8_t(i)})));
  pictures[3] = MultiOf({IndexedOf(1, 1, {1}), IndexedOf(1, 1, {2})}, {7, 8}, 0x05);
  put(kv::BuildBitmapsFile(HeaderOf(kv::kBitmapsRunPairs3, 2, 12, 0x1F), pictures));
  unpack(PictureFormat::Png);
  const fs::path png = tree(PictureFormat::Png);
  // Picture numbers restart at 001 in each group, so index 18 is file 007 of Group #2.
  EXPECT_TRUE(fs::is_regular_file(png / "Group #2" / "007.png"));
  EXPECT_TRUE(fs::is_regular_file(png / "Group #2" / "012.png"));
  // A multi-frame picture is a folder named by its number, holding one file per frame, _000, _001
  // and so on, and no picture file of its own.
  EXPECT_TRUE(fs::is_regular_file(png / "Group #1" / "004" / "_001.png"));
  EXPECT_FALSE(fs::exists(png / "Group #1" / "004.png"));
  // ThreeDigits pads to three digits but keeps longer numbers whole.
  EXPECT_EQ(kv::ThreeDigits(100), "100");
  EXPECT_EQ(kv::ThreeDigits(1000), "1000");
  EXPECT_EQ(kv::FrameFileName(10, PictureFormat::Bmp), "_010.bmp");

  // The keys compile reads, in their forms.
  const kv::IniFile settings = ini();
  // Values are stored as text in fixed forms: the constant in 8 hex digits, header lengths and
  // FormatPict in 4, flags and bits in 2, and the counts in decimal. The picture attributes are
  // those of the first picture.
  const std::vector<std::pair<const char*, const char*>> keys = {
      {"FileConst", "0x03002345"}, {"LengthHeaderFile", "0x0020"}, {"LengthHeaderPict", "0x0010"},
      {"CountGroup", "2"},         {"CountPicture", "12"},         {"FormatBitmaps", "0x1F"},
      {"FlagsPict", "0x01"},       {"PixelPict", "0x08"},          {"FormatPict", "0x0007"},
      {"TrColPict", "0x00000000"}};
  for (const auto& [key, value] : keys) EXPECT_EQ(settings.read("BITMAPS", key, ""), value) << key;
  // ReadFrames gives the frame values of the multi-frame picture from the settings.
  EXPECT_EQ(kv::ReadFrames(settings), (std::vector<uint32_t>{7, 8}));

  // A second unpack replaces the frame values and leaves no stale frame
  // file for compile to pick up.
  pictures[3] = MultiOf({IndexedOf(1, 1, {1})}, {9}, 0x05);
  put(kv::BuildBitmapsFile(HeaderOf(kv::kBitmapsRunPairs3, 2, 12, 0x1F), pictures));
  unpack(PictureFormat::Png);
  EXPECT_EQ(kv::ReadFrames(settings), (std::vector<uint32_t>{9}));
  EXPECT_FALSE(fs::exists(png / "Group #1" / "004" / "_001.png"));
  compile(PictureFormat::Png);
  // Compiling the tree from the second unpack gives back the second bitmaps.bin byte for byte.
  EXPECT_EQ(ReadFile(mod()), ReadFile(bin()));
}

TEST_F(UnpackTest, ReportsWhatItCannotWriteWholeAndKeepsItForCompile) {
  // Picture 1: data that ends after one row of two. Picture 2: 4 bits per
  // pixel with data. Picture 3: no pixels.
  kvtest::LeBytes f;
  // A 32-byte header: constant, header lengths 32 and 16, one group of three pictures, format 0,
  // then 19 zero bytes.
  f.u32(kv::kBitmapsRunPairs2).u16(32).u16(16).u16(1).u16(3).u8(0).zeros(19);
  // Three 16-byte entries end the table at 32 + 48 = 80. Each picture follows the last: 80 + 18 =
  // 98 and 98 + 19 = 117, the lengths being the 16-byte picture header plus its data.
  f.u32(80).u32(16 + 2).zeros(8).u32(98).u32(16 + 3).zeros(8).u32(117).u32(16).zeros(8);
  // A 2 x 2 8-bit picture whose data [1, 6] is a single pair giving two pixels of index 6, so only
  // the first row is present.
  f.u8(0x01).u8(8).u16(2).u16(2).u16(0).u32(0).u32(2).u8(0x01).u8(6);
  // A 2 x 2 picture of 4 bits per pixel with three data bytes.
  f.u8(0x01).u8(4).u16(2).u16(2).u16(0).u32(0).u32(3).u8(1).u8(2).u8(3);
  // A 16-bit picture 0 pixels wide and 9 high, with no data.
  f.u8(0x01).u8(16).u16(0).u16(9).u16(0).u32(0).u32(0);
  put(f.b);
  const auto result = unpack();
  ASSERT_EQ(result.problems.size(), 3u);
  EXPECT_NE(result.problems[0].find("Group #1 picture 001: the data ends before the picture is complete"),
            std::string::npos);
  EXPECT_NE(result.problems[1].find("picture 002: 4 bits per pixel cannot be shown"), std::string::npos);
  EXPECT_NE(result.problems[2].find("picture 003: 0 x 9 pixels"), std::string::npos);
  // Only picture 1 is written as a file; the other two are listed as problems.
  EXPECT_EQ(result.pictures, 1);
  const kv::Picture first = kv::ReadPicture(tree(PictureFormat::Bmp) / "Group #1" / "001.bmp");
  // The missing second row is written as index 0.
  EXPECT_EQ(first.indices, (Bytes{6, 6, 0, 0}));

  // Pictures 2 and 3 have no files, so compile takes their bytes from bitmaps.bin, and the result
  // equals the hand-built file.
  compile();
  EXPECT_EQ(ReadFile(mod()), f.b) << "pictures without files are copied from bitmaps.bin";

  // Without the bitmaps.bin they came from, the 4-bit picture's data is lost: refused.
  Bytes changed = f.b;
  // Byte 31 is the last byte of the 32-byte header, so bitmaps.bin is no longer the file unpack
  // read and cannot serve as the source of picture 2's data.
  changed[31] = 1;  // AlignHeader
  put(changed);
  // Removing the earlier bitmaps.mod lets the next check show that the refused compile writes
  // none.
  fs::remove(mod());
  EXPECT_TRUE(kvtest::Refuses([&] { compile(); }, kv::ErrorKind::NotFound, kv::kBitmapsError,
                              "Group #1 picture 002: its data was not unpacked"));
  EXPECT_FALSE(fs::exists(mod()));
}

TEST_F(UnpackTest, ListsFoldersItCannotCreate) {
  put(kv::SampleBitmapsBin());
  // A plain file stands where the Group #2 folder would be created.
  kvtest::WriteFile(bitmaps() / "BMP" / "Group #2", Bytes{1});  // a file where the folder goes
  const auto result = unpack();
  ASSERT_EQ(result.problems.size(), 1u);
  EXPECT_EQ(result.problems[0].rfind("Group #2: ", 0), 0u) << result.problems[0];
  // The problem names the group it concerns, and the pictures of group 1 are still written.
  EXPECT_EQ(result.pictures, 4) << "group 1 is written all the same";
}

// A symbolic link below the bitmaps folder is never written through, nor
// are stale frames removed through it: at the BMP or PNG folder the unpack
// is refused before it writes; at a group or frame folder that group or
// picture is listed and the rest is written.
TEST_F(UnpackTest, SymbolicLinksBelowTheBitmapsFolderAreNotWrittenThrough) {
  std::vector<kv::BitmapSource> pictures;
  // Two groups of 12 pictures, with group 1 picture 004 a multi-frame picture of one frame.
  for (int i = 0; i < 2 * 12; ++i) pictures.push_back(SingleOf(IndexedOf(1, 1, {uint8_t(i)})));
  pictures[3] = MultiOf({IndexedOf(1, 1, {1})}, {7}, 0x05);
  put(kv::BuildBitmapsFile(HeaderOf(kv::kBitmapsRunPairs3, 2, 12, 0x1F), pictures));
  const fs::path elsewhere = dir / "elsewhere";
  fs::create_directories(elsewhere);
  // A decoy in the link target named like a stale frame file; the final checks show it was neither
  // removed nor joined by anything else.
  kvtest::WriteFile(elsewhere / "_003.png", Bytes{1});  // looks like a stale frame
  const fs::path png = tree(PictureFormat::Png);
  fs::create_directories(bitmaps());

  // When the PNG folder itself is a link, the whole unpack is refused before anything is written.
  fs::create_directory_symlink(elsewhere, png);
  EXPECT_TRUE(kvtest::Refuses([&] { unpack(PictureFormat::Png); }, kv::kBitmapsError, "is a symbolic link"));
  // fs::remove on a symlink removes the link, not the folder it points to.
  fs::remove(png);

  fs::create_directories(png / "Group #1");
  fs::create_directory_symlink(elsewhere, png / "Group #2");
  // Both the Group #2 folder and the frame folder of group 1 picture 004 are now links to the same
  // place.
  fs::create_directory_symlink(elsewhere, png / "Group #1" / "004");
  const auto result = unpack(PictureFormat::Png);
  // Problems come in file order: the picture of group 1 first, then group 2.
  ASSERT_EQ(result.problems.size(), 2u);
  EXPECT_EQ(result.problems[0].rfind("Group #1 picture 004: ", 0), 0u) << result.problems[0];
  EXPECT_EQ(result.problems[1].rfind("Group #2: ", 0), 0u) << result.problems[1];
  EXPECT_NE(result.problems[1].find("is a symbolic link"), std::string::npos) << result.problems[1];
  // Group 1's 12 pictures less the linked picture 004 give 11; group 2 writes none.
  EXPECT_EQ(result.pictures, 11) << "the rest of group 1 is written";
  // The target still holds exactly one entry, the decoy.
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::exists(elsewhere / "_003.png"));
}

// A bitmaps.bin of one group: a 9 x 5 8-bit picture and a 7 x 4 16-bit one,
// the pictures the fixture files hold.
const Bytes kEight = {9,  9,  9,  12, 12, 15, 15, 15, 16, 16, 200, 200, 200, 200, 9,  12, 15, 16, 15, 15, 15, 15, 15,
                      15, 15, 15, 15, 12, 9,  12, 9,  12, 9,  12,  9,   12,  200, 200, 16, 16, 16, 16, 16, 200, 200};
// 28 colours, 7 x 4 in row order, mixing opaque, half-alpha and fully transparent values.
const std::vector<uint32_t> kSixteen = {
    0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0x800000FF, 0x800000FF, 0x00000000, 0xFFFFFFFF,
    0x00000000, 0x00000000, 0x00000000, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFFFFFFFF,
    0x80FF0000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFF0000FF, 0x80FFFFFF, 0xFF0000FF, 0x80FFFFFF, 0xFF0000FF, 0x80FFFFFF, 0xFF0000FF};

// A picture file made by another program, copied over picture 1 or 2 of the unpacked tree.
struct EditedCase {
  const char* fixture;
  int picture;  // 1: the 8-bit one, 2: the 16-bit one
  // Expected data of the compiled picture, or the refusal's detail.
  uint32_t width, height;
  // A part of the expected error detail; null means compile must succeed, and width and height are
  // then the expected size.
  const char* refusal = nullptr;
  bool opaque = false;  // a 16-bit picture saved without alpha
  friend void PrintTo(const EditedCase& c, std::ostream* os) { *os << c.fixture; }
};

class EditedPictureTest : public kvtest::BitmapsWorkTest, public ::testing::WithParamInterface<EditedCase> {};

TEST_P(EditedPictureTest, CompilesExactlyOrIsRefusedNamingTheFile) {
  const EditedCase& c = GetParam();
  // One run-literal group: picture 1 holds kEight as 9 x 5 indices and picture 2 holds kSixteen as
  // 7 x 4 colours.
  put(kv::BuildBitmapsFile(HeaderOf(kv::kBitmapsRunLiteral, 1, 2),
                           {SingleOf(IndexedOf(9, 5, kEight)), SingleOf(ArgbOf(7, 4, kSixteen), 0x81)}));
  const std::string name(c.fixture);
  // The fixture's extension picks both the format of the unpack and the folder compiled.
  const PictureFormat format = name.ends_with(".png") ? PictureFormat::Png : PictureFormat::Bmp;
  unpack(format);
  const fs::path target = tree(format) / "Group #1" / kv::PictureFileName(c.picture, format);
  fs::copy_file(fs::path(KV_TESTS_DIR) / "resources/bitmaps/fixtures" / name, target,
                fs::copy_options::overwrite_existing);
  // A refused compile must write no bitmaps.mod.
  if (c.refusal) {
    EXPECT_TRUE(kvtest::Refuses([&] { compile(format); }, kv::kPictureError, c.refusal));
    EXPECT_FALSE(fs::exists(mod()));
    return;
  }
  const kv::BitmapsCompileResult result = compile(format);
  // Only the replaced file differs from what unpack wrote, so exactly one picture is encoded.
  EXPECT_EQ(result.encoded, 1);
  const kv::BitmapsFile compiled = kv::ReadBitmapsFile(mod());
  const kv::BitmapPicture& p = compiled.at(1, c.picture);
  EXPECT_EQ(p.header.WidthPict, c.width);
  EXPECT_EQ(p.header.HeigthPict, c.height);
  const auto data = compiled.data(p);
  Bytes expected;
  // A fixture that kept the 9 x 5 size must give the indices of kEight exactly.
  if (c.picture == 1 && c.width == 9) {
    expected = kv::EncodeRunLiteral8(kEight, 9, 5);
  } else if (c.picture == 1) {
    Bytes resized(12 * 7);
    const uint8_t cycle[5] = {9, 12, 15, 16, 200};
    // The resized 12 x 7 fixture is expected to hold a diagonal pattern: each row is the cycle of
    // five indices shifted by one, so row 0 starts at 9 and row 1 at 12.
    for (size_t i = 0; i < resized.size(); ++i) resized[i] = cycle[(i % 12 + i / 12) % 5];
    expected = kv::EncodeRunLiteral8(resized, 12, 7);
  } else {
    std::vector<uint32_t> colours = kSixteen;
    // A picture saved without alpha reads back fully opaque, so every expected colour gets alpha
    // 0xFF; for example 0x800000FF becomes 0xFF0000FF and 0x00000000 becomes 0xFF000000.
    if (c.opaque)
      for (uint32_t& v : colours) v |= 0xFF000000;
    expected = kv::EncodeRuns16(colours, 7, 4);
  }
  EXPECT_EQ(Bytes(data.begin(), data.end()), expected);
}

// Eight 8-bit fixtures that compile, the resized one, three refusals, and four 16-bit fixtures,
// the last of them saved without alpha.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, EditedPictureTest,
    ::testing::Values(EditedCase{"eight_pil_p.png", 1, 9, 5}, EditedCase{"eight_pil_p.bmp", 1, 9, 5},
                      EditedCase{"eight_topdown.bmp", 1, 9, 5}, EditedCase{"eight_pil_rgb.png", 1, 9, 5},
                      EditedCase{"eight_pil_rgba.png", 1, 9, 5}, EditedCase{"eight_im_png8.png", 1, 9, 5},
                      EditedCase{"eight_im_bmp24.bmp", 1, 9, 5}, EditedCase{"eight_im_bmp32.bmp", 1, 9, 5},
                      EditedCase{"eight_resized.png", 1, 12, 7},
                      EditedCase{"eight_foreign.png", 1, 0, 0, "the colour #123456, not in the colour table, at (4, 2)"},
                      EditedCase{"eight_translucent.png", 1, 0, 0, "a translucent pixel (alpha 128) at (1, 3)"},
                      EditedCase{"eight_im_bmp4.bmp", 1, 0, 0, "001.bmp\": 4-bit pixels are not supported"},
                      EditedCase{"sixteen_pil_rgba.png", 2, 7, 4}, EditedCase{"sixteen_pil_p.png", 2, 7, 4},
                      EditedCase{"sixteen_im_bmp32.bmp", 2, 7, 4}, EditedCase{"sixteen_pil_rgb.png", 2, 7, 4, nullptr, true}));

// Adds a file of two groups, unpacked to BMP, and a way to reach each group folder.
class CompileTest : public kvtest::BitmapsWorkTest {
 protected:
  // Two groups of ten pictures: 8-bit singles and, as picture 2 of group 1,
  // a 16-bit picture of two frames.
  void putTwoGroups() {
    std::vector<kv::BitmapSource> pictures;
    // Twenty 3 x 1 indexed pictures; index 1, picture 2 of group 1, is then replaced by a 2 x 1
    // picture of two frames with frame values 5 and 6 and the default multi-frame flags 0x85.
    for (int i = 0; i < 20; ++i) pictures.push_back(SingleOf(IndexedOf(3, 1, {uint8_t(i), 1, 1})));
    pictures[1] = MultiOf({ArgbOf(2, 1, {0xFFFFFFFF, 0xFF000000}), ArgbOf(2, 1, {0xFF000000, 0xFFFFFFFF})}, {5, 6});
    put(kv::BuildBitmapsFile(HeaderOf(kv::kBitmapsRunLiteral, 2, 10), pictures));
    unpack();
  }
  fs::path group(int g) const { return tree(PictureFormat::Bmp) / kv::GroupFolderName(g); }
};

TEST_F(CompileTest, OffsetsFollowTheTableAndFramesFollowTheFiles) {
  putTwoGroups();
  // The frame folder of group 1 picture 002.
  const fs::path frames = group(1) / "002";
  // A third frame, as a user adds it; frame 0 edited.
  kv::WritePicture(frames / "_002.bmp", ArgbOf(2, 1, {0xFF0000FF, 0xFF0000FF}), PictureFormat::Bmp);
  kv::WritePicture(frames / "_000.bmp", ArgbOf(2, 1, {0xFFFF0000, 0xFFFF0000}), PictureFormat::Bmp);
  const kv::BitmapsCompileResult result = compile();
  // kept counts the 19 unchanged pictures plus the unchanged frame 1; the edited frame 0 and the
  // new frame 2 are the two encoded.
  EXPECT_EQ(result.pictures, 20);
  EXPECT_EQ(result.kept, 20) << "19 pictures and frame 1";
  EXPECT_EQ(result.encoded, 2);

  const kv::BitmapsFile out = kv::ReadBitmapsFile(mod());
  // The first picture follows the 32-byte header and 20 entries of 16 bytes: 320 + 32 = 352.
  EXPECT_EQ(out.pictures.front().entry.OffsetPictFile, 20u * 16 + 32);
  const kv::BitmapPicture& multi = out.at(1, 2);
  EXPECT_EQ(multi.header.FlagsPict, 0x85);
  ASSERT_EQ(multi.frames.size(), 3u);
  // The data starts with 8 bytes before the frames, and each frame adds its 36-byte header and its
  // own data.
  uint32_t length = 8;
  for (uint32_t f = 0; f < 3; ++f) {
    const kv::TFramePicture& h = multi.frames[f].header;
    EXPECT_EQ(h.NumberFrame, f);
    EXPECT_EQ(h.DW_5_xxxMulti, f);
    // Frame values follow each frame's place: frames 0 and 1 keep 5 and 6, and the added frame 2
    // gets 0.
    EXPECT_EQ(h.DW_3_xxxMulti, f == 0 ? 5u : f == 1 ? 6u : 0u) << "a new frame has no value of its own";
    length += 36 + h.LengthFrame;
  }
  EXPECT_EQ(multi.header.LengthDataPic, length);
  // The entry's length adds the 16-byte picture header to the picture data.
  EXPECT_EQ(multi.entry.LengthPictFile, length + 16);
  EXPECT_EQ(Bytes(out.data(multi.frames[0]).begin(), out.data(multi.frames[0]).end()),
            kv::EncodeRuns16(std::vector<uint32_t>{0xFFFF0000, 0xFFFF0000}, 2, 1));
}

TEST_F(CompileTest, ThePictureFormatFollowsTheChosenFolder) {
  putTwoGroups();
  // The same pictures now exist as PNG too; deleting the BMP tree leaves only the PNG folder to
  // compile from.
  unpack(PictureFormat::Png);
  fs::remove_all(tree(PictureFormat::Bmp));
  // Format Bmp is asked for but the folder is the PNG tree; the result reports PNG and compiles
  // the same bytes.
  const auto result = compile(PictureFormat::Bmp, tree(PictureFormat::Png));
  EXPECT_EQ(result.format, PictureFormat::Png);
  EXPECT_EQ(ReadFile(mod()), ReadFile(bin()));
  // A folder with no format name keeps the format given.
  EXPECT_EQ(kv::FormatForFolder(dir / "Elsewhere", PictureFormat::Png), PictureFormat::Png);
  // Folder names match in exact case only, with or without a trailing separator.
  EXPECT_EQ(kv::FormatForFolder(dir / "bmp" / "", PictureFormat::Png), PictureFormat::Png) << "exact case only";
  EXPECT_EQ(kv::FormatForFolder(dir / "BMP" / "", PictureFormat::Png), PictureFormat::Bmp);
}

TEST_F(CompileTest, AttributesOfTheFirstPictureWithoutTheRecords) {
  putTwoGroups();
  kv::IniFile settings = ini();
  // Both the picture records and the origin are erased, so compile has neither stored attributes
  // nor stored data.
  settings.eraseSection(kv::bitmaps_ini::kPicturesSection);
  forgetOrigin();
  // Every picture gets the first one's 8-bit attributes: the two-frame
  // picture's colours are looked up in the colour table.
  fs::remove_all(group(1) / "002");
  fs::create_directories(group(1) / "002");
  kv::WritePicture(group(1) / "002" / "_000.bmp", ArgbOf(2, 1, {0xFFFFFFFF, 0xFF0000FF}), PictureFormat::Bmp);
  compile();
  const kv::BitmapsFile out = kv::ReadBitmapsFile(mod());
  EXPECT_EQ(out.at(1, 2).header.FlagsPict, 0x05);
  EXPECT_EQ(out.at(1, 2).header.PixelPict, 8);
  // The frame values section is kept, and values go by place in the file, so frame 0 gets 5.
  EXPECT_EQ(out.at(1, 2).frames.at(0).header.DW_3_xxxMulti, 5u) << "frame values by their place in the file";
}

TEST_F(CompileTest, CountsPicturesAsFilesOrFolders) {
  // One group of eight pictures, checked against a folder with only picture 007 as a file and 008
  // as a folder.
  const kv::TBitmapHeader header = HeaderOf(kv::kBitmapsRunLiteral, 1, 8);
  const fs::path folder = dir / "BMP";
  kvtest::WriteFile(folder / "Group #1" / "007.bmp", Bytes{});
  fs::create_directories(folder / "Group #1" / "008");
  kv::ImageFolderCheck check = kv::CheckImageFolders(header, folder, PictureFormat::Bmp);
  // The detail lists every missing picture, 001 to 006.
  EXPECT_EQ(check.result, 3);
  EXPECT_EQ(check.detail, "Group #1 of \"" + kv::PathToUtf8(folder) + "\" lacks pictures 001, 002, 003, 004, 005, 006");
  for (int p = 1; p <= 6; ++p) kvtest::WriteFile(folder / "Group #1" / kv::PictureFileName(p, PictureFormat::Bmp), Bytes{});
  EXPECT_EQ(kv::CheckImageFolders(header, folder, PictureFormat::Bmp).result, 0);
  // The check counts only files of the format asked for, so 007.bmp is missed when checking PNG.
  EXPECT_EQ(kv::CheckImageFolders(header, folder, PictureFormat::Png).result, 3) << "007.bmp is not a PNG picture";
}

// A way to spoil the unpacked tree or settings before compile, the expected error message and part
// of its detail. bitmapsFolder makes compile get the bitmaps folder itself as its folder.
struct CompileRefusal {
  const char* label;
  void (*spoil)(kvtest::BitmapsWorkTest& t, const fs::path& tree, kv::IniFile& ini);
  const char* message;
  const char* detail;
  bool bitmapsFolder = false;
  friend void PrintTo(const CompileRefusal& c, std::ostream* os) { *os << c.label; }
};

class CompileRefusalTest : public CompileTest, public ::testing::WithParamInterface<CompileRefusal> {};

TEST_P(CompileRefusalTest, WritesNothing) {
  const CompileRefusal& c = GetParam();
  putTwoGroups();
  // A bitmaps.mod already present must come through each refusal unchanged.
  kvtest::WriteFile(mod(), Bytes{1, 2, 3});  // an older bitmaps.mod stays as it is
  kv::IniFile settings = ini();
  c.spoil(*this, tree(PictureFormat::Bmp), settings);
  EXPECT_TRUE(kvtest::Refuses([&] { compile(PictureFormat::Bmp, c.bitmapsFolder ? bitmaps() : fs::path()); },
                              c.message, c.detail));
  EXPECT_EQ(ReadFile(mod()), (Bytes{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompileRefusalTest,
    ::testing::Values(
        CompileRefusal{"the bitmaps folder itself", [](auto&, const fs::path&, kv::IniFile&) {}, kv::kSelectFolderError,
                       "is the bitmaps folder itself", true},
        CompileRefusal{"no group folder",
                       [](auto&, const fs::path& tree, kv::IniFile&) {
                         // Renaming both groups leaves the tree with none of the folders it needs.
                         fs::rename(tree / "Group #1", tree / "g1");
                         fs::rename(tree / "Group #2", tree / "g2");
                       },
                       kv::kFoldersNotFound, "holds none of the folders Group #1 to Group #2"},
        CompileRefusal{"a missing group folder",
                       [](auto&, const fs::path& tree, kv::IniFile&) { fs::rename(tree / "Group #1", tree / "g1"); },
                       kv::kFolderCountError, "lacks Group #1"},
        CompileRefusal{"a missing picture",
                       [](auto&, const fs::path& tree, kv::IniFile&) { fs::remove(tree / "Group #2" / "010.bmp"); },
                       kv::kFileCountError, "Group #2 of"},
        CompileRefusal{"no unpack yet",
                       [](auto&, const fs::path&, kv::IniFile& ini) { ini.eraseSection("BITMAPS"); },
                       kv::kBitmapsSettingsError, "unpack bitmaps.bin first"},
        CompileRefusal{"header lengths other than 32 and 16",
                       [](auto&, const fs::path&, kv::IniFile& ini) {
                         // Only header lengths 32 and 16 are accepted.
                         ini.write("BITMAPS", "LengthHeaderFile", "0x0030");
                       },
                       kv::kBitmapsSettingsError, "LengthHeaderFile 0x0030"},
        CompileRefusal{"a frame of another size than frame 0",
                       [](auto&, const fs::path& tree, kv::IniFile&) {
                         // Frame 1 becomes 3 x 1 while frame 0 stays 2 x 1.
                         kv::WritePicture(tree / "Group #1" / "002" / "_001.bmp", ArgbOf(3, 1, {0, 0, 0}),
                                          PictureFormat::Bmp);
                       },
                       kv::kPictureError, "_001.bmp\": 3 x 1 pixels, while frame 0 of its picture"},
        CompileRefusal{"a picture record that does not read",
                       [](auto&, const fs::path&, kv::IniFile& ini) {
                         // A record of two fields does not read as a picture.
                         ini.write("BITMAPS_PICTURES", "2.3", "0x01 0x08");
                       },
                       kv::kBitmapsSettingsError, "2.3: \"0x01 0x08\" does not read as a picture"},
        CompileRefusal{"a single picture where only frames can be",
                       [](auto&, const fs::path&, kv::IniFile& ini) {
                         // Picture 1.3 is recorded as a plain file with FlagsPict 0x00, a form the
                         // refusal says that flag value does not have.
                         ini.write("BITMAPS_PICTURES", "1.1", "0x11 0x08 0x0007 0x00000000 3x1 frames 1");
                         ini.write("BITMAPS_PICTURES", "1.3", "0x00 0x08 0x0007 0x00000000 3x1 file");
                       },
                       kv::kBitmapsSettingsError, "picture 003: FlagsPict 0x00 has no single-picture form"}));

TEST_F(CompileTest, ACancelLeavesNoFile) {
  putTwoGroups();
  kvtest::RecordingProgress progress;
  // Compile is cancelled by the progress object after three steps, before it could write
  // bitmaps.mod.
  progress.cancelAfter = 3;
  kv::BitmapsCompileRequest r;
  r.folder = tree(PictureFormat::Bmp);
  r.bitmapsFolder = bitmaps();
  r.romFolder = rom();
  r.colours = kv::DefaultColours();
  EXPECT_TRUE(kvtest::Refuses([&] { kv::CompileBitmaps(r, ini(), progress); }, kv::ErrorKind::Cancelled,
                              kv::kCancelledText));
  EXPECT_FALSE(fs::exists(mod()));
  // The progress maximum is the count of pictures, 20.
  EXPECT_EQ(progress.maximum, 20);
}

}  // namespace
