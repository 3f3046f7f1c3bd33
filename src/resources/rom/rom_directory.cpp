/*
 * Reads the directories of ROM section files into one entry list and keeps repeated shown names
 * apart with "#" marks. ListRomFiles tries the variants in order. FindRomFile looks for the exact
 * file name, then ReadRomDirectory opens the file and has ReadRomDirectoryAt check the header
 * block, the count and every entry's data range into a local list, so a refused file adds nothing.
 * After each append, every entry of the whole list is selected and marked again, so names repeated
 * across variants are kept apart too.
 */
#include "resources/rom/rom_directory.h"

#include <algorithm>
#include <unordered_map>

#include "core/common/byte_io.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"

namespace kv {

// Bytes below 0x80 are copied as they are, and each byte from 0x80 up becomes two bytes, so the
// result can be up to twice the reserved size: 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
std::string RomDisplayName(std::string_view storedName) {
  std::string out;
  out.reserve(storedName.size());
  for (char c : storedName) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '/') {
      out += '\\';
    } else if (b < 0x80) {
      out += c;
    } else {
      out += char(0xC0 | (b >> 6));
      out += char(0x80 | (b & 0x3F));
    }
  }
  return out;
}

RomEntry MakeRomEntry(int num, std::string_view storedName, uint32_t offset, uint32_t length) {
  RomEntry e;
  e.Num = num;
  e.storedName = std::string(storedName);
  e.Name = RomDisplayName(storedName);
  e.Offset = offset;
  e.Length = length;
  return e;
}

std::optional<std::string> FindRomFile(const std::filesystem::path& sectionsFolder, int variant) {
  const std::string wanted = kRomVariants.at(size_t(variant)).sectionFile;
  std::error_code ec;
  // Errors go to `ec` and end the loop, so a missing or unreadable folder yields nullopt instead
  // of throwing.
  for (std::filesystem::directory_iterator it(sectionsFolder, ec), end; !ec && it != end; it.increment(ec)) {
    if (PathToUtf8(it->path().filename()) == wanted) return wanted;
  }
  return std::nullopt;
}

RomEntryList ReadRomDirectoryAt(InputFile& in, uint64_t base, uint64_t length, int variant, const std::string& file) {
  const std::string message = RomErrorText(file);
  auto refuse = [&](const std::string& detail) { throw Error(ErrorKind::Damaged, message, file + ": " + detail); };
  if (variant < 0 || variant >= kRomVariantCount) refuse("no ROM variant " + std::to_string(variant));
  // Written as a subtraction so that base + length cannot overflow.
  if (base > in.size() || length > in.size() - base) {
    refuse("the ROM " + HexRange(base, base + length) + " lies past the end of the file (" + HexOffset(in.size()) + ")");
  }

  // The section must reach the directory start, 2304 bytes (section header plus header block),
  // before the header block is read.
  if (length < kRomDirectoryOffset) {
    refuse("the file is " + std::to_string(length) +
           " bytes long, too short for the section header and the ROM header block (" +
           std::to_string(kRomDirectoryOffset) + " bytes)");
  }
  const auto blockBytes = in.readRange(base + kRomHeaderBlockOffset, kRomHeaderBlockSize);
  ByteReader blockReader(blockBytes, file, message);
  const uint32_t count = TRomHeaderBlock::read(blockReader).FileCount;
  if (count > kRomMaxEntries) {
    refuse("the directory claims " + std::to_string(count) + " entries; at most " + std::to_string(kRomMaxEntries) +
           " can be numbered");
  }
  const uint64_t directoryEnd = kRomDirectoryOffset + uint64_t(count) * TRomFileName::kSize;
  if (directoryEnd > length) {
    refuse("the directory of " + std::to_string(count) + " entries " + HexRange(kRomDirectoryOffset, directoryEnd) +
           " lies past the end of the file (" + HexOffset(length) + ")");
  }

  const auto directory = in.readRange(base + kRomDirectoryOffset, size_t(count) * TRomFileName::kSize);
  ByteReader r(directory, file, message);
  RomEntryList added;
  added.reserve(count);
  for (uint32_t k = 0; k < count; ++k) {
    const TRomFileName e = TRomFileName::read(r);
    // Entries are numbered from the variant's first number: variant 1 with k = 0 gives 1001.
    RomEntry entry = MakeRomEntry(RomFirstNum(variant) + int(k), e.name(), e.OffsetFile, e.LengthFile);
    // OffsetFile counts from the header block at 256, so 0x800 with length 0x10 spans 0x900..0x910
    // of the section; both fields are 32-bit, so the 64-bit sum cannot overflow.
    const uint64_t start = kRomHeaderBlockOffset + e.OffsetFile;
    const uint64_t end = start + e.LengthFile;
    if (end > length) {
      refuse("ROM entry " + std::to_string(entry.Num) + " \"" + entry.Name + "\": data " + HexRange(start, end) +
             " lies past the end of the file (" + HexOffset(length) + ")");
    }
    added.push_back(std::move(entry));
  }
  return added;
}

