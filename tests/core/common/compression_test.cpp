/*
 * Tests gzip handling of sections. DecompressSectionFile unpacks a section's gzip member into the
 * section's folder and writes a record, kept under the unpacked file's name in the settings file,
 * of the section's name, its header fields and the member's MTIME and OS. CompressToSection uses
 * that record to name its output and rebuild the header, then deletes it. Other tests cover how
 * stored names are kept inside the folder, refusal of non-gzip and damaged data, the limits on
 * inflated size, fill after the member, and cancellation leaving no file. The fixture's settings
 * file is set in SetUp, after the base class has created dir.
 */
#include "core/common/compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "core/common/byte_io.h"
#include "core/common/crc32.h"
#include "core/common/error.h"
#include "core/common/gzip.h"
#include "core/common/progress.h"
#include "support/image_builder.h"

namespace {

using kvtest::Bytes;
using kvtest::ReadFile;

using kvtest::GzipMember;

Bytes Gunzip(std::span<const uint8_t> data) {
  z_stream zs{};
  // Adding 16 to MAX_WBITS makes zlib expect a gzip wrapper.
  inflateInit2(&zs, 16 + MAX_WBITS);
  // The fixed 4 MiB buffer and the single Z_FINISH call handle only a complete member whose output
  // fits in 4 MiB. The 200000 bytes used here fit.
  Bytes out(1 << 22);
  zs.next_in = const_cast<Bytef*>(data.data());
  zs.avail_in = uInt(data.size());
  zs.next_out = out.data();
  zs.avail_out = uInt(out.size());
  EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

class CompressionTest : public kvtest::TempDirTest {
 protected:
  kv::IniFile ini{""};
  kv::NoProgress none;
  std::string Decompress(const kv::fs::path& file) { return kv::DecompressSectionFile(file, ini, none).name; }
  kv::fs::path Compress(const kv::fs::path& file) { return kv::CompressToSection(file, ini, none).output; }
  void SetUp() override {
    kvtest::TempDirTest::SetUp();
    // dir is valid only after the base SetUp, so the settings file is assigned here rather than at
    // its declaration.
    ini = kv::IniFile(dir / "kv.ini");
  }
  // The six fields get distinct non-zero values, so each one can be traced into the rebuilt
  // header.
  kvtest::HeaderFields Fields() {
    kvtest::HeaderFields f;
    f.version = 0x00030001;
    f.date = 0x07DF0C1F;
    f.memAdress = 0xC0100000;
    f.flag = 0x11;
    f.magicConst = 0x22;
    f.unknownFlag = 0x33;
    return f;
  }
};

TEST_F(CompressionTest, DecompressThenCompressRestoresTheSection) {
  const Bytes content = kvtest::Pattern(200000);
  // The member carries MTIME 0x12345678 and OS 3, which the record must keep.
  kvtest::WriteFile(dir / "Dsp.bin", kvtest::Section(GzipMember(content, "dsp_fw.bin", 0x12345678, 3), Fields()));

  const kv::DecompressResult unpacked = kv::DecompressSectionFile(dir / "Dsp.bin", ini, none);
  EXPECT_EQ(unpacked.name, "dsp_fw.bin");
  EXPECT_EQ(unpacked.statusText(), "File \"dsp_fw.bin\" unpacked");
  EXPECT_EQ(ReadFile(dir / "dsp_fw.bin"), content);
  EXPECT_EQ(ini.read("dsp_fw.bin", "SectionName", ""), "Dsp.bin");
  EXPECT_EQ(ini.read("dsp_fw.bin", "Version", ""), "00030001");
  EXPECT_EQ(ini.read("dsp_fw.bin", "ModTime", ""), "12345678");
  // The version and MTIME are recorded as eight hex digits and the OS as two.
  EXPECT_EQ(ini.read("dsp_fw.bin", "OS", ""), "03");
  // The record's SectionName Dsp.bin maps to the output name Dsp.mod.
  EXPECT_EQ(kv::PackedFileName(ini, "dsp_fw.bin"), "Dsp.mod");

  const kv::CompressResult packed = kv::CompressToSection(dir / "dsp_fw.bin", ini, none);
  const auto out = packed.output;
  EXPECT_EQ(out.filename(), "Dsp.mod");
  EXPECT_EQ(packed.statusText(), "File \"dsp_fw.bin\" compressed");
  const Bytes mod = ReadFile(out);
  const kv::TSectionHeader h = kv::TSectionHeader::parse(mod);
  EXPECT_EQ(h.Version, 0x00030001u);
  EXPECT_EQ(h.Date, 0x07DF0C1Fu);
  EXPECT_EQ(h.MemAdress, 0xC0100000u);
  EXPECT_EQ(h.Flag, 0x11u);
  EXPECT_EQ(h.MagicConst, 0x22u);
  EXPECT_EQ(h.UnknownFlag, 0x33u);
  // Length counts only the payload after the 256-byte section header.
  EXPECT_EQ(h.Length, mod.size() - 256);
  const std::span<const uint8_t> gz(mod.data() + 256, mod.size() - 256);
  EXPECT_EQ(h.Crc32, kv::Crc32Buf(gz));
  // In a gzip header, bytes 4 to 7 hold MTIME, byte 8 holds XFL and byte 9 holds OS.
  EXPECT_EQ(kv::LoadU32(gz.data() + 4), 0x12345678u) << "recorded MTIME restored";
  EXPECT_EQ(gz[9], 3) << "recorded OS restored";
  EXPECT_EQ(gz[8], 2) << "XFL says maximum compression";
  EXPECT_EQ(Gunzip(gz), content);
  EXPECT_FALSE(ini.hasSection("dsp_fw.bin")) << "the record is used up";

  // A second compression finds no record.
  EXPECT_EQ(Compress(dir / "dsp_fw.bin").filename(), "#.mod");
  const kv::TSectionHeader h2 = kv::TSectionHeader::parse(ReadFile(dir / "#.mod"));
  EXPECT_EQ(h2.Version, 0u);
  EXPECT_EQ(h2.Flag, 0u);
}

TEST_F(CompressionTest, StoredNamesNeverLeaveTheFolder) {
  struct Case {
    const char* stored;
    const char* written;
  } cases[] = {{"../../evil.bin", "evil.bin"},      {"C:\\fw\\x.bin", "x.bin"}, {"/etc/passwd", "passwd"},
               {"..", "Dsp.payload"},                {nullptr, "Dsp.payload"},  {"Dsp.bin", "Dsp.payload"},
               {"dir/", "Dsp.payload"},
               // The name also keys the record, which must read back under it.
               {"  lead.bin ", "lead.bin"},          {"a]b.bin", "Dsp.payload"},
               // Files of the sections folder that the next compile reads.
               {"Hdr.bin", "Dsp.payload"},           {"hdr.BIN", "Dsp.payload"}, {"FW.mod", "Dsp.payload"},
               {"KV.INI", "Dsp.payload"},            {"Pri.bin", "Dsp.payload"}, {"rom1.MOD", "Dsp.payload"},
               {"x-5.bin", "Dsp.payload"},           {"dir/Sec.mod", "Dsp.payload"}, {"Ads.bin", "Dsp.payload"},
               {"Pri.bin.orig", "Pri.bin.orig"},     {"Hdr.txt", "Hdr.txt"},     {"Rom3.bin", "Rom3.bin"}};
  for (const auto& c : cases) {
    // Each case rewrites the same section, so every run starts from the same input.
    kvtest::WriteFile(dir / "sec" / "Dsp.bin", kvtest::Section(GzipMember(Bytes{1, 2, 3}, c.stored)));
    EXPECT_EQ(Decompress(dir / "sec" / "Dsp.bin"), c.written) << (c.stored ? c.stored : "(none)");
    EXPECT_EQ(ReadFile(dir / "sec" / c.written), (Bytes{1, 2, 3}));
    // The record is keyed by the name actually written, so a later compress finds it under that
    // name.
    EXPECT_EQ(ini.read(c.written, "SectionName", ""), "Dsp.bin") << "record and file agree";
  }
  EXPECT_FALSE(kv::fs::exists(dir / "evil.bin"));
}

TEST_F(CompressionTest, RefusesPayloadsThatAreNotGzip) {
  // The first two bytes are the gzip magic, but the method byte is 9, not 8 (deflate), so the data
  // is refused as not gzip.
  kvtest::WriteFile(dir / "Pri.bin", kvtest::Section(Bytes{0x1F, 0x8B, 0x09, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(kvtest::Refuses([&] { Decompress(dir / "Pri.bin"); }, "File firmware ERROR !", "not gzip data"));
  // A refusal creates no settings file at all.
  EXPECT_FALSE(ini.exists()) << "nothing recorded";
}

TEST_F(CompressionTest, DamagedStreamFailsAndKeepsEarlierFiles) {
  Bytes good = GzipMember(kvtest::Pattern(5000), "a.bin");
  Bytes damaged = GzipMember(kvtest::Pattern(5000), "b.bin");
  damaged.resize(damaged.size() / 2);  // truncated member
  Bytes corrupt = GzipMember(kvtest::Pattern(5000), "c.bin");
  // Flipping byte 20 damages the deflate data while leaving the gzip header intact.
  corrupt[20] ^= 0xFF;
  kvtest::WriteFile(dir / "A.bin", kvtest::Section(good));
  kvtest::WriteFile(dir / "B.bin", kvtest::Section(damaged));
  kvtest::WriteFile(dir / "Plain.bin", kvtest::Section("not compressed"));
  // The refusal names B.bin. A.bin was already unpacked before it, and the plain section is not
  // treated as gzip.
  EXPECT_TRUE(kvtest::Refuses([&] { kv::DecompressSections(dir, ini, none); }, "Gzip data ERROR !", "B.bin"));
  EXPECT_EQ(ReadFile(dir / "a.bin"), kvtest::Pattern(5000)) << "written before the failure";
  EXPECT_FALSE(kv::fs::exists(dir / "b.bin")) << "no half-decompressed file";

  kvtest::WriteFile(dir / "C.bin", kvtest::Section(corrupt));
  EXPECT_TRUE(
      kvtest::Refuses([&] { Decompress(dir / "C.bin"); }, kv::ErrorKind::Damaged, "Gzip data ERROR !", "C.bin at 0x"));
  EXPECT_FALSE(kv::fs::exists(dir / "c.bin"));
}

TEST_F(CompressionTest, DecompressSectionsSkipsPlainSections) {
  kvtest::WriteFile(dir / "Dsp.bin", kvtest::Section(GzipMember(Bytes{9, 9}, "d.bin")));
  kvtest::WriteFile(dir / "Pri.bin", kvtest::Section(kvtest::Pattern(3000)));
  kvtest::WriteFile(dir / "Rom.mod", kvtest::Section(GzipMember(Bytes{7}, "r.bin")));
  // Only d.bin comes out: Pri.bin is plain, and the gzip member inside Rom.mod is not unpacked.
  EXPECT_EQ(kv::DecompressSections(dir, ini, none), (std::vector<std::string>{"d.bin"}));
}

TEST_F(CompressionTest, PackedFileNameRules) {
  EXPECT_EQ(kv::PackedFileName(ini, "x.bin"), "#.mod");
  ini.write("x.bin", "SectionName", "Rom1.bin");
  // The record written for "x.bin" is found when asking for "X.BIN".
  EXPECT_EQ(kv::PackedFileName(ini, "X.BIN"), "Rom1.mod") << "section names compare without case";
  ini.write("evil.bin", "SectionName", "../../Pri.bin");
  kvtest::WriteFile(dir / "evil.bin", std::string("data"));
  // A SectionName that holds a path is refused, so a hand-edited record cannot send the output
  // elsewhere.
  EXPECT_THROW(Compress(dir / "evil.bin"), kv::Error) << "an edited record cannot aim outside";
}

// A payload that inflates to more than it claims, or to more than a payload
// may, is refused before the output passes that size, and leaves no file.
TEST_F(CompressionTest, InflationStopsAtTheStatedSizeAndTheBound) {
  // A long run of zeros keeps the member small while its inflated size is large.
  const Bytes zeros(4 << 20, 0);  // 4 MiB that deflate to a few kilobytes
  struct Case {
    const char* what;
    uint32_t isize;     // written over the member's ISIZE field
    uint64_t bound;     // the most any payload may inflate to
    const char* detail;
  } cases[] = {
      {"far beyond its ISIZE", 1000, kv::limits::kGunzipOutput.value, "incorrect length check"},
      {"ISIZE beyond the bound", 4 << 20, 1 << 20, "inflated so far, more than the 1 MiB a payload may hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes member = GzipMember(zeros, "big.bin");
    // ISIZE is the member's last four bytes, so overwriting them changes only the size it claims.
    kvtest::PutU32(member, member.size() - 4, c.isize);
    kvtest::WriteFile(dir / "sec" / "Dsp.bin", kvtest::Section(member));
    EXPECT_TRUE(kvtest::Refuses([&] { kv::GunzipToFolder(dir / "sec" / "Dsp.bin", dir / "sec", none, c.bound); },
                                kv::ErrorKind::Damaged, "Gzip data ERROR !", c.detail));
    // Only the input Dsp.bin may remain in the folder.
    EXPECT_EQ(std::distance(kv::fs::directory_iterator(dir / "sec"), kv::fs::directory_iterator()), 1)
        << "no partial output, no temporary file";
  }
  // The same member with its own ISIZE inflates whole, up to the bound
  // exactly; ISIZE is found at the payload's end as the header states it,
  // also when fill follows the payload in the file.
  Bytes filled = kvtest::Section(GzipMember(zeros, "big.bin"));
  // 2048 bytes of fill follow the section in the file. The bound equals the output's size of 4 MiB
  // exactly, and that is allowed.
  filled.resize(filled.size() + 2048, 0);
  kvtest::WriteFile(dir / "sec" / "Dsp.bin", filled);
  EXPECT_EQ(kv::GunzipToFolder(dir / "sec" / "Dsp.bin", dir / "sec", none, 4 << 20), "big.bin");
  EXPECT_EQ(ReadFile(dir / "sec" / "big.bin"), zeros);
}

// A section whose Length counts fill after the member: the payload's last
// four bytes are fill, not the member's ISIZE, and the member is still whole.
TEST_F(CompressionTest, FillAfterTheMemberInsideThePayloadIsAllowed) {
  const Bytes content = kvtest::Pattern(300000);
  for (uint8_t fill : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x5A)}) {
    SCOPED_TRACE(int(fill));
    Bytes payload = GzipMember(content, "filled.bin");
    // This pads to the next multiple of 2048 and then adds another 2048. For example, 5000 bytes
    // become 5000 + (2048 − 904) + 2048 = 8192, so at least 2048 bytes of fill end the payload.
    payload.resize(payload.size() + 2048 - payload.size() % 2048 + 2048, fill);
    kvtest::WriteFile(dir / "sec" / "Dsp.bin", kvtest::Section(payload));
    EXPECT_EQ(Decompress(dir / "sec" / "Dsp.bin"), "filled.bin");
    EXPECT_EQ(ReadFile(dir / "sec" / "filled.bin"), content);
  }
}

TEST_F(CompressionTest, CancelledDecompressionAndCompressionLeaveNoFile) {
  kvtest::WriteFile(dir / "Dsp.bin", kvtest::Section(GzipMember(kvtest::Pattern(3 << 20), "dsp_fw.bin")));
  kvtest::RecordingProgress cancelled;
  // A limit of 0 cancels at the first progress report, before any output is finished.
  cancelled.cancelAfter = 0;
  EXPECT_TRUE(kvtest::Refuses([&] { kv::DecompressSectionFile(dir / "Dsp.bin", ini, cancelled); },
                              kv::ErrorKind::Cancelled, kv::kCancelledText));
  kvtest::WriteFile(dir / "plain.bin", kvtest::Pattern(3 << 20));
  EXPECT_TRUE(kvtest::Refuses([&] { kv::CompressToSection(dir / "plain.bin", ini, cancelled); },
                              kv::ErrorKind::Cancelled, kv::kCancelledText));
  std::vector<std::string> names;
  for (const auto& e : kv::fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // Only the two inputs remain, so neither the cancelled decompression nor the cancelled
  // compression left a file or a settings record.
  EXPECT_EQ(names, (std::vector<std::string>{"Dsp.bin", "plain.bin"})) << "no output, no record, no temporary file";
}

}  // namespace
