/*
 * Reads the cells of the first worksheet from an .xlsx archive held in memory, using libzip for
 * the archive and pugixml for its XML parts. The constructor opens the archive and follows the
 * package relationships from the root to the workbook part. From the workbook it follows them to
 * the shared strings and to the first sheet entry whose relationship names a worksheet.
 * readFirstSheet then parses those two parts and turns each cell that holds a value into a
 * SheetCell. Every part is bounded in size and inflation ratio, and every failure throws Error
 * with "File "NAME" ERROR !". Impl keeps the open archive and the part names found, so
 * readFirstSheet relies on a constructor that succeeded.
 */
#include "resources/strings/workbook/xlsx_reader.h"

#include <fmt/format.h>
#include <pugixml.hpp>
#include <zip.h>

#include <charconv>
#include <cstring>
#include <optional>

#include "core/common/error.h"
#include "resources/strings/workbook/workbook_text.h"

namespace kv {

namespace {

// The part of a name after its namespace prefix ("x:row" -> "row"): some
// writers prefix every element, so names are compared without it.
const char* LocalName(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

// True only for an element whose name, with any prefix removed, equals `local`.
bool Is(const pugi::xml_node& node, const char* local) {
  return node.type() == pugi::node_element && std::strcmp(LocalName(node.name()), local) == 0;
}

// Returns the first matching element child, or an empty node; pugixml treats an empty node as
// false and its lookups give empty results, so callers can chain without checks.
pugi::xml_node Child(const pugi::xml_node& node, const char* local) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (Is(c, local)) return c;
  }
  return {};
}

// The relationship id of a workbook's sheet entry: the attribute "id" in the
// relationships namespace, whatever its prefix.
const char* RelationshipId(const pugi::xml_node& sheet) {
  // The namespace URI is not compared: the first prefixed attribute named "id" is taken, and ""
  // when there is none.
  for (pugi::xml_attribute a = sheet.first_attribute(); a; a = a.next_attribute()) {
    const char* name = a.name();
    if (std::strchr(name, ':') && std::strcmp(LocalName(name), "id") == 0) return a.value();
  }
  return "";
}

// The character data of an element (all its text and CDATA children).
void AppendText(const pugi::xml_node& node, std::string& out) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    // Text and CDATA children are joined in order; child elements are skipped.
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
  }
}

std::string TextOf(const pugi::xml_node& node) {
  std::string s;
  AppendText(node, s);
  return s;
}

// A rich or plain string element (<si>, <is>): its own <t> and the <t> of
// every run, in order; phonetic runs (<rPh>) are not part of the text.
std::string RichText(const pugi::xml_node& node) {
  std::string s;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    // A <t> directly inside, and the <t> of each <r>, are joined in order; <rPh> and any other
    // child are skipped.
    if (Is(c, "t")) {
      AppendText(c, s);
    } else if (Is(c, "r")) {
      if (pugi::xml_node t = Child(c, "t")) AppendText(t, s);
    }
  }
  return s;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

struct Relationship {
  std::string target;  // part name inside the archive
  std::string type;
};

}  // namespace

struct XlsxReader::Impl {
  std::string fileName;
  XlsxLimits bounds;
  // Owned by Impl and discarded in its destructor; opened read-only, so nothing is written back.
  zip_t* archive = nullptr;
  std::string sheetName;
  std::string sheetPart;
  std::string sharedStringsPart;

  ~Impl() {
    if (archive) zip_discard(archive);
  }

  // Damaged by default; size limits pass Refused, and an archive that will not open passes
  // Unsupported.
  [[noreturn]] void refuse(const std::string& detail, ErrorKind kind = ErrorKind::Damaged) const {
    throw Error(kind, "File \"" + fileName + "\" ERROR !", fileName + ": " + detail);
  }

