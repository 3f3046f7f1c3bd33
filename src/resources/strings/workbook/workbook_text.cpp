/*
 * Escapes and unescapes cell texts the way workbooks write characters that XML cannot carry, and
 * renders stored number values as shown text. EscapeCellText converts runs of ordinary code units
 * in one step. It breaks a run only at a code unit that needs an escape or at a "_" that would
 * otherwise be read back as an escape. UnescapeCellText is its inverse. Both use EscapeAt, so they
 * agree on what counts as an escape.
 */
#include "resources/strings/workbook/workbook_text.h"

#include <charconv>
#include <cmath>

#include "core/common/hex.h"
#include "resources/strings/utf16_text.h"

namespace kv {

namespace {

// Whether `s` at `i` holds "_x" + four hex digits + "_"; sets `unit`.
bool EscapeAt(std::string_view s, size_t i, char16_t& unit) {
  // The length test comes first, so s[i + 6] is in range; the caller must pass i <= s.size().
  if (s.size() - i < 7 || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return false;
  unsigned value = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    const int d = HexDigitValue(s[k]);
    if (d < 0) return false;
    value = value * 16 + unsigned(d);
  }
  // Four hexadecimal digits give at most 0xFFFF, so the value always fits one code unit.
  unit = char16_t(value);
  return true;
}

// Tab and line feed are kept as they stand.
bool NeedsEscape(char16_t u) { return (u < 0x20 && u != u'\t' && u != u'\n') || u == 0xFFFE || u == 0xFFFF; }

// U+0001 becomes "_x0001_": the code unit always as four hexadecimal digits.
void AppendEscape(std::string& out, char16_t u) { out += "_x" + HexDigits(u, 4) + "_"; }

}  // namespace

std::optional<std::string> EscapeCellText(std::u16string_view text) {
  if (FindUnpairedSurrogate(text)) return std::nullopt;
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  size_t plain = 0;  // start of the run not yet converted
  auto flush = [&](size_t end) {
    out += Utf16ToUtf8(text.substr(plain, end - plain));
    plain = end;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (NeedsEscape(u)) {
      flush(i);
      AppendEscape(out, u);
      // Moving `plain` past the escaped unit keeps the next flush from writing it a second time.
      plain = i + 1;
    } else if (u == u'_' && text.size() - i >= 7 && text[i + 1] == u'x' && text[i + 6] == u'_') {
      // Only ASCII can form an escape, so testing the code units suffices.
      std::string probe;
      // A non-ASCII unit becomes '?', which is no hexadecimal digit, so such a probe never
      // matches.
      for (size_t k = i; k < i + 7; ++k) probe += text[k] < 0x80 ? char(text[k]) : '?';
      char16_t ignored;
      if (EscapeAt(probe, 0, ignored)) {
        flush(i);
        // Only the "_" is escaped: a literal "_x0041_" is written as "_x005F_x0041_", and reading
        // back turns "_x005F_" into "_" and leaves "x0041_" as text.
        AppendEscape(out, u'_');
        plain = i + 1;
      }
    }
  }
  flush(text.size());
  return out;
}

std::optional<std::u16string> UnescapeCellText(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t plain = 0;
  // After a match, i has already moved past the escape; otherwise it steps one past the "_". In
  // "__x0041_" the escape is found at the second underscore.
  for (size_t i = utf8.find('_'); i != std::string_view::npos; i = utf8.find('_', i)) {
    char16_t unit;
    if (!EscapeAt(utf8, i, unit)) {
      ++i;
      continue;
    }
    // Each plain run is converted separately; a malformed byte in any run fails the whole text.
    if (!AppendUtf8AsUtf16(utf8.substr(plain, i - plain), out)) return std::nullopt;
    out += unit;
    i += 7;
    plain = i;
  }
  if (!AppendUtf8AsUtf16(utf8.substr(plain), out)) return std::nullopt;
  return out;
}

std::string NumberCellText(std::string_view stored) {
  while (!stored.empty() && (stored.front() == ' ' || stored.front() == '+')) stored.remove_prefix(1);
  while (!stored.empty() && stored.back() == ' ') stored.remove_suffix(1);
  double value = 0;
  const auto parsed = std::from_chars(stored.data(), stored.data() + stored.size(), value);
  // Anything that is not a complete finite number, such as a word, "inf" or "1e999" (out of
  // range), is returned as the trimmed text, without the leading "+" and spaces.
  if (parsed.ec != std::errc() || parsed.ptr != stored.data() + stored.size() || !std::isfinite(value)) {
    return std::string(stored);
  }
  // -0 compares equal to 0 and would otherwise print as "-0".
  if (value == 0) return "0";  // also -0
  char buf[64];
  // to_chars without a format gives the shortest text that reads back exactly: 1e20 gives "1e+20"
  // rather than 21 digits, and the loop below makes it "1E+20".
  const auto printed = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, printed.ptr);
  for (char& c : text) {
    if (c == 'e') c = 'E';
  }
  return text;
}

}  // namespace kv
