#pragma once

// The string table of strings.bin in memory, and reading and writing the
// file: the records and constants are in strings_format.h.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/common/progress.h"
#include "resources/strings/language_texts.h"
#include "resources/strings/strings_format.h"

namespace kv {

// One language of the table.
struct StringLanguage {
  LanguageTexts texts;                // S texts, possibly empty
  uint32_t dataLength = 2;            // as last read from a file or computed
  uint32_t blockOffset = 0;           // as last read from a file or computed
  bool kept = true;                   // written by a save or an export

  bool operator==(const StringLanguage&) const = default;
};

// The string table: L languages of S strings each.
struct StringTable {
  size_t stringCount = 0;
  std::vector<StringLanguage> languages;

  size_t keptCount() const;
  bool operator==(const StringTable&) const = default;
};

// The first 32 bytes of a file; a file of 32 bytes or less gives a header of
// zeros. Throws Error when the file cannot be opened or read.
TStringsHeader ReadStringsHeader(const std::filesystem::path& file);

// A strings.bin being read, front to back, held whole in memory. Texts that
// lie in it as whole code units are not copied: the tables read through the
// reader keep `owner`, and with it the bytes, alive.
class StringsReader {
 public:
  // Over bytes that `owner` keeps alive and unchanged as long as it lives.
  StringsReader(std::span<const uint8_t> bytes, std::shared_ptr<const void> owner);
  // Over a copy of `bytes`.
  explicit StringsReader(std::span<const uint8_t> bytes);

  uint64_t size() const { return bytes_.size(); }
  uint64_t tell() const { return pos_; }
  uint64_t remaining() const { return size() - pos_; }
  void seek(uint64_t offset);
  // The next n bytes (fewer at the end of the file); valid as long as the
  // owner.
  std::span<const uint8_t> next(size_t n);
  const std::shared_ptr<const void>& owner() const { return owner_; }

 private:
  std::span<const uint8_t> bytes_;
  std::shared_ptr<const void> owner_;
  uint64_t pos_ = 0;
};

// Reads the block of the table's language `language` (0-based), whose data
// length is `dataLength`, from the reader's position, and leaves the reader
// at the end of the block. Texts are read by their offsets: a text runs from
// its offset to the first 16-bit zero or the end of the string data. Where
// several strings name the same offset, the last of them holds the text and
// the others are empty; an offset of 0 after a string with a positive offset
// marks an empty string. This reproduces every table the writer makes, and
// reads nothing before or beyond the block. Texts that lie at an even
// address are views into the reader's bytes; the others are copied. Refuses
// with kStringsError a block that does not fit in the file, and an offset
// beyond the string data (other than 0xFFFFFFFF, which marks an empty
// string).
void ReadLanguageStrings(StringsReader& r, StringTable& table, size_t language, uint32_t dataLength);

// The string table of a whole strings.bin held in memory. Refuses with
// kStringsError, before anything is allocated for the texts, a file of 32
// bytes or less, another StrConst, a language table or language blocks that
// do not fit in the file, and any block that ends past the end of the file:
// nothing half read is returned.
StringTable ParseStringsFile(std::span<const uint8_t> bytes);

// How a table loaded from a file holds the file's bytes. Copy reads them
// into memory. Map maps the file where the platform allows it, which spares
// the copy but ties the table to the file: it is for a table that is used and
// dropped at once (a command), as a program that shortens the file in place
// while the table lives stops the process that holds it.
enum class StringsFileAccess { Copy, Map };

// The string table of strings.bin in the Rom folder, refused as
// ParseStringsFile refuses. Every language is kept.
StringTable LoadStringsFile(const std::filesystem::path& romFolder,
                            StringsFileAccess access = StringsFileAccess::Copy);

// The size of a language's string data computed from its texts: (code units
// + 1) * 2 for every non-empty text, plus 2. Throws when it passes 4 GiB.
uint32_t LanguageDataLength(const StringTable& table, size_t language);

// The language table of a file with `header`: the data lengths of the kept
// languages, then their block offsets, the first at LengthHdr + CountLang * 8.
TArrLO BuildLanguageTable(const TStringsHeader& header, const StringTable& table);

// The S string offsets of a language whose data length is `dataLength`.
TArrLW BuildStringOffsets(const StringTable& table, size_t language, uint32_t dataLength);

// Appends a language's string data.
void WriteLanguageStrings(std::vector<uint8_t>& out, const StringTable& table, size_t language);

// Hands the bytes of a strings.bin holding the kept languages in table order
// to `sink`, a piece at a time (the header and language table, then one
// language block after the other): LengthHdr 32, CountLang the number of
// kept languages. The progress (when given) runs from 0 to the number of kept
// languages. Throws Error, before anything reaches the sink, when the counts
// do not fit the format's 16-bit fields or the file would pass 4 GiB.
void WriteStringsFile(const StringTable& table, const std::function<void(std::span<const uint8_t>)>& sink,
                      Progress* progress = nullptr);

// WriteStringsFile into memory.
std::vector<uint8_t> BuildStringsFile(const StringTable& table, Progress* progress = nullptr);

// What a save or an export wrote: the file, and the languages and strings in it.
struct StringsSaved {
  std::filesystem::path file;
  size_t languages = 0;
  size_t strings = 0;

  // "Saved 12 languages  830 strings".
  std::string statusText() const;
};

// WriteStringsFile as "strings.mod" in the Rom folder, through a temporary
// file renamed into place when complete; stops between languages when the
// progress is cancelled, leaving any older strings.mod.
StringsSaved SaveStringsFile(const std::filesystem::path& romFolder, const StringTable& table, Progress& progress);

// Sets every language's data length and block offset to what a file of all
// the table's languages would hold, as after reading a workbook.
void ComputeLanguageLayout(StringTable& table);

// Clears the kept flag of the languages numbered (1-based) in `numbers`.
// Refuses with kLanguageNotDropped language 1, which is always kept, and a
// number that is not a language of the table.
void DropLanguages(StringTable& table, const std::vector<int>& numbers);

// The caption of language `number` (1-based) in the grids: "Language 01" to
// "Language 09", then "Language 10" and on.
std::string LanguageCaption(size_t number);

// The status texts: "12 languages  830 strings" and "Saved 12 languages  830 strings".
std::string CountsText(size_t languages, size_t strings);
std::string SavedCountsText(size_t languages, size_t strings);

}  // namespace kv
