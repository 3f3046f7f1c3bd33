// Fuzz target for the strings.bin reader and the workbook reader: any input
// must end in a string table or a kv::Error, never a crash; and what is read
// must survive the trip back to the file it came from.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "core/common/error.h"
#include "fuzz_support.h"
#include "resources/strings/strings_file.h"
#include "resources/strings/strings_workbook.h"

namespace fs = std::filesystem;

namespace {

// Tables up to this many cells are also written as a workbook and read back.
constexpr size_t kWorkbookTripCells = 4096;

// A folder for the workbooks written.
const fs::path& Scratch() {
  static const kvfuzz::ScratchFolder dir("kv-strings-fuzz");
  return dir.path();
}

}  // namespace

using kvfuzz::Tolerate;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  Tolerate([&] {
    // Saved and read again, a table gives the same file once more.
    const std::vector<uint8_t> saved = kv::BuildStringsFile(kv::ParseStringsFile(bytes));
    if (kv::BuildStringsFile(kv::ParseStringsFile(saved)) != saved) std::abort();
  });

  kv::NoProgress progress;
  kv::StringTable table;
  if (!Tolerate([&] { table = kv::ParseStringsWorkbook(bytes, "fuzz.xlsx", progress); })) return 0;
  if (table.stringCount * table.languages.size() > kWorkbookTripCells) return 0;
  // A table the workbook writer accepts reads back unchanged.
  const fs::path workbook = Scratch() / "strings.xlsx";
  if (!Tolerate([&] { kv::WriteStringsWorkbook(workbook, table, progress); })) return 0;
  if (kv::ReadStringsWorkbook(workbook, progress) != table) std::abort();
  return 0;
}
