#pragma once

// Builds firmware images, section files and folders in code for the tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace kvtest {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct HeaderFields {
  uint32_t version = 0x00010000;
  uint32_t date = (2015u << 16) | (12u << 8) | 31u;
  uint32_t memAdress = 0xA0000000;
  uint32_t flag = 0;
  uint32_t magicConst = 0;
  uint32_t unknownFlag = 0;
};

// A section: 256-byte header (Crc32 and Length from the payload unless
// `crcOverride` is given) followed by the payload.
Bytes Section(std::span<const uint8_t> payload, const HeaderFields& f = {}, std::optional<uint32_t> crcOverride = {});
Bytes Section(const std::string& payload, const HeaderFields& f = {});
// Payload bytes 0, 1, 2, ... (mod 251) of a given length.
Bytes Pattern(size_t length, uint8_t seed = 0);

// A type-7 image laid out exactly as compilation lays it out: header of
// 4 * (tableDwords + 1) + tail bytes, then every section followed by the
// 2048-byte sector fill of zeros. `sections` maps slot numbers to section
// bytes; tableDwords is 16 (short table) or 64 (long table).
Bytes Type7Image(size_t tableDwords, const std::map<size_t, Bytes>& sections, const Bytes& tail = Bytes(32, 0xAB));

// A type-12 image: 61-dword header with the marker, sizes in dwords 36..44,
// sections back to back after it.
Bytes Type12Image(const std::map<size_t, Bytes>& sections);

uint32_t U32At(const Bytes& b, size_t offset);
void PutU32(Bytes& b, size_t offset, uint32_t v);

// Writes a file (and its missing folders); stops the test when it cannot.
void WriteFile(const fs::path& path, std::span<const uint8_t> bytes);
void WriteFile(const fs::path& path, const std::string& text);
Bytes ReadFile(const fs::path& path);
std::string ReadText(const fs::path& path);

// A fresh, empty folder for one test, removed afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  fs::path dir;
};

}  // namespace kvtest
