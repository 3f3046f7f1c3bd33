/*
 * Converts between palette text and 256 colour entries. ImportPalette reads at most the bytes a
 * valid palette can fill and hands them to ParsePalette. ParsePalette cuts the text into lines and
 * lets ParseLine turn each into a number, refusing bad input with the file name and line number.
 * Writing builds each line with PaletteLine, joins the lines in PaletteText and stores the result
 * through WriteFileAtomically.
 */
#include "resources/colour/palette_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>
#include <vector>

#include "core/common/error.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "core/common/output_file.h"

namespace kv {

namespace {

// 16 digits, CR and LF.
constexpr size_t kMaxLineBytes = kMaxPaletteDigits + 2;
// Where the 256 lines of a valid palette must have ended. One byte more lets
// the parser see that a line running past it is too long to be valid.
constexpr size_t kMaxPaletteBytes = kMaxLineBytes * kColourCount + 1;

// The line as it may appear in a message: control and non-ASCII bytes
// replaced, long lines cut.
std::string Shown(std::string_view line) {
  constexpr size_t kShownMax = 24;
  std::string s;
  // char may be signed, so bytes from 0x80 up compare below 0x20 and are shown as '?'.
  for (char c : line.substr(0, kShownMax)) s += (c >= 0x20 && c < 0x7F) ? c : '?';
  if (line.size() > kShownMax) s += "...";
  return s;
}

uint32_t ParseLine(std::string_view line, int number, const std::string& name) {
  const auto refuse = [&](const std::string& why) {
    return Error(ErrorKind::Damaged, kPaletteError, fmt::format("\"{}\" line {}: {}", name, number, why));
  };
  if (line.empty()) throw refuse("the line is empty");
  uint64_t value = 0;
  // Every character is checked before the length, so a long line with a bad character is reported
  // for that character. Digits shifted out past 64 bits are lost, but such a line is refused just
  // below.
  for (char c : line) {
    const int d = HexDigitValue(c);
    if (d < 0) throw refuse(fmt::format("\"{}\" is not a hexadecimal number", Shown(line)));
    value = value << 4 | uint64_t(d);
  }
  if (line.size() > kMaxPaletteDigits) {
    throw refuse(fmt::format("\"{}\" has more than {} digits", Shown(line), kMaxPaletteDigits));
  }
  // Only the low 32 bits are kept: the nine digits "123456789" give 0x23456789.
  return uint32_t(value);
}

}  // namespace

ColourEntries ParsePalette(std::string_view text, const std::string& name) {
  ColourEntries entries{};
  for (int i = 0; i < kColourCount; ++i) {
    if (text.empty()) {
      throw Error(ErrorKind::Damaged, kPaletteError,
                  fmt::format("\"{}\" ends after line {}; a palette has {} lines", name, i, kColourCount));
    }
    // A last line without LF takes the rest of the text and empties it, so a following iteration
    // reports how many lines the text held.
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Only one CR is dropped, so a line holding just CR becomes empty and is refused.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    entries[size_t(i)] = ParseLine(line, i + 1, name);
  }
  return entries;
}

ColourEntries ImportPalette(const std::filesystem::path& file) {
  InputFile in(file);
  // readAt may return fewer bytes than asked; the vector is cut to what arrived, and ParsePalette
  // then reports any missing lines.
  std::vector<uint8_t> head(size_t(std::min<uint64_t>(in.size(), kMaxPaletteBytes)));
  head.resize(in.readAt(0, head));
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  return ParsePalette(text, PathToUtf8(file.filename()));
}

std::string PaletteLine(uint32_t colour) { return fmt::format("{:06X}", colour); }

std::string PaletteText(const ColourEntries& entries) {
  std::string text;
  // Reserves eight bytes per line, six digits plus CR LF; an entry above 0xFFFFFF simply grows the
  // string.
  text.reserve(entries.size() * 8);
  for (uint32_t c : entries) text += PaletteLine(c) + "\r\n";
  return text;
}

void ExportPalette(const std::filesystem::path& file, const ColourEntries& entries) {
  const std::string text = PaletteText(entries);
  WriteFileAtomically(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace kv
