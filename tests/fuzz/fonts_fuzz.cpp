// Fuzz target for everything that reads fonts.bin: the tables, every page,
// UnPack into glyph pictures, Read Dirs and Compile of what was unpacked,
// and the font file that Compile wrote, read again. Any input must end in a
// result or a kv::Error, never a crash.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/common/error.h"
#include "core/common/ini_file.h"
#include "core/common/file_io.h"
#include "resources/colour/colour_table.h"
#include "resources/fonts/font_compile.h"
#include "resources/fonts/font_format.h"
#include "resources/fonts/font_scan.h"
#include "resources/fonts/font_unpack.h"
#include "fuzz_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Scratch() {
  static const kvfuzz::ScratchFolder dir("kv-fonts-fuzz");
  static const bool rom = fs::create_directories(dir.path() / "Rom");
  (void)rom;
  return dir.path();
}

}  // namespace

using kvfuzz::Tolerate;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  Tolerate([&] {
    if (!kv::IsFontFile(kv::ParseFontHeader(bytes))) return;
    const kv::FontTables t = kv::ReadFontTables(bytes);
    for (size_t p = 0; p < t.pages.size(); ++p) {
      const kv::TDataPage page = kv::DecodeFontPage(bytes, t.pages[p], p);
      for (size_t g = 0; g < page.NumberSym.size(); ++g) kv::PackFontPage(kv::ExtractGlyph(page, g));
    }
  });

  // The same bytes as Fonts.bin of a Rom folder: unpack, scan, compile, read back.
  const fs::path dir = Scratch();
  const fs::path rom = dir / "Rom";
  const fs::path fonts = dir / "Fonts";
  {
    std::ofstream f(rom / "Fonts.bin", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  kv::IniFile ini(dir / "kv.ini");
  kv::ColourTable colours;
  kv::NoProgress progress;
  Tolerate([&] {
    const kv::LoadedFont font = kv::LoadFontFile(rom);
    // Only files of a few glyphs are taken further: the folder work is slow.
    if (font.tables.pages.size() > 8) return;
    kv::UnpackFonts(font, fonts, colours, ini, progress);
    const kv::GlyphScanResult scan = kv::ScanGlyphPictures(font.tables, fonts, progress);
    kv::CompileFonts(font.tables, scan.glyphs, ini, rom, fonts, colours, {}, progress);
    const std::vector<uint8_t> compiled = kv::ReadWholeFile(rom / kv::kFontsModName);
    kv::ReadFontTables(compiled);
  });
  std::error_code ec;
  fs::remove_all(fonts, ec);
  fs::remove(rom / kv::kFontsModName, ec);
  return 0;
}
