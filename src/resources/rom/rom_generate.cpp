#include "resources/rom/rom_generate.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>

#include "core/common/file_io.h"
#include "core/common/output_folder.h"
#include "core/common/section_file.h"
#include "core/common/section_meta.h"
#include "core/firmware/image.h"
#include "core/firmware/section_files.h"

namespace kv {

namespace {

namespace fs = std::filesystem;

// Per variant while generating: the number of selected entries and the name
// of the file they go into.
struct TRomSecFiles {
  uint32_t RomFile = 0;
  std::string RomName;
};

// A selected entry with the file its data comes from.
struct Source {
  const RomEntry* entry = nullptr;
  fs::path path;
  uint64_t size = 0;
};

uint32_t Fit32(uint64_t v, const std::string& message, const std::string& what) {
  if (v > std::numeric_limits<uint32_t>::max()) {
    throw Error(ErrorKind::Refused, message, what + " would lie beyond 4 GiB, past what a ROM directory can address");
  }
  return uint32_t(v);
}

// Whether a folder holds any ".mod" file, letter case aside.
bool HoldsModFile(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = PathToUtf8(it->path().filename());
    if (name.size() >= 4 && std::equal(name.end() - 4, name.end(), ".mod", [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        })) {
      return true;
    }
  }
  return false;
}

std::vector<Source> ResolveSources(const fs::path& romFolder, const RomEntryList& list, int variant,
                                   const std::string& message) {
  // FindModFile lists the entry's folder; asking each folder once whether it
  // holds a ".mod" file at all keeps a flat folder of a thousand entries from
  // being listed a thousand times.
  std::map<fs::path, bool> modFolders;
  std::vector<Source> sources;
  for (const RomEntry& e : list) {
    if (!e.Selected || e.variant() != variant) continue;
    // The shown name is checked before FindModFile looks into its folder.
    const fs::path shown = SafeJoin(romFolder, e.Name, message);
    auto [folder, added] = modFolders.try_emplace(shown.parent_path(), false);
    if (added) folder->second = HoldsModFile(folder->first);
    const fs::path path = folder->second ? SafeJoin(romFolder, FindModFile(romFolder, e.Name), message) : shown;
    sources.push_back({&e, path, FileSize64(path)});
  }
  return sources;
}

void GenerateVariant(const fs::path& romFolder, const fs::path& target, int variant, const RomEntryList& list,
                     const IniFile& ini, Progress& progress, int64_t& done) {
  const std::string message = RomErrorText(PathToUtf8(target.filename()));
  const std::vector<Source> sources = ResolveSources(romFolder, list, variant, message);

  // The sizes are known up front, so the directory is laid out before the
  // data and the whole file is written front to back in one pass.
  ByteWriter directory;
  const uint64_t directorySize = sources.size() * TRomFileName::kSize;
  uint64_t offset = kRomHeaderBlockSize + directorySize + PadLength(directorySize);
  for (const Source& s : sources) {
    TRomFileName e;
    e.setName(s.entry->storedName);
    const std::string what = "Entry " + std::to_string(s.entry->Num) + " \"" + s.entry->Name + "\"";
    e.OffsetFile = Fit32(offset, message, what);
    e.LengthFile = Fit32(s.size, message, what);
    e.write(directory);
    offset += s.size + PadLength(s.size);
  }
  const uint32_t length = Fit32(offset, message, "The end of the ROM");

  SectionFileWriter out(target);
  ByteWriter block;
  TRomHeaderBlock{uint32_t(sources.size())}.write(block);
  out.write(block.data());
  out.write(directory.data());
  out.fill(PadLength(directorySize), kRomFill);
  for (const Source& s : sources) {
    progress.throwIfCancelled();
    InputFile in(s.path);
    if (in.size() != s.size) {
      throw Error(message, fmt::format("\"{}\" changed its size while the ROM was being generated", PathToUtf8(s.path)));
    }
    out.copyFrom(in, 0, s.size, &progress);
    out.fill(PadLength(s.size), kRomFill);
    progress.setValue(++done);
  }

  TSectionHeader h;
  ReadSectionMeta(ini, h, kRomVariants.at(size_t(variant)).metaSection);
  if (variant != 0) h.Flag = length * 16;  // wraps at 32 bits like the field
  out.commit(h);
}

}  // namespace

std::string RomGenerateResult::statusText() const { return "Rom file created : Rom.mod"; }

RomGenerateResult GenerateRom(const fs::path& romFolder, const fs::path& sectionsFolder, const RomEntryList& list,
                              const IniFile& ini, Progress& progress) {
  std::array<TRomSecFiles, kRomVariantCount> files;
  int64_t total = 0;
  for (int v = 0; v < kRomVariantCount; ++v) {
    files[size_t(v)] = {uint32_t(CountSelected(list, v)), kRomVariants[size_t(v)].generatedFile};
    total += files[size_t(v)].RomFile;
  }
  progress.setMaximum(total);

  RomGenerateResult result;
  int64_t done = 0;
  for (int v = 0; v < kRomVariantCount; ++v) {
    if (files[size_t(v)].RomFile == 0) continue;
    const fs::path target = sectionsFolder / files[size_t(v)].RomName;
    GenerateVariant(romFolder, target, v, list, ini, progress, done);
    result.files.push_back(target);
  }
  return result;
}

}  // namespace kv
