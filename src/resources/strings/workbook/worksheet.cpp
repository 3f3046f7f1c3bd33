/*
 * Writes and reads a worksheet through the spreadsheet libraries. WriteWorksheet creates a
 * workbook with libxlsxwriter and gives every column the text format. It writes each non-empty
 * text as an escaped string cell, row by row, with progress and cancel checks. It then closes the
 * workbook, which is the step that writes the file. ReadFirstWorksheet opens the bytes with
 * XlsxReader and reads the cells only when the first sheet has the expected name.
 */
#include "resources/strings/workbook/worksheet.h"

#include <fmt/format.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>

#include "core/common/error.h"
#include "resources/strings/strings_workbook.h"
#include "resources/strings/workbook/workbook_text.h"

namespace kv {

namespace {

constexpr double kColumnWidth = 30;

// Closes a workbook the library still holds when writing stops half-way.
struct WorkbookCloser {
  lxw_workbook* workbook = nullptr;
  ~WorkbookCloser() {
    if (workbook) workbook_close(workbook);
  }
};

}  // namespace

void WriteWorksheet(const WorksheetToWrite& sheet, Progress& progress) {
  if (sheet.rows == 0 || sheet.columns == 0) {
    throw Error(ErrorKind::Internal, kTextNotExported, "A worksheet without cells");
  }
  // Every index written below fits the library's row and column types once this check passes.
  if (sheet.rows > LXW_ROW_MAX || sheet.columns > LXW_COL_MAX) {
    throw Error(ErrorKind::Refused, kTextNotExported,
                fmt::format("{} columns of {} rows: a worksheet holds at most {} columns and {} rows", sheet.columns,
                            sheet.rows, LXW_COL_MAX, LXW_ROW_MAX));
  }
  const size_t lastRow = sheet.rows - 1;
  const size_t lastColumn = sheet.columns - 1;
  lxw_workbook_options options;
  // Zeroed options select the library defaults.
  std::memset(&options, 0, sizeof options);
  WorkbookCloser closer;
  closer.workbook = workbook_new_opt(sheet.file.c_str(), &options);
  lxw_workbook* workbook = closer.workbook;
  if (!workbook) throw FileError("Cannot create", sheet.file, errno);
  lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet.sheetName.c_str());
  lxw_format* text = workbook_add_format(workbook);
  if (!worksheet || !text) throw Error(ErrorKind::Internal, kFileError, "The workbook library cannot make a worksheet");
  // "@" is the spreadsheet's text number format, so the columns are treated as text.
  format_set_num_format(text, "@");
  // One call sets width and format for columns 0 to lastColumn together.
  worksheet_set_column(worksheet, 0, lxw_col_t(lastColumn), kColumnWidth, text);

  // Row by row, as the rows are laid out in the sheet.
  for (size_t r = 0; r < sheet.rows; ++r) {
    for (size_t c = 0; c < sheet.columns; ++c) {
      const std::u16string_view t = sheet.text(r, c);
      if (t.empty()) continue;
      // A refusal names the column and the 1-based string, for example "Language 3, string 12: …".
      auto refuse = [&](const std::string& why) {
        throw Error(ErrorKind::Refused, kTextNotExported, fmt::format("{}, string {}: {}", sheet.columnName(c), r + 1, why));
      };
      const auto cell = EscapeCellText(t);
      if (!cell) refuse("the text holds an unpaired surrogate, which a workbook cannot carry");
      const lxw_error e = worksheet_write_string(worksheet, lxw_row_t(r), lxw_col_t(c), cell->c_str(), text);
      if (e == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED) refuse("the text is longer than the 32767 characters of a cell");
      if (e != LXW_NO_ERROR) refuse(lxw_strerror(e));
    }
    // Every 256 rows progress is reported and a cancel is checked. A cancel throws here, so the
    // caller never commits the temporary file.
    if (r % 256 == 255) {
      progress.setValue(int64_t(r) + 1);
      progress.throwIfCancelled();
    }
  }
  if (sheet.markLastCell) {
    // A formula "" with a cached empty result makes the last cell hold a value, so the extent a
    // reader finds reaches lastRow and lastColumn.
    worksheet_write_formula_str(worksheet, lxw_row_t(lastRow), lxw_col_t(lastColumn), "=\"\"", text, "");
  }

  // Cleared first so that the destructor does not close the workbook a second time when the check
  // below throws.
  closer.workbook = nullptr;
  const lxw_error closed = workbook_close(workbook);
  if (closed != LXW_NO_ERROR) {
    throw Error(ErrorKind::FileAccess, kFileError, "Cannot write \"" + sheet.file + "\": " + lxw_strerror(closed));
  }
}

SheetCells ReadFirstWorksheet(std::span<const uint8_t> bytes, const std::string& fileName, const std::string& sheetName,
                              Progress& progress) {
  XlsxReader reader(bytes, fileName);
  // The name must match exactly, including case; no cell is read otherwise.
  if (reader.firstSheetName() != sheetName) {
    throw Error(ErrorKind::NotFound, kWorkbookSheetNotFound,
                fmt::format("The first worksheet of \"{}\" is named \"{}\"; nothing was read", fileName,
                            reader.firstSheetName()));
  }
  return reader.readFirstSheet(progress);
}

}  // namespace kv
