/*
 * Builds the one message text that every refusal about a ROM file carries.
 */
#include "resources/rom/rom_format.h"

namespace kv {

std::string RomErrorText(const std::string& fileName) { return "File \"" + fileName + "\" ERROR !"; }

}  // namespace kv
