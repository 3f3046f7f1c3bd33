#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// The value of one hexadecimal digit (either case), or -1.
int HexDigitValue(char c);

// Parses bare hexadecimal text: at most the first 8 characters, blanks
// removed, stopping at the first character that is not a hex digit. An empty
// text gives 0. Never fails.
uint32_t HexTextToInt(std::string_view text);

// Parses a grid cell such as "0x0000ABCD": skips the two-character prefix,
// then parses at most 8 characters as HexTextToInt does.
uint32_t HexCellToInt(std::string_view text);

// Parses a hexadecimal number typed by a user: digits 0-9, A-F, a-f after an
// optional "0x" or "0X" prefix, nothing else (no blanks, no sign). Returns
// nothing for an empty text, any other character, or a value above `maximum`.
std::optional<uint64_t> ParseHexNumber(std::string_view text, uint64_t maximum = UINT64_MAX);

// "0x" followed by 8, 4 or 2 upper-case hex digits.
std::string Hex8(uint32_t v);
std::string Hex4(uint32_t v);
std::string Hex2(uint32_t v);

// Upper-case hex digits without prefix, zero-padded to `width`.
std::string HexDigits(uint64_t v, int width);

// An offset or length in an error detail: "0x" and at least 8 upper-case hex
// digits, never cut to 32 bits ("0x00001000", "0x100001100"). Every detail
// that names a position in a file uses this form.
std::string HexOffset(uint64_t v);
// A byte range [start, end) in the same form: "0x00001000..0x00002000".
std::string HexRange(uint64_t start, uint64_t end);

}  // namespace kv
