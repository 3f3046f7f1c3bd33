#pragma once

// The part of the strings workbook that needs the spreadsheet libraries:
// libxlsxwriter writes a worksheet, libzip and pugixml read one. Where the
// platform loads code at run time it is a module of its own, loaded the
// first time a workbook is written or read, so that no start of the programs
// pays for those libraries (and the cryptography library they bring along).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/progress.h"
#include "resources/strings/workbook/xlsx_reader.h"

namespace kv {

// One worksheet to write into a new file.
struct WorksheetToWrite {
  std::string file;  // UTF-8
  std::string sheetName;
  size_t rows = 0;
  size_t columns = 0;
  // The text of a cell; an empty one leaves the cell empty.
  std::function<std::u16string_view(size_t row, size_t column)> text;
  // What a refusal names for a column ("Language 3").
  std::function<std::string(size_t column)> columnName;
  // A formula with an empty result in the last cell, so that a reader
  // takes the extent from it.
  bool markLastCell = false;
};

// The functions of the module. Each throws Error as the core does.
struct WorkbookModule {
  uint32_t layout;      // kWorkbookModuleLayout of the build that made the module
  const char* version;  // the program version of that build
  // The worksheet in text format, columns 30 wide, progress over the rows
  // (the caller sets the maximum). Refuses a text a cell cannot hold.
  void (*writeWorksheet)(const WorksheetToWrite& sheet, Progress& progress);
  // The cells of the first worksheet of an .xlsx file held in memory;
  // refuses with kWorkbookSheetNotFound when its name is not `sheetName`.
  SheetCells (*readFirstWorksheet)(std::span<const uint8_t> bytes, const std::string& fileName,
                                   const std::string& sheetName, Progress& progress);
};

// Changes whenever WorkbookModule or the types it passes change.
inline constexpr uint32_t kWorkbookModuleLayout = 1;

// The module, loaded on first use from beside the program or from the
// installed library folder; a program that has it linked in uses that.
// Throws Error (kFileError) when it cannot be loaded or belongs to another
// build.
const WorkbookModule& LoadWorkbookModule();

}  // namespace kv

// The module's one exported function.
extern "C" const kv::WorkbookModule* kv_workbook_module();
