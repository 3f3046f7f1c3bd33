/*
 * Implements HexNumber as a CLI11 transform. Text that parses within the maximum is rewritten to
 * decimal in place; any other text gets a message that tells an over-large number apart from one
 * that is not hexadecimal.
 */
#include "hex_option.h"

#include <algorithm>
#include <string>

#include "core/common/hex.h"

namespace kvcli {

HexNumber::HexNumber(uint64_t maximum) {
  func_ = [maximum](std::string& text) -> std::string {
    const std::optional<uint64_t> value = kv::ParseHexNumber(text, maximum);
    if (!value) {
      std::string_view digits = text;
      if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
      const bool wellFormed = !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                                             [](char c) { return kv::HexDigitValue(c) >= 0; });
      if (wellFormed) return "\"" + text + "\" is larger than 0x" + kv::HexDigits(maximum, 1);
      return "\"" + text + "\" is not a hexadecimal number (digits 0-9, A-F, optionally after 0x)";
    }
    // For example "0x1F" becomes "31", which CLI11 then converts into the target integer; the
    // empty return means success.
    text = std::to_string(*value);
    return {};
  };
}

}  // namespace kvcli
