#pragma once

// Conversions between the UTF-16 texts of strings.bin and UTF-8.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// The index of the first code unit of `text` that is a surrogate without its
// partner (a high one not followed by a low one, or a low one alone), if any.
std::optional<size_t> FindUnpairedSurrogate(std::u16string_view text);

// UTF-8 of a UTF-16 text, for showing it. An unpaired surrogate becomes
// U+FFFD; everything else is carried exactly.
std::string Utf16ToUtf8(std::u16string_view text);

// Appends the UTF-16 of a UTF-8 text to `out`. Returns false (leaving `out`
// with what was converted so far) at the first byte that is not well-formed
// UTF-8: a stray continuation byte, a truncated sequence, an overlong form, a
// surrogate or a value above U+10FFFF.
bool AppendUtf8AsUtf16(std::string_view utf8, std::u16string& out);

// The UTF-16 of a UTF-8 text that is known to be well formed (literals,
// texts made by the program); ill-formed bytes end the conversion.
std::u16string Utf8ToUtf16(std::string_view utf8);

}  // namespace kv
