#pragma once

// Reads the cells of a workbook's first worksheet from an .xlsx file (a zip
// archive of XML parts) as Excel, LibreOffice and openpyxl write them.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/common/limits.h"
#include "core/common/progress.h"
#include "resources/strings/strings_format.h"

namespace kv {

// One cell that holds a value, with the text a spreadsheet shows for it.
struct SheetCell {
  uint32_t row = 0;     // 1-based
  uint32_t column = 0;  // 1-based, column A being 1
  std::u16string text;
};

// The cells of a worksheet that hold a value, in the order the sheet lists
// them, and its extent: the last row and the last column holding a value.
struct SheetCells {
  uint32_t rows = 0;
  uint32_t columns = 0;
  std::vector<SheetCell> cells;
};

// Bounds on what a workbook may make the reader do; tests set tighter ones.
struct XlsxLimits {
  // Largest part inflated, and the largest ratio of its inflated to its
  // stored size (checked for parts above limits::kWorkbookRatioFrom).
  uint64_t maxPartSize = limits::kWorkbookPart.value;
  uint64_t maxRatio = limits::kWorkbookPartRatio.value;
  // Rows and columns of a cell holding a value: a string table holds no more
  // strings and languages.
  uint32_t maxRows = kMaxStringCount;
  uint32_t maxColumns = kMaxLanguageCount;
  // Cells of the block from A1 to the extent.
  uint64_t maxCells = limits::kWorkbookCells.value;
};

// A workbook opened from the bytes of an .xlsx file. Every refusal is an
// Error "File "NAME" ERROR !" whose detail says what is wrong.
//
// The first worksheet is the first sheet listed in the workbook part (found
// through the package relationships) whose relationship is a worksheet;
// shared strings come through the workbook's relationships. Only parts inside
// the archive are read: a relationship that is external or leads out of the
// archive's root is refused.
class XlsxReader {
 public:
  XlsxReader(std::span<const uint8_t> bytes, std::string fileName, XlsxLimits bounds = {});
  ~XlsxReader();
  XlsxReader(const XlsxReader&) = delete;
  XlsxReader& operator=(const XlsxReader&) = delete;

  // The name of the first worksheet.
  const std::string& firstSheetName() const;

  // The cells of the first worksheet that hold a value: shared strings
  // (rich-text runs joined, phonetic runs left out), inline strings and
  // formula results as text with "_xHHHH_" escapes undone; numbers as
  // NumberCellText; booleans as "TRUE" or "FALSE"; errors and dates as
  // stored. A formula without a stored result holds an empty text. Rows and
  // cells may be listed sparsely and without references. Refuses a cell
  // holding a value beyond the row or column limit, and an extent of more
  // cells than the limit. The progress runs over the sheet's rows.
  SheetCells readFirstSheet(Progress& progress);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kv