  // The inflated bytes of a part, or nothing when the archive lacks it.
  std::optional<std::vector<char>> readPart(const std::string& name) {
    // ZIP_FL_NOCASE makes the part lookup ignore case.
    const zip_int64_t index = zip_name_locate(archive, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    // The stated size is needed both for the limits and for the buffer; an entry without it is
    // refused.
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
      refuse(fmt::format("the size of \"{}\" cannot be read: {}", name, zip_strerror(archive)));
    }
    // The part size limit, adjusted by the reader's bounds, is checked against the stated inflated
    // size before anything is inflated.
    const Limit partSize = limits::kWorkbookPart.with(bounds.maxPartSize);
    if (partSize.exceeded(st.size)) refuse(Quoted(name) + ": " + LimitPhrase(partSize, st.size), ErrorKind::Refused);
    const Limit ratio = limits::kWorkbookPartRatio.with(bounds.maxRatio);
    // The check applies only from kWorkbookRatioFrom on and only when the compressed size is
    // known. A part stating 10 000 000 bytes stored in 50 000 inflates 200 times; under a ratio of
    // 100, 10 000 000 / 100 = 100 000 > 50 000, so it is refused.
    if (limits::kWorkbookRatioFrom.exceeded(st.size) && (st.valid & ZIP_STAT_COMP_SIZE) &&
        st.size / ratio.value > st.comp_size) {
      refuse(Quoted(name) + ": " + LimitPhrase(ratio, st.size, "inflated", st.comp_size));
    }
    zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!file) refuse(fmt::format("\"{}\" cannot be opened: {}", name, zip_strerror(archive)));
    // One byte more than stated: a part that inflates to more than its
    // stated size is refused instead of being believed.
    std::vector<char> data(size_t(st.size) + 1);
    size_t got = 0;
    bool failed = false;
    // zip_fread may return fewer bytes than asked, so the loop runs until the buffer is full, the
    // data ends, or an error occurs.
    while (got < data.size()) {
      const zip_int64_t n = zip_fread(file, data.data() + got, data.size() - got);
      if (n < 0) {
        failed = true;
        break;
      }
      if (n == 0) break;
      got += size_t(n);
    }
    // The file's error text is taken before zip_fclose, because closing frees the file and its
    // error.
    std::string reason = failed ? zip_file_strerror(file) : "";
    zip_fclose(file);
    if (failed) refuse(fmt::format("\"{}\" cannot be inflated: {}", name, reason));
    // Also refuses a part that inflates to fewer bytes than its entry states.
    if (got != st.size) refuse(fmt::format("\"{}\" inflates to {} bytes, not the {} its entry states", name, got, st.size));
    // Drops the one spare byte.
    data.resize(got);
    return data;
  }

  // A parsed XML part; `buffer` keeps the text the document points into.
  struct Xml {
    std::vector<char> buffer;
    pugi::xml_document doc;
  };

  // A missing part is refused when `required`; otherwise it gives nullptr.
  std::unique_ptr<Xml> parsePart(const std::string& name, bool required) {
    auto data = readPart(name);
    if (!data) {
      if (required) refuse(fmt::format("the archive holds no \"{}\"", name));
      return nullptr;
    }
    auto xml = std::make_unique<Xml>();
    xml->buffer = std::move(*data);
    // Parsing in place leaves the nodes pointing into `buffer`, which is why both live in one Xml.
    // parse_ws_pcdata_single keeps a whitespace-only text that is an element's sole child, so a
    // cell holding " " keeps its space.
    const pugi::xml_parse_result result =
        xml->doc.load_buffer_inplace(xml->buffer.data(), xml->buffer.size(),
                                     pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_auto);
    if (!result) refuse(fmt::format("\"{}\" is not well-formed XML: {} at byte {}", name, result.description(), result.offset));
    return xml;
  }

  // Resolves a relationship target against the folder of its source part.
  // Targets leading out of the archive's root, absolute URIs and external
  // targets are refused.
  std::string resolve(const std::string& sourceFolder, std::string target) const {
    // Backslashes count as folder separators.
    for (char& c : target) {
      if (c == '\\') c = '/';
    }
    const auto colon = target.find(':');
    // A colon before the first slash marks a scheme or drive such as "http:" or "C:"; when there
    // is no slash at all, any colon counts.
    if (colon != std::string::npos && colon < target.find('/')) {
      refuse(fmt::format("the relationship target \"{}\" lies outside the archive", target));
    }
    std::vector<std::string> parts;
    // A target starting with "/" counts from the archive root; others join the source folder. From
    // folder "xl/", "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", while "../../a" pops
    // "xl" and then refuses at the second "..".
    std::string path = target.starts_with('/') ? target : sourceFolder + target;
    size_t start = 0;
    // The `<=` processes the piece after the last slash once; the empty pieces made by "//" or by
    // a trailing "/" are dropped.
    while (start <= path.size()) {
      size_t end = path.find('/', start);
      if (end == std::string::npos) end = path.size();
      const std::string piece = path.substr(start, end - start);
      if (piece == "..") {
        if (parts.empty()) refuse(fmt::format("the relationship target \"{}\" leads out of the archive", target));
        parts.pop_back();
      } else if (!piece.empty() && piece != ".") {
        parts.push_back(piece);
      }
      start = end + 1;
    }
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
  }

  // The relationships of a part ("xl/workbook.xml" -> "xl/_rels/workbook.xml.rels").
  std::vector<std::pair<std::string, Relationship>> relationships(const std::string& part) {
    // For "xl/workbook.xml", folder is "xl/" and file is "workbook.xml"; for the root "" the path
    // becomes "_rels/.rels".
    const auto slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    std::vector<std::pair<std::string, Relationship>> out;
    auto xml = parsePart(folder + "_rels/" + file + ".rels", false);
    if (!xml) return out;
    // Non-element nodes and elements with other names between the relationships are skipped; a
    // missing relationships part gives an empty list.
    for (pugi::xml_node r = Child(xml->doc.document_element(), "Relationship"); r; r = r.next_sibling()) {
      if (!Is(r, "Relationship")) continue;
      Relationship rel;
      rel.type = r.attribute("Type").value();
      const std::string mode = r.attribute("TargetMode").value();
      // An external relationship keeps an empty target, which every user below skips or refuses.
      if (mode == "External") {
        rel.target.clear();  // never followed
      } else {
        rel.target = resolve(folder, r.attribute("Target").value());
      }
      // Relationships stay in document order, with duplicate ids kept.
      out.emplace_back(r.attribute("Id").value(), std::move(rel));
    }
    return out;
  }

  void open(std::span<const uint8_t> bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // A freep of 0 means the source does not own the bytes, so the caller's span must stay valid
    // while the reader is in use.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source) {
      archive = zip_open_from_source(source, ZIP_RDONLY, &error);
      // On failure the source still belongs to the caller and is freed here; on success the
      // archive owns it.
      if (!archive) zip_source_free(source);
    }
    if (!archive) {
      const std::string reason = zip_error_strerror(&error);
      zip_error_fini(&error);
      refuse("the file is not a workbook (" + reason + ")", ErrorKind::Unsupported);
    }
    zip_error_fini(&error);

    // Used when the root relationships name no office document.
    std::string workbookPart = "xl/workbook.xml";
    for (const auto& [id, rel] : relationships("")) {
      // Types are compared by their last path segment, whatever namespace URI precedes it.
      if (EndsWith(rel.type, "/officeDocument") && !rel.target.empty()) {
        workbookPart = rel.target;
        break;
      }
    }
    const auto rels = relationships(workbookPart);
    for (const auto& [id, rel] : rels) {
      // Without a break, the last shared strings relationship wins.
      if (EndsWith(rel.type, "/sharedStrings") && !rel.target.empty()) sharedStringsPart = rel.target;
    }

    auto workbook = parsePart(workbookPart, true);
    const pugi::xml_node sheets = Child(workbook->doc.document_element(), "sheets");
    // Without a <sheets> element the loop does not run and the refusal below follows.
    for (pugi::xml_node s = sheets.first_child(); s; s = s.next_sibling()) {
      if (!Is(s, "sheet")) continue;
      const std::string id = RelationshipId(s);
      for (const auto& [relId, rel] : rels) {
        if (relId != id || !EndsWith(rel.type, "/worksheet")) continue;
        // An external worksheet relationship is refused outright; later sheet entries are not
        // tried.
        if (rel.target.empty()) refuse(fmt::format("the worksheet \"{}\" lies outside the archive", s.attribute("name").value()));
        sheetName = s.attribute("name").value();
        sheetPart = rel.target;
        return;
      }
    }
    refuse("the workbook holds no worksheet");
  }

  // A shared strings part that is named but missing gives no strings, so any cell of type "s" is
  // then refused in readFirstSheet.
  std::vector<std::u16string> sharedStrings() {
    std::vector<std::u16string> out;
    if (sharedStringsPart.empty()) return out;
    auto xml = parsePart(sharedStringsPart, false);
    if (!xml) return out;
    for (pugi::xml_node si = xml->doc.document_element().first_child(); si; si = si.next_sibling()) {
      // Shared strings are addressed by position among the <si> elements, so their order must be
      // kept.
      if (Is(si, "si")) out.push_back(unescape(RichText(si), "a shared string"));
    }
    return out;
  }

  // `where` names the cell (its reference) or the shared string for the refusal.
  std::u16string unescape(const std::string& text, const char* where) const {
    auto u16 = UnescapeCellText(text);
    if (!u16) refuse(fmt::format("the text of {} is not UTF-8", where));
    return std::move(*u16);
  }
};

