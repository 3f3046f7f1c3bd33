#pragma once

// Fixtures of the strings tests: string tables from plain texts, and the
// bytes a strings.bin holds, built from the layout rules without the code
// under test.

#include <string>
#include <vector>

#include "resources/strings/strings_file.h"
#include "resources/strings/utf16_text.h"
#include "support/image_builder.h"

namespace kvtest {

using Texts = std::vector<std::u16string>;

// A table of the given languages (every one kept, S = the first one's size)
// with data lengths and block offsets computed.
inline kv::StringTable Table(const std::vector<Texts>& languages) {
  kv::StringTable t;
  t.stringCount = languages.empty() ? 0 : languages.front().size();
  for (const Texts& texts : languages) t.languages.push_back({kv::LanguageTexts(texts), 2, 0, true});
  kv::ComputeLanguageLayout(t);
  return t;
}

inline std::vector<Texts> TextsOf(const kv::StringTable& t) {
  std::vector<Texts> out;
  for (const auto& l : t.languages) {
    Texts& texts = out.emplace_back();
    for (size_t k = 0; k < l.texts.size(); ++k) texts.emplace_back(l.texts[k]);
  }
  return out;
}

inline void PutU16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

inline void AppendU32(Bytes& b, uint32_t v) {
  b.resize(b.size() + 4);
  PutU32(b, b.size() - 4, v);
}

// The string data of a language: each non-empty text and a 16-bit zero, then
// one more zero.
inline Bytes StringData(const Texts& texts) {
  Bytes b;
  for (const auto& t : texts) {
    if (t.empty()) continue;
    for (char16_t u : t) PutU16(b, u);
    PutU16(b, 0);
  }
  PutU16(b, 0);
  return b;
}

// A whole strings.bin: header, language table and blocks, with the given
// string offsets per language (one list of S entries each).
inline Bytes StringsFile(const std::vector<Texts>& languages, const std::vector<std::vector<uint32_t>>& offsets) {
  const size_t count = languages.size();
  const size_t strings = count ? languages.front().size() : 0;
  Bytes b;
  AppendU32(b, 0x01003456);     // StrConst
  PutU16(b, 32);                // LengthHdr
  PutU16(b, uint16_t(count));   // CountLang
  PutU16(b, uint16_t(strings)); // CountStr
  b.resize(32, 0);              // ZeroHdr
  uint32_t offset = uint32_t(32 + count * 8);
  std::vector<uint32_t> starts;
  for (const auto& texts : languages) AppendU32(b, uint32_t(StringData(texts).size()));  // data lengths
  for (const auto& texts : languages) {                                                   // block offsets
    AppendU32(b, offset);
    offset += uint32_t(strings * 4 + StringData(texts).size());
  }
  for (size_t j = 0; j < count; ++j) {
    for (uint32_t e : offsets[j]) AppendU32(b, e);
    const Bytes data = StringData(languages[j]);
    b.insert(b.end(), data.begin(), data.end());
  }
  return b;
}

// A strings.bin of one language from its string offsets and raw string data,
// with the language table at `lengthHdr`.
inline Bytes OneLanguageFile(const std::vector<uint32_t>& offsets, const Bytes& data, uint16_t lengthHdr = 32) {
  Bytes b;
  AppendU32(b, 0x01003456);              // StrConst
  PutU16(b, lengthHdr);                  // LengthHdr
  PutU16(b, 1);                          // CountLang
  PutU16(b, uint16_t(offsets.size()));   // CountStr
  b.resize(lengthHdr, 0);                // ZeroHdr and whatever a longer header holds
  AppendU32(b, uint32_t(data.size()));   // data length
  AppendU32(b, uint32_t(lengthHdr) + 8); // block offset
  for (uint32_t e : offsets) AppendU32(b, e);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

}  // namespace kvtest
