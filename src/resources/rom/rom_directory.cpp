#include "resources/rom/rom_directory.h"

#include <algorithm>

#include "core/common/byte_io.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"

namespace kv {

namespace {

// "0x" and at least 8 hex digits: file positions may pass 32 bits when an
// entry claims an offset and a length near 4 GiB.
std::string HexPos(uint64_t v) { return "0x" + HexDigits(v, 8); }

}  // namespace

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
  for (std::filesystem::directory_iterator it(sectionsFolder, ec), end; !ec && it != end; it.increment(ec)) {
    if (PathToUtf8(it->path().filename()) == wanted) return wanted;
  }
  return std::nullopt;
}

void ReadRomDirectory(const std::filesystem::path& romFile, int variant, RomEntryList& list) {
  InputFile in(romFile);
  const std::string file = in.name();
  const std::string message = RomErrorText(file);
  auto refuse = [&](const std::string& detail) { throw Error(message, file + ": " + detail); };
  if (variant < 0 || variant >= kRomVariantCount) refuse("no ROM variant " + std::to_string(variant));

  if (in.size() < kRomDirectoryOffset) {
    refuse("the file is " + std::to_string(in.size()) +
           " bytes long, too short for the section header and the ROM header block (2304 bytes)");
  }
  const auto blockBytes = in.readRange(kRomHeaderBlockOffset, kRomHeaderBlockSize);
  ByteReader blockReader(blockBytes, file, message);
  const uint32_t count = TRomHeaderBlock::read(blockReader).FileCount;
  if (count > kRomMaxEntries) {
    refuse("the directory claims " + std::to_string(count) + " entries; at most " + std::to_string(kRomMaxEntries) +
           " can be numbered");
  }
  const uint64_t directoryEnd = kRomDirectoryOffset + uint64_t(count) * TRomFileName::kSize;
  if (directoryEnd > in.size()) {
    refuse("the directory of " + std::to_string(count) + " entries " + HexPos(kRomDirectoryOffset) + ".." +
           HexPos(directoryEnd) + " lies past the end of the file (" + HexPos(in.size()) + ")");
  }

  const auto directory = in.readRange(kRomDirectoryOffset, size_t(count) * TRomFileName::kSize);
  ByteReader r(directory, file, message);
  RomEntryList added;
  added.reserve(count);
  for (uint32_t k = 0; k < count; ++k) {
    const TRomFileName e = TRomFileName::read(r);
    RomEntry entry = MakeRomEntry(RomFirstNum(variant) + int(k), e.name(), e.OffsetFile, e.LengthFile);
    const uint64_t start = kRomHeaderBlockOffset + e.OffsetFile;
    const uint64_t end = start + e.LengthFile;
    if (end > in.size()) {
      refuse("ROM entry " + std::to_string(entry.Num) + " \"" + entry.Name + "\": data " + HexPos(start) + ".." +
             HexPos(end) + " lies past the end of the file (" + HexPos(in.size()) + ")");
    }
    added.push_back(std::move(entry));
  }

  list.insert(list.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  for (RomEntry& e : list) e.Selected = true;
  MarkDuplicateNames(list);
}

void MarkDuplicateNames(RomEntryList& list) {
  // One pass is the whole story unless a stored name itself begins with "#":
  // then a mark can make a later name equal an earlier one ("#a" read, "a"
  // marked), and another pass separates them. Every changing pass lengthens
  // a name, and the list is small, so a bound of one pass per entry is ample.
  bool changed = true;
  for (size_t pass = 0; changed && pass <= list.size(); ++pass) {
    changed = false;
    for (size_t i = 0; i < list.size(); ++i) {
      for (size_t j = i + 1; j < list.size(); ++j) {
        if (list[j].Name != list[i].Name) continue;
        list[j].Name.insert(0, 1, '#');
        ++list[j].marks;
        list[i].Repeated = list[j].Repeated = true;
        changed = true;
      }
    }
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
    set.files[size_t(v)] = path;
  }
  return set;
}

}  // namespace kv
