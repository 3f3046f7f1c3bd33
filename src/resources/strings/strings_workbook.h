#pragma once

// The exchange of the string table with a spreadsheet workbook: the first
// worksheet, named "strings", holds string r of the c-th language written in
// row r, column c, from A1, with no header row and no number column.

#include <filesystem>
#include <span>
#include <string>

#include "core/common/progress.h"
#include "resources/strings/strings_file.h"

namespace kv {

inline constexpr const char* kWorkbookFileName = "strings.xlsx";
inline constexpr const char* kWorkbookSheetName = "strings";

inline constexpr const char* kWorkbookRead = "File is successfully read ...";
// The refusal of a workbook whose first worksheet is not named "strings".
inline constexpr const char* kWorkbookSheetNotFound = "Sheet \"strings\" is not found !";
// The refusal of a text that a workbook cannot carry.
inline constexpr const char* kTextNotExported = "Text can not be exported !";

// "File "strings.xlsx" is not found !" for the workbook's file name.
std::string WorkbookNotFoundText(const std::filesystem::path& workbook);

// Writes the kept languages of the table into a new workbook at `target`
// (through a temporary file renamed into place when complete): one worksheet
// "strings", every text a string cell, the columns formatted as text. An empty
// text leaves its cell empty, except that an empty last cell of a row and a
// column that would otherwise hold nothing gets a formula with an empty
// result, so that the extent of the block survives.
//
// Refuses with kStringTableEmpty a table without strings or kept languages,
// and with kTextNotExported, naming language and string, a text holding an
// unpaired surrogate or longer than a cell can hold. The progress runs over
// the rows; a cancel stops the export and leaves any older workbook.
StringsSaved WriteStringsWorkbook(const std::filesystem::path& target, const StringTable& table, Progress& progress);

// The string table of a workbook held in memory: as many languages as the
// first worksheet's last column holding a value, as many strings as its last
// row holding one; missing cells are empty texts. Every language is kept, and
// data lengths and block offsets are computed for a file of all of them.
// Refuses with kWorkbookSheetNotFound a first worksheet named otherwise, with
// kStringTableEmpty a worksheet without any value, and with "File "NAME"
// ERROR !" whatever XlsxReader refuses. The progress runs over the rows of
// the worksheet, and a cancel stops the reading.
StringTable ParseStringsWorkbook(std::span<const uint8_t> bytes, const std::string& fileName, Progress& progress);

// ParseStringsWorkbook of a file; refuses with WorkbookNotFoundText when it
// does not exist.
StringTable ReadStringsWorkbook(const std::filesystem::path& workbook, Progress& progress);

}  // namespace kv