void ReadRomDirectory(const std::filesystem::path& romFile, int variant, RomEntryList& list) {
  InputFile in(romFile);
  RomEntryList added = ReadRomDirectoryAt(in, 0, in.size(), variant, in.name());
  list.insert(list.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  // Every entry of the list is selected, earlier ones included, and the marks are worked out over
  // the whole list after the append.
  for (RomEntry& e : list) e.Selected = true;
  MarkDuplicateNames(list);
}

void MarkDuplicateNames(RomEntryList& list) {
  // A shown name is its core (the name without leading "#") after some
  // marks; two names are equal when core and mark count are. Each entry, in
  // order, takes the first mark count whose name no earlier entry holds,
  // starting from the count it has; every holder it passes and the entry
  // itself are repeated. That is the pass that compares every later name
  // with every earlier one, without comparing every pair: a holder remembers
  // the next count to try, so a run of equal names is walked once.
  struct Holder {
    size_t entry;
    size_t next;  // the mark count to try after this one
  };
  std::unordered_map<std::string, size_t> cores;  // core -> id
  std::unordered_map<uint64_t, Holder> taken;     // id << 32 | marks -> holder
  auto key = [](size_t core, size_t marks) { return uint64_t(core) << 32 | uint64_t(marks); };
  std::vector<Holder*> passed;
  for (size_t j = 0; j < list.size(); ++j) {
    RomEntry& e = list[j];
    // find_first_not_of gives npos for a name made only of "#", so the clamp counts the whole name
    // as leading marks and leaves the core empty.
    const size_t leading = std::min(e.Name.find_first_not_of('#'), e.Name.size());
    const size_t core = cores.try_emplace(e.Name.substr(leading), cores.size()).first->second;
    size_t marks = leading;
    passed.clear();
    // For "x", "x", "x": the second finds (x, 0) held, flags entry 0 and moves to 1, which is
    // free, so it becomes "#x"; the third follows 0 to 1 to 2 and becomes "##x".
    for (auto it = taken.find(key(core, marks)); it != taken.end(); it = taken.find(key(core, marks))) {
      list[it->second.entry].Repeated = true;
      // Pointers to map values stay valid while later emplaces rehash, because unordered_map keeps
      // its elements in place.
      passed.push_back(&it->second);
      marks = it->second.next;
    }
    for (Holder* h : passed) h->next = marks;  // later runs of this name skip straight here
    if (marks != leading) {
      e.Repeated = true;
      // e.marks counts only the marks added here, not the leading "#" of the stored name.
      e.Name.insert(0, marks - leading, '#');
      e.marks += int(marks - leading);
    }
    taken.emplace(key(core, marks), Holder{j, marks + 1});
  }
}

int CountSelected(const RomEntryList& list, int variant) {
  return int(std::count_if(list.begin(), list.end(), [&](const RomEntry& e) {
    return e.Selected && (variant < 0 || e.variant() == variant);
  }));
}

bool RomSet::empty() const {
  return std::all_of(files.begin(), files.end(), [](const auto& f) { return f.empty(); });
}

std::string RomSet::statusText() const { return "Found " + std::to_string(entries.size()) + " files"; }

RomSet ListRomFiles(const std::filesystem::path& sectionsFolder, std::vector<Error>* refused) {
  RomSet set;
  for (int v = 0; v < kRomVariantCount; ++v) {
    const auto name = FindRomFile(sectionsFolder, v);
    if (!name) continue;
    const auto path = sectionsFolder / PathFromUtf8(*name);
    try {
      ReadRomDirectory(path, v, set.entries);
    } catch (const Error& e) {
      if (!refused) throw;
      refused->push_back(e);
      continue;
    }
    // The path is recorded only after a successful read, so a refused variant keeps an empty path,
    // and both unpacking and empty() pass over it.
    set.files[size_t(v)] = path;
  }
  return set;
}

}  // namespace kv
