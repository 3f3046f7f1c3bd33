/*
 * Converts between hexadecimal text and integers. Lenient parsers for fixed-width text never fail,
 * a strict parser for typed input reports bad text, and the formatters give upper-case digits,
 * mostly with a 0x prefix.
 */
#include "core/common/hex.h"

#include <fmt/format.h>

namespace kv {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

uint32_t HexTextToInt(std::string_view text) {
  // Truncation comes before trimming, so blanks count toward the 8 characters: "  12345678" keeps
  // "  123456" and gives 0x123456.
  text = text.substr(0, 8);
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  uint32_t v = 0;
  for (char c : text) {
    int d = HexDigitValue(c);
    if (d < 0) break;
    // At most eight digits shift in, so the 32-bit value cannot overflow.
    v = v << 4 | uint32_t(d);
  }
  return v;
}

uint32_t HexCellToInt(std::string_view text) {
  if (text.size() <= 2) return 0;
  return HexTextToInt(text.substr(2));
}

std::optional<uint64_t> ParseHexNumber(std::string_view text, uint64_t maximum) {
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  if (text.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    const int d = HexDigitValue(c);
    // The check runs before multiplying, so v*16+d stays within maximum. With maximum 255 and
    // "100": after "10", v is 16, and 16 > (255-0)/16 = 15 rejects it.
    if (d < 0 || uint64_t(d) > maximum || v > (maximum - uint64_t(d)) / 16) return std::nullopt;
    v = v * 16 + uint64_t(d);
  }
  return v;
}

std::string Hex8(uint32_t v) { return fmt::format("0x{:08X}", v); }
std::string Hex4(uint32_t v) { return fmt::format("0x{:04X}", v); }
std::string Hex2(uint32_t v) { return fmt::format("0x{:02X}", v); }
std::string HexDigits(uint64_t v, int width) { return fmt::format("{:0{}X}", v, width); }
std::string HexOffset(uint64_t v) { return fmt::format("0x{:08X}", v); }
std::string HexRange(uint64_t start, uint64_t end) { return HexOffset(start) + ".." + HexOffset(end); }

}  // namespace kv
