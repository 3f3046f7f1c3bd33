#pragma once

#include <cstdint>
#include <vector>

#include "resources/strings/strings_file.h"

namespace kv {

// A small string table of menu texts in five languages (English, German,
// French, Russian, Japanese), with an empty string, a two-line text and a
// language that leaves one text empty, for a sample image a new user can try
// every command on.
StringTable SampleStringTable();

// SampleStringTable as the bytes of a strings.bin.
std::vector<uint8_t> SampleStringsFile();

}  // namespace kv
