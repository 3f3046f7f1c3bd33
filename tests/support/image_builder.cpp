/*
 * Builds byte-level fixtures for the tests: section files, type-7 and type-12 firmware images,
 * little-endian dword access, file reading and writing, and a temporary folder per test. Section
 * produces the pieces the image builders lay out by slot. All three place numbers with PutU32,
 * whose at() throws std::out_of_range instead of writing past the buffer. TempDirTest's SetUp
 * makes the folder the other helpers write into, and TearDown removes it.
 */
#include "support/image_builder.h"

#include <fstream>
#include <random>

#include "core/common/crc32.h"

namespace kvtest {

Bytes Section(std::span<const uint8_t> payload, const HeaderFields& f, std::optional<uint32_t> crcOverride) {
  Bytes b(256, 0);
  // The CRC is taken over the payload only, unless an override is given for tests that need a
  // wrong CRC. Header bytes from 32 to 255 stay zero.
  PutU32(b, 0, crcOverride.value_or(kv::Crc32Buf(payload.data(), payload.size())));
  PutU32(b, 4, f.version);
  PutU32(b, 8, f.date);
  PutU32(b, 12, uint32_t(payload.size()));
  PutU32(b, 16, f.memAdress);
  PutU32(b, 20, f.flag);
  PutU32(b, 24, f.magicConst);
  PutU32(b, 28, f.unknownFlag);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

Bytes Section(const std::string& payload, const HeaderFields& f) {
  return Section(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()), f);
}

Bytes Pattern(size_t length, uint8_t seed) {
  Bytes b(length);
  // Values run 0..250 and wrap. With seed 3: 3, 4, ..., 250, 0, 1, so the pattern repeats every
  // 251 bytes.
  for (size_t i = 0; i < length; ++i) b[i] = uint8_t((i + seed) % 251);
  return b;
}

Bytes Type7Image(size_t tableDwords, const std::map<size_t, Bytes>& sections, const Bytes& tail) {
  // For example, tableDwords 16 with the default 32-byte tail gives 4 * 17 + 32 = 100 header
  // bytes. The marker is at offset 64 and the tail at 68.
  const size_t headerLength = 4 * (tableDwords + 1) + tail.size();
  Bytes img(headerLength, 0);
  PutU32(img, 4 * tableDwords, 0x33219FBD);
  std::copy(tail.begin(), tail.end(), img.begin() + std::ptrdiff_t(4 * (tableDwords + 1)));
  const bool shortTable = tableDwords < 17;
  for (const auto& [slot, bytes] : sections) {
    // A short table holds a start and an end per slot in dwords 2s and 2s+1. A long table keeps
    // starts in dword s and ends 32 dwords later. Both store absolute offsets into the image.
    const size_t startIndex = shortTable ? 2 * slot : slot;
    const size_t endIndex = shortTable ? 2 * slot + 1 : slot + 32;
    PutU32(img, 4 * startIndex, uint32_t(img.size()));
    img.insert(img.end(), bytes.begin(), bytes.end());
    PutU32(img, 4 * endIndex, uint32_t(img.size()));
    // The fill counts only the section's own length: a 100-byte section gets 1948 zeros, whatever
    // its offset.
    img.insert(img.end(), 2048 - bytes.size() % 2048, 0);
  }
  return img;
}

Bytes Type12Image(const std::map<size_t, Bytes>& sections) {
  Bytes img(244, 0);
  // Each dword i is filled with the byte i four times. Dword 9 is then replaced by the marker, and
  // dwords 36, 38, ..., 44 are cleared as the size fields of slots 0 to 4.
  for (size_t i = 0; i < 61; ++i) PutU32(img, 4 * i, uint32_t(0x01010101u * i));
  PutU32(img, 36, 0xA0001000);
  for (size_t slot = 0; slot < 5; ++slot) PutU32(img, 4 * (36 + 2 * slot), 0);
  for (const auto& [slot, bytes] : sections) {
    // Sizes go to dword 36 + 2 * slot. The bytes follow in ascending slot order, because std::map
    // iterates by key.
    PutU32(img, 4 * (36 + 2 * slot), uint32_t(bytes.size()));
    img.insert(img.end(), bytes.begin(), bytes.end());
  }
  return img;
}

uint32_t U32At(const Bytes& b, size_t o) {
  // Little-endian; at() throws when fewer than 4 bytes remain.
  return uint32_t(b.at(o)) | uint32_t(b.at(o + 1)) << 8 | uint32_t(b.at(o + 2)) << 16 | uint32_t(b.at(o + 3)) << 24;
}

void PutU32(Bytes& b, size_t o, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(o + size_t(i)) = uint8_t(v >> (8 * i));
}

void WriteFile(const fs::path& path, std::span<const uint8_t> bytes) {
  std::error_code ec;
  // Errors here are ignored; if the folder is missing, the open fails and Require below stops the
  // test.
  fs::create_directories(path.parent_path(), ec);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  Require(f.good(), "writing " + path.string());
}

void WriteFile(const fs::path& path, const std::string& text) {
  WriteFile(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  // A file that cannot be opened reads as empty.
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

std::string ReadText(const fs::path& path) {
  Bytes b = ReadFile(path);
  return std::string(b.begin(), b.end());
}

void TempDirTest::SetUp() {
  // Seeded once per run; each test then draws a new number for its folder name.
  static std::mt19937_64 rng{std::random_device{}()};
  dir = fs::temp_directory_path() / ("kv-test-" + std::to_string(rng()));
  std::error_code ec;
  // create_directories returns false when the folder already exists. A name clash therefore stops
  // the test instead of sharing a folder.
  Require(fs::create_directories(dir, ec), "creating " + dir.string());
}

void TempDirTest::TearDown() {
  std::error_code ec;
  // Errors are swallowed so that TearDown never throws.
  fs::remove_all(dir, ec);
}

}  // namespace kvtest