namespace {

// A cell reference such as "AB12": column and row, each 0 when absent and
// saturated far above any limit when too large.
void ParseReference(const char* ref, uint64_t& column, uint64_t& row) {
  // The cap of 2^40 keeps column * 26 and row * 10 from overflowing 64 bits and stays far above
  // any row or column limit.
  constexpr uint64_t kCap = uint64_t(1) << 40;
  column = 0;
  row = 0;
  const char* p = ref;
  for (; (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'); ++p) {
    // Letters of either case count from 1: "AB" gives 1 * 26 + 2 = 28.
    column = std::min(kCap, column * 26 + uint64_t((*p | 0x20) - 'a' + 1));
  }
  for (; *p >= '0' && *p <= '9'; ++p) row = std::min(kCap, row * 10 + uint64_t(*p - '0'));
  // "A1B" or "A-1" resets both to 0, so the caller places the cell by its position in the row.
  if (*p != '\0') column = row = 0;  // not a reference: placed by position
}

uint64_t ParseNumber(const char* text, uint64_t fallback) {
  uint64_t v = 0;
  const char* end = text + std::strlen(text);
  // The whole text must be digits: "", "+3" or " 3" give the fallback.
  const auto r = std::from_chars(text, end, v);
  return r.ec == std::errc() && r.ptr == end ? v : fallback;
}

}  // namespace

XlsxReader::XlsxReader(std::span<const uint8_t> bytes, std::string fileName, XlsxLimits bounds)
    : impl_(std::make_unique<Impl>()) {
  impl_->fileName = std::move(fileName);
  impl_->bounds = bounds;
  // A refusal in open propagates out of the constructor, and impl_ is destroyed, which discards
  // the archive.
  impl_->open(bytes);
}

XlsxReader::~XlsxReader() = default;

const std::string& XlsxReader::firstSheetName() const { return impl_->sheetName; }

SheetCells XlsxReader::readFirstSheet(Progress& progress) {
  Impl& m = *impl_;
  const std::vector<std::u16string> shared = m.sharedStrings();
  auto xml = m.parsePart(m.sheetPart, true);
  const pugi::xml_node data = Child(xml->doc.document_element(), "sheetData");

  int64_t rowCount = 0;
  // The rows are counted first so that the progress has a maximum before the cells are read.
  for (pugi::xml_node r = data.first_child(); r; r = r.next_sibling()) rowCount += Is(r, "row");
  progress.setMaximum(rowCount);

  SheetCells out;
  uint64_t rowNumber = 0;
  int64_t done = 0;
  for (pugi::xml_node r = data.first_child(); r; r = r.next_sibling()) {
    if (!Is(r, "row")) continue;
    // A row without a valid "r" follows the previous one: "3" followed by a row without "r" gives
    // row 4.
    rowNumber = ParseNumber(r.attribute("r").value(), rowNumber + 1);
    uint64_t columnNumber = 0;
    for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
      if (!Is(c, "c")) continue;
      uint64_t column = 0, row = 0;
      ParseReference(c.attribute("r").value(), column, row);
      // A cell without a usable reference is placed one column after the previous cell of the same
      // row; the counter restarts at each row.
      columnNumber = column ? column : columnNumber + 1;
      if (!row) row = rowNumber;

      const pugi::xml_node v = Child(c, "v");
      const pugi::xml_node is = Child(c, "is");
      const pugi::xml_node f = Child(c, "f");
      // Cells carrying only a style are skipped, so they neither add a cell nor widen the extent.
      if (!v && !is && !f) continue;  // formatting only: no value

      // Checked before the narrowing casts below; a saturated reference is refused here.
      if (row > m.bounds.maxRows || columnNumber > m.bounds.maxColumns) {
        m.refuse(fmt::format("cell \"{}\" lies beyond row {} or column {}: a string table holds at most {} strings "
                             "and {} languages",
                             c.attribute("r").value(), m.bounds.maxRows, m.bounds.maxColumns, m.bounds.maxRows,
                             m.bounds.maxColumns));
      }
      SheetCell cell;
      cell.row = uint32_t(row);
      cell.column = uint32_t(columnNumber);
      const std::string_view type = c.attribute("t").value();
      const char* where = c.attribute("r").value();
      if (type == "s") {
        // A missing or non-numeric <v> gives UINT64_MAX and is refused as an index that does not
        // exist.
        const uint64_t index = ParseNumber(TextOf(v).c_str(), UINT64_MAX);
        if (index >= shared.size()) m.refuse(fmt::format("cell {} names a shared string that does not exist", where));
        // Shared strings were unescaped when they were read.
        cell.text = shared[size_t(index)];
      } else if (type == "inlineStr") {
        // Takes the rich text of <is>, or the <v> text when <is> is absent.
        cell.text = m.unescape(is ? RichText(is) : TextOf(v), where);
      } else if (type == "str") {
        cell.text = m.unescape(TextOf(v), where);
      } else if (type == "b") {
        const std::string b = TextOf(v);
        // "1", "true" or "TRUE" show as TRUE, an empty value stays empty, and anything else, such
        // as "0", shows as FALSE.
        cell.text = (b == "1" || b == "true" || b == "TRUE") ? u"TRUE" : (b.empty() ? u"" : u"FALSE");
      } else if (type == "e" || type == "d") {
        // Error and date cells keep their stored text, such as "#DIV/0!".
        cell.text = m.unescape(TextOf(v), where);
      } else {
        // Numbers and cells without a type show as formatted numbers: "1.50" gives "1.5". A
        // formula cell without <v> still yields a cell, with empty text, so it counts toward the
        // extent.
        cell.text = m.unescape(v ? NumberCellText(TextOf(v)) : std::string(), where);
      }
      // The extent is the largest row and column over cells holding a value, whatever their order.
      out.rows = std::max(out.rows, cell.row);
      out.columns = std::max(out.columns, cell.column);
      out.cells.push_back(std::move(cell));
    }
    progress.setValue(++done);
    // Progress is reported after every row, and a cancel is checked every 256 rows.
    if (done % 256 == 0) progress.throwIfCancelled();
  }
  const Limit cells = limits::kWorkbookCells.with(m.bounds.maxCells);
  // The product is taken in 64 bits and counts the full rectangle from A1, not just the cells
  // present.
  if (cells.exceeded(uint64_t(out.rows) * out.columns)) {
    m.refuse(LimitPhrase(cells, uint64_t(out.rows) * out.columns,
                         fmt::format("from A1 to row {}, column {}", out.rows, out.columns)));
  }
  return out;
}

}  // namespace kv
