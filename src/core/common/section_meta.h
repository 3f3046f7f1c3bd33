#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/common/ini_file.h"
#include "core/common/section_header.h"

namespace kv {

// Keys of the section metadata record.
namespace meta_ini {
inline constexpr const char* kVersion = "Version";
inline constexpr const char* kDate = "Date";
inline constexpr const char* kMemAdress = "MemAdress";
inline constexpr const char* kFlag = "Flag";
inline constexpr const char* kMagicConst = "MagicConst";
inline constexpr const char* kUnknownFlag = "UnknownFlag";
}  // namespace meta_ini

// The section metadata record: six header fields kept in a settings section
// named by the caller, as 8 upper-case hex digits without prefix, so that a
// header can be rebuilt after its payload was taken out.

// Writes Version, Date, MemAdress, Flag, MagicConst and UnknownFlag, in that order.
void WriteSectionMeta(IniFile& ini, const TSectionHeader& header, const std::string& section);

// Reads the six keys into `header` (Version defaults to 00010000, the others
// to 00000000) and leaves every other field as it was.
void ReadSectionMeta(const IniFile& ini, TSectionHeader& header, const std::string& section);

// The six keys with their values, in the order they are written; shared with
// records that keep further keys beside them.
std::vector<std::pair<std::string, std::string>> SectionMetaKeys(const TSectionHeader& header);
// Reads the six keys from a loaded document; `versionDefault` is the text a
// missing Version key reads as.
void ReadSectionMetaFields(const IniDocument& doc, const std::string& section, TSectionHeader& header,
                           const char* versionDefault);

}  // namespace kv
