#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

namespace kvcli {

// The transform of every hexadecimal option (--start, --end, --at, --color):
// digits 0-9, A-F, a-f with an optional "0x" prefix, up to `maximum`. It
// hands the value on in decimal, so the option can fill any unsigned
// integer; anything else is a usage error (exit status 2) naming the option.
class HexNumber : public CLI::Validator {
 public:
  explicit HexNumber(uint64_t maximum = UINT64_MAX);
};

namespace detail {
template <typename T>
struct HexTarget {
  using type = T;
};
template <typename T>
struct HexTarget<std::optional<T>> {
  using type = T;
};
}  // namespace detail

// Adds a hexadecimal option filling `value` (an unsigned integer, or a
// std::optional of one to tell "not given" apart); values above `maximum`,
// by default the largest the type holds, are refused:
//   AddHexOption(cmd, "--start", o->start, "Start offset");
//   AddHexOption(cmd, "--color", o->color, "Colour 00RRGGBB", 0xFFFFFF);
template <typename T>
CLI::Option* AddHexOption(CLI::App* cmd, const std::string& name, T& value, const std::string& description,
                          uint64_t maximum = std::numeric_limits<typename detail::HexTarget<T>::type>::max()) {
  static_assert(std::is_unsigned_v<typename detail::HexTarget<T>::type>,
                "a hexadecimal option fills an unsigned integer");
  return cmd->add_option(name, value, description)->transform(HexNumber(maximum))->type_name("HEX");
}

}  // namespace kvcli
