#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace kv {

// Whether two names are equal without regard to the letter case of A-Z.
inline bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace kv
