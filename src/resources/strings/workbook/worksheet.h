#pragma once

// The part of the strings workbook that uses the spreadsheet libraries:
// libxlsxwriter writes a worksheet, libzip and pugixml read one.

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

// Writes the worksheet into a new file, in text format, columns 30 wide,
// progress over the rows (the caller sets the maximum). Refuses a text a
// cell cannot hold.
void WriteWorksheet(const WorksheetToWrite& sheet, Progress& progress);

// The cells of the first worksheet of an .xlsx file held in memory; refuses
// with kWorkbookSheetNotFound when its name is not `sheetName`.
SheetCells ReadFirstWorksheet(std::span<const uint8_t> bytes, const std::string& fileName,
                              const std::string& sheetName, Progress& progress);

}  // namespace kv
