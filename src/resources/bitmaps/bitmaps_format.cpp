/*
 * Builds the "Group #g picture nnn" label used in error details.
 */
#include "resources/bitmaps/bitmaps_format.h"

#include <fmt/format.h>

namespace kv {

std::string PictureLabel(int group, int number) { return fmt::format("Group #{} picture {:03}", group, number); }

}  // namespace kv
