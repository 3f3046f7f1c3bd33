#pragma once

#include <string>

#include "core/common/ini_file.h"
#include "core/common/section_header.h"

namespace kv {

// The section metadata record: six header fields kept in a settings section
// named by the caller, as 8 upper-case hex digits without prefix, so that a
// header can be rebuilt after its payload was taken out.

// Writes Version, Date, MemAdress, Flag, MagicConst and UnknownFlag, in that order.
void WriteSectionMeta(IniFile& ini, const TSectionHeader& header, const std::string& section);

// Reads the six keys into `header` (Version defaults to 00010000, the others
// to 00000000) and leaves every other field as it was.
void ReadSectionMeta(const IniFile& ini, TSectionHeader& header, const std::string& section);

}  // namespace kv
