#pragma once

// strings.bin: the texts of the camera's on-screen menus, one list of S
// strings held once per language. All integers little-endian.
//
//   offset               size       content
//   0                    32         TStringsHeader
//   LengthHdr            L * 4      data length of each language (TArrLO, first half)
//   LengthHdr + L * 4    L * 4      block offset of each language (TArrLO, second half)
//   LengthHdr + L * 8               the language blocks, one after the other:
//                                   S string offsets (TArrLW), then the string data
//
// String data: every non-empty text in string order as UTF-16LE code units
// and a 16-bit zero, then one more 16-bit zero. An empty text takes no bytes.
// The data length of a language is the size of its string data; a language
// whose data length is 2 or less holds no text and is called empty.
//
// String offsets as written (offsets count from the start of the string data;
// the running offset before string k is the size of the non-empty strings
// before it):
//   language empty                 0xFFFFFFFF for every string
//   string 1                       0
//   string 2                       the running offset before it, empty or not
//   string k >= 3, not empty       the running offset before it
//   string k >= 3, empty           0

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/common/byte_io.h"
#include "core/common/file_io.h"
#include "core/common/progress.h"

namespace kv {

inline constexpr uint32_t kStrConst = 0x01003456;
inline constexpr uint16_t kStringsHeaderLength = 32;
inline constexpr uint32_t kEmptyLanguageOffset = 0xFFFFFFFF;

inline constexpr const char* kStringsFileName = "strings.bin";
inline constexpr const char* kStringsModName = "strings.mod";

// The refusal of a strings.bin that is no string table or cannot be read whole.
inline constexpr const char* kStringsError = "File \"strings.bin\" ERROR !";
// The warning when the Rom folder holds no strings.bin.
inline constexpr const char* kStringsNotFound = "File \"strings.bin\" is not found !";
// The report of a completed save or export.
inline constexpr const char* kStringsSaved = "File successfully saved ...";
// The refusal of a table without strings or languages to write.
inline constexpr const char* kStringTableEmpty = "String table is empty !";
// The refusal of a request to leave out language 1 or a language that does not exist.
inline constexpr const char* kLanguageNotDropped = "Language can not be left out !";

// The 32-byte header.
struct TStringsHeader {
  static constexpr size_t kSize = 32;
  static constexpr size_t kZeroSize = 22;

  uint32_t StrConst = 0;    // kStrConst in a string table
  uint16_t LengthHdr = 0;   // where the language table begins
  uint16_t CountLang = 0;   // L
  uint16_t CountStr = 0;    // S
  std::array<uint8_t, kZeroSize> ZeroHdr{};  // zero; ignored on reading

  template <class IO, class Self>
  static void fields(IO& io, Self& h) {
    io.u32("StrConst", h.StrConst);
    io.u16("LengthHdr", h.LengthHdr);
    io.u16("CountLang", h.CountLang);
    io.u16("CountStr", h.CountStr);
    io.bytes("ZeroHdr", h.ZeroHdr);
  }
  static TStringsHeader read(ByteReader& r) { return ReadRecord<TStringsHeader>(r); }
  void write(ByteWriter& w) const { WriteRecord(w, *this); }
  bool isStringTable() const { return StrConst == kStrConst; }
};
static_assert(sizeof(uint32_t) + 3 * sizeof(uint16_t) + TStringsHeader::kZeroSize == TStringsHeader::kSize);

// The language table: L data lengths, then L block offsets.
using TArrLO = std::vector<uint32_t>;
// The string offset table of one language block: S entries.
using TArrLW = std::vector<uint32_t>;

// An allocator whose resize() leaves new elements uninitialised, for a
// buffer that is read into straight away.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// The S texts of one language. Every text is a view (offset, length) into
// code units that are either shared, held by someone else and kept alive
// through `owner` (the string data of the strings.bin the texts were read
// from, where it lies whole), or owned by the texts themselves (texts set
// later, each with a zero unit after it, and copies of what could not be
// shared). A save hands on string data that lies in one run as it is instead
// of text by text.
class LanguageTexts {
 public:
  using Block = std::vector<char16_t, UninitialisedAllocator<char16_t>>;

  LanguageTexts() = default;
  // `count` empty texts.
  explicit LanguageTexts(size_t count) : views_(count) {}
  explicit LanguageTexts(const std::vector<std::u16string>& texts);
  // `count` empty texts over the code units `shared` (kept alive by `owner`)
  // followed by `own`, which setView then places texts in: units
  // [0, shared.size()) are the shared ones, the owned ones follow.
  LanguageTexts(std::shared_ptr<const void> owner, std::u16string_view shared, Block own, size_t count);

  size_t size() const { return views_.size(); }
  // Text k (0-based); valid until the texts change.
  std::u16string_view operator[](size_t k) const {
    const View v = views_[k];
    return std::u16string_view(units(v.offset), v.length);
  }
  // Sets text k. Refuses with kStringsError texts that would pass 4 Gi code
  // units.
  void set(size_t k, std::u16string_view text);
  // Makes text k the `length` code units at `offset` of the units; refuses a
  // range outside the shared or the owned units (an internal fault).
  void setView(size_t k, size_t offset, size_t length) {
    const size_t end = offset < sharedSize_ ? sharedSize_ : sharedSize_ + own_.size();
    if (offset > end || length > end - offset || k >= views_.size()) refuseView(k, offset, length);
    views_[k] = {uint32_t(offset), uint32_t(length)};
    data_.reset();
  }
  // Keeps the first `count` texts and adds empty ones up to it.
  void resize(size_t count) {
    views_.resize(count);
    data_.reset();
  }
  bool allEmpty() const;
  // All the units: [0, sharedUnits()) shared, then the owned ones.
  size_t sharedUnits() const { return sharedSize_; }
  size_t unitCount() const { return sharedSize_ + own_.size(); }
  const char16_t* units(size_t offset) const {
    return offset < sharedSize_ ? shared_ + offset : own_.data() + (offset - sharedSize_);
  }

  // The string data of a strings.bin for these texts (every non-empty text in
  // order with a zero unit after it, then one more zero unit) when it lies in
  // the units as one run, as it does after reading a file or setting the
  // texts in order; nothing otherwise.
  std::optional<std::u16string_view> stringData() const;
  // Looks for the string data now, so that stringData() answers without
  // looking at the units again until the texts change.
  void findStringData();

  // Text by text, wherever the texts lie.
  bool operator==(const LanguageTexts& other) const;

 private:
  struct View {
    uint32_t offset = 0;
    uint32_t length = 0;
  };
  [[noreturn]] void refuseView(size_t k, size_t offset, size_t length) const;
  std::optional<View> locateStringData() const;

  std::shared_ptr<const void> owner_;  // keeps shared_ alive
  const char16_t* shared_ = nullptr;
  size_t sharedSize_ = 0;
  Block own_;
  std::vector<View> views_;
  std::optional<View> data_;  // where findStringData() found the string data
};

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
