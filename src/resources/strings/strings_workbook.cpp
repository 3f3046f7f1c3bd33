#include "resources/strings/strings_workbook.h"

#include <fmt/format.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "core/common/error.h"
#include "core/common/file_io.h"
#include "resources/strings/workbook_text.h"
#include "resources/strings/xlsx_reader.h"

namespace kv {

namespace {

namespace fs = std::filesystem;

// The largest workbook file read.
constexpr uint64_t kMaxWorkbookSize = uint64_t(256) << 20;
constexpr double kColumnWidth = 30;

// A file for the workbook library to write, which opens its output by name;
// removed when the writing is over.
class ScratchFile {
 public:
  ScratchFile() {
    std::random_device random;
    path_ = fs::temp_directory_path() / fmt::format("kv-strings-{:08x}{:08x}.xlsx", random(), random());
  }
  ~ScratchFile() {
    std::error_code ec;
    fs::remove(path_, ec);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Closes a workbook the library still holds when writing stops half-way.
struct WorkbookCloser {
  lxw_workbook* workbook = nullptr;
  ~WorkbookCloser() {
    if (workbook) workbook_close(workbook);
  }
};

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
  std::vector<size_t> kept;
  for (size_t j = 0; j < table.languages.size(); ++j) {
    if (table.languages[j].kept) kept.push_back(j);
  }
  if (table.stringCount == 0 || kept.empty()) {
    throw Error(ErrorKind::Refused, kStringTableEmpty,
                fmt::format("{} strings in {} kept languages", table.stringCount, kept.size()));
  }
  if (table.stringCount > LXW_ROW_MAX || kept.size() > LXW_COL_MAX) {
    throw Error(ErrorKind::Refused, kTextNotExported,
                fmt::format("{} languages of {} strings: a worksheet holds at most {} columns",
                                              kept.size(), table.stringCount, LXW_COL_MAX));
  }
  for (size_t j : kept) {
    if (table.languages[j].texts.size() != table.stringCount) {
      throw Error(ErrorKind::Internal, kTextNotExported, fmt::format("language {} holds {} texts, not {}", j + 1,
                                                table.languages[j].texts.size(), table.stringCount));
    }
  }
  const size_t rows = table.stringCount;
  const size_t columns = kept.size();
  const size_t lastRow = rows - 1;
  const size_t lastColumn = columns - 1;
  // The extent is the last cell holding a value: keep it when the last row
  // or the last column would otherwise hold none.
  const bool markExtent = table.languages[kept[lastColumn]].texts[lastRow].empty() &&
                          (AllEmpty(table, kept, lastRow) || table.languages[kept[lastColumn]].texts.allEmpty());

  progress.setMaximum(int64_t(rows) + 1);
  ScratchFile scratch;
  const std::string scratchName = PathToUtf8(scratch.path());
  lxw_workbook_options options;
  std::memset(&options, 0, sizeof options);
  WorkbookCloser closer;
  closer.workbook = workbook_new_opt(scratchName.c_str(), &options);
  lxw_workbook* workbook = closer.workbook;
  if (!workbook) throw FileError("Cannot create", scratchName, errno);
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, kWorkbookSheetName);
  lxw_format* text = workbook_add_format(workbook);
  format_set_num_format(text, "@");
  if (!sheet || !text) throw Error(ErrorKind::Internal, kFileError, "The workbook library cannot make a worksheet");
  worksheet_set_column(sheet, 0, lxw_col_t(lastColumn), kColumnWidth, text);

  // Row by row, as the rows are laid out in the sheet.
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < columns; ++c) {
      const std::u16string_view t = table.languages[kept[c]].texts[r];
      if (t.empty()) continue;
      auto refuse = [&](const std::string& why) {
        throw Error(ErrorKind::Refused, kTextNotExported,
                    fmt::format("Language {}, string {}: {}", kept[c] + 1, r + 1, why));
      };
      const auto cell = EscapeCellText(t);
      if (!cell) refuse("the text holds an unpaired surrogate, which a workbook cannot carry");
      const lxw_error e = worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), cell->c_str(), text);
      if (e == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED) refuse("the text is longer than the 32767 characters of a cell");
      if (e != LXW_NO_ERROR) refuse(lxw_strerror(e));
    }
    if (r % 256 == 255) {
      progress.setValue(int64_t(r) + 1);
      progress.throwIfCancelled();
    }
  }
  if (markExtent) worksheet_write_formula_str(sheet, lxw_row_t(lastRow), lxw_col_t(lastColumn), "=\"\"", text, "");

  closer.workbook = nullptr;
  const lxw_error closed = workbook_close(workbook);
  if (closed != LXW_NO_ERROR) {
    throw Error(ErrorKind::FileAccess, kFileError, "Cannot write \"" + scratchName + "\": " + lxw_strerror(closed));
  }

  InputFile written(scratch.path());
  OutputFile out(target);
  out.copyFrom(written, 0, written.size());
  out.commit();
  progress.setValue(int64_t(rows) + 1);
  return {target, columns, rows};
}

StringTable ParseStringsWorkbook(std::span<const uint8_t> bytes, const std::string& fileName, Progress& progress) {
  XlsxReader reader(bytes, fileName);
  if (reader.firstSheetName() != kWorkbookSheetName) {
    throw Error(ErrorKind::NotFound, kWorkbookSheetNotFound, fmt::format("The first worksheet of \"{}\" is named \"{}\"; nothing was read",
                                                    fileName, reader.firstSheetName()));
  }
  SheetCells cells = reader.readFirstSheet(progress);
  if (cells.rows == 0 || cells.columns == 0) {
    throw Error(ErrorKind::NotFound, kStringTableEmpty,
                fmt::format("The worksheet \"strings\" of \"{}\" holds no value", fileName));
  }
  StringTable table;
  table.stringCount = cells.rows;
  table.languages.resize(cells.columns);
  for (StringLanguage& l : table.languages) l.texts.resize(cells.rows);
  for (const SheetCell& cell : cells.cells) table.languages[cell.column - 1].texts.set(cell.row - 1, cell.text);
  ComputeLanguageLayout(table);
  return table;
}

StringTable ReadStringsWorkbook(const fs::path& workbook, Progress& progress) {
  std::error_code ec;
  if (!fs::is_regular_file(workbook, ec)) {
    throw Error(ErrorKind::NotFound, WorkbookNotFoundText(workbook), PathToUtf8(workbook));
  }
  return ParseStringsWorkbook(ReadWholeFile(workbook, kMaxWorkbookSize), PathToUtf8(workbook.filename()), progress);
}

}  // namespace kv
