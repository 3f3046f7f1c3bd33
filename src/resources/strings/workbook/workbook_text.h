#pragma once

// How texts are carried in the cells of a workbook. XML cannot hold most
// control characters, so workbooks write a code unit U+HHHH that XML cannot
// carry as "_xHHHH_" (four hexadecimal digits); a literal text that looks
// like such an escape has its leading "_" written as "_x005F_".

#include <optional>
#include <string>
#include <string_view>

namespace kv {

// The UTF-8 cell text of a UTF-16 text, escaped as above: U+0000 to U+001F
// except tab and line feed, U+FFFE, U+FFFF, and the "_" that starts a literal
// escape. Returns nothing when the text holds an unpaired surrogate, which
// no workbook can carry.
std::optional<std::string> EscapeCellText(std::u16string_view text);

// The UTF-16 text of a UTF-8 cell text, every "_xHHHH_" (either case)
// replaced by its code unit. Returns nothing when the bytes are not UTF-8.
std::optional<std::u16string> UnescapeCellText(std::string_view utf8);

// The text a spreadsheet shows for a number cell's stored value: the
// shortest decimal that reads back to the same double ("42", "1.5",
// "1E+20"). A value that is no number is returned as it stands.
std::string NumberCellText(std::string_view stored);

}  // namespace kv
