/*
 * Moves a string table between its in-memory form and a spreadsheet workbook. The writer takes the
 * kept languages as columns and checks that each holds one text per string. It then hands
 * WriteWorksheet a description whose callbacks read texts straight from the table. The workbook
 * goes to a temporary path and is committed only after the worksheet is closed. The reader takes
 * the cells of the first worksheet and sizes the table from the largest row and column holding a
 * value. It fills texts by cell position and lets ComputeLanguageLayout derive the file layout.
 */
#include "resources/strings/strings_workbook.h"

#include <fmt/format.h>

#include "core/common/error.h"
#include "core/common/file_io.h"
#include "core/common/output_file.h"
#include "resources/strings/workbook/worksheet.h"

namespace kv {

namespace {

namespace fs = std::filesystem;

// True when string `row` is empty in every kept language; with no kept languages it is true.
bool AllEmpty(const StringTable& table, const std::vector<size_t>& kept, size_t row) {
  for (size_t j : kept) {
    if (!table.languages[j].texts[row].empty()) return false;
  }
  return true;
}

}  // namespace

std::string WorkbookNotFoundText(const fs::path& workbook) {
  return "File \"" + PathToUtf8(workbook.filename()) + "\" is not found !";
}

StringsSaved WriteStringsWorkbook(const fs::path& target, const StringTable& table, Progress& progress) {
  // Column c of the sheet is language kept[c], so the columns stay contiguous even when languages
  // between them are left out.
  std::vector<size_t> kept;
  for (size_t j = 0; j < table.languages.size(); ++j) {
    if (table.languages[j].kept) kept.push_back(j);
  }
  if (table.stringCount == 0 || kept.empty()) {
    throw Error(ErrorKind::Refused, kStringTableEmpty,
                fmt::format("{} strings in {} kept languages", table.stringCount, kept.size()));
  }
  // A language with fewer texts would let the cell callback index past its end, so this is refused
  // before any file is created.
  for (size_t j : kept) {
    if (table.languages[j].texts.size() != table.stringCount) {
      throw Error(ErrorKind::Internal, kTextNotExported, fmt::format("language {} holds {} texts, not {}", j + 1,
                                                table.languages[j].texts.size(), table.stringCount));
    }
  }
  const size_t rows = table.stringCount;
  const size_t lastRow = rows - 1;
  const size_t lastColumn = kept.size() - 1;

  // WriteWorksheet reports at most `rows`; the last step is set only after the commit, so the bar
  // reaches its end once the file is in place.
  progress.setMaximum(int64_t(rows) + 1);
  // The workbook library opens its output by name: it writes the output's
  // temporary file, which is put in place when the workbook is complete.
  OutputFile out(target);
  WorksheetToWrite sheet;
  sheet.file = PathToUtf8(out.temporaryPath());
  sheet.sheetName = kWorkbookSheetName;
  sheet.rows = rows;
  sheet.columns = kept.size();
  // Both callbacks capture the table and `kept` by reference, so neither may change until
  // WriteWorksheet returns.
  sheet.text = [&](size_t r, size_t c) { return table.languages[kept[c]].texts[r]; };
  sheet.columnName = [&](size_t c) { return fmt::format("Language {}", kept[c] + 1); };
  // The extent is the last cell holding a value: keep it when the last row
  // or the last column would otherwise hold none.
  sheet.markLastCell = table.languages[kept[lastColumn]].texts[lastRow].empty() &&
                       (AllEmpty(table, kept, lastRow) || table.languages[kept[lastColumn]].texts.allEmpty());
  // Take three strings and two kept languages, where the second language's third text is empty but
  // the first language's is not. markLastCell stays false: row 3 still holds a value in column 1,
  // and column 2 holds values above.
  WriteWorksheet(sheet, progress);
  // Reached only if WriteWorksheet did not throw; a refusal or cancel skips the commit and leaves
  // whatever file was at `target`.
  out.commit();
  progress.setValue(int64_t(rows) + 1);
  return {target, kept.size(), rows};
}

StringTable ParseStringsWorkbook(std::span<const uint8_t> bytes, const std::string& fileName, Progress& progress) {
  const SheetCells cells = ReadFirstWorksheet(bytes, fileName, kWorkbookSheetName, progress);
  // An empty first worksheet would give a table without strings, which could not be written back.
  if (cells.rows == 0 || cells.columns == 0) {
    throw Error(ErrorKind::NotFound, kStringTableEmpty,
                fmt::format("The worksheet \"strings\" of \"{}\" holds no value", fileName));
  }
  StringTable table;
  table.stringCount = cells.rows;
  // Each column becomes one language in order; a column without any value still becomes a language
  // whose texts are all empty.
  table.languages.resize(cells.columns);
  for (StringLanguage& l : table.languages) l.texts.resize(cells.rows);
  // Sheet rows and columns count from 1, so cell B3 sets text index 2 of language index 1. The
  // table was sized from the maxima over these same cells, so every index fits. A later cell at
  // the same position replaces the earlier text.
  for (const SheetCell& cell : cells.cells) table.languages[cell.column - 1].texts.set(cell.row - 1, cell.text);
  // Fills the data lengths and block offsets from the texts just set.
  ComputeLanguageLayout(table);
  return table;
}

StringTable ReadStringsWorkbook(const fs::path& workbook, Progress& progress) {
  std::error_code ec;
  // The error_code overload turns a missing or unreadable path into the NotFound refusal instead
  // of a filesystem exception.
  if (!fs::is_regular_file(workbook, ec)) {
    throw Error(ErrorKind::NotFound, WorkbookNotFoundText(workbook), PathToUtf8(workbook));
  }
  // The read is bounded by limits::kWorkbookFile; only the file name, not the whole path, appears
  // in refusals.
  return ParseStringsWorkbook(ReadWholeFile(workbook, limits::kWorkbookFile), PathToUtf8(workbook.filename()),
                              progress);
}

}  // namespace kv
