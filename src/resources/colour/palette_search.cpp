/*
 * Finds candidate palettes inside a large data file and turns them into renders of a picture, in
 * steps that pass their results through the files of a PaletteWorkFolder. SearchPaletteAddresses
 * writes each offset where a byte pattern stands to the address file. ReadPalettes reads those
 * offsets back and writes, for each, 256 lines of 1536 hex digits cut from the bytes around it.
 * CreateBitmaps turns every such line into a .pal file and a BMP of the picture with that palette,
 * and FilterRenders deletes renders whose colour at the remembered pixel index differs. Each step
 * needs the file the step before it wrote.
 */
#include "resources/colour/palette_search.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <fstream>
#include <cstring>
#include <functional>
#include <random>

#include "core/common/byte_io.h"
#include "core/common/error.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "core/common/output_file.h"
#include "core/picture/bmp_file.h"
#include "resources/colour/palette_file.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kv {

namespace fs = std::filesystem;

namespace {

constexpr size_t kLineDigits = 2 * kPaletteBytes;  // 1536
constexpr uint64_t kSearchTail = 769;              // offsets searched lie below size - 769
// The search runs in pieces of 1 MiB, so progress and cancellation are checked between pieces.
constexpr uint64_t kProgressStep = uint64_t(1) << 20;
constexpr char kDigits[] = "0123456789ABCDEF";

// Calls found(s) for every start s in [from, to) at which `needle` stands
// in `data`. Where SSE2 is there, two bytes of the needle that differ (where
// it has such) are compared 16 starts at a time, so that runs of one byte
// value are passed over quickly; only starts that show both are compared
// whole. Elsewhere every start is compared.
template <typename Found>
void ForEachPlace(std::span<const uint8_t> data, size_t from, size_t to, std::span<const uint8_t> needle, Found&& found) {
  const size_t n = needle.size();
  if (data.size() < n) return;
  to = std::min(to, data.size() - n + 1);
  const uint8_t* d = data.data();
  const auto check = [&](size_t s) {
    if (std::memcmp(d + s, needle.data(), n) == 0) found(s);
  };
  size_t s = from;
#ifdef __SSE2__
  // other is the first index whose byte differs from needle[0], or the last index when none does:
  // for "AAB" it is 2, and for a one-byte needle it is 0.
  size_t other = n > 1 ? 1 : 0;
  while (other + 1 < n && needle[other] == needle[0]) ++other;
  const __m128i first = _mm_set1_epi8(char(needle[0]));
  const __m128i second = _mm_set1_epi8(char(needle[other]));
  // s + 16 <= to keeps both loads inside data, since to is at most size - n + 1 and other is at
  // most n - 1.
  for (; s + 16 <= to; s += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + s + other));
    // Bit k is set where start s + k shows both needle[0] and needle[other].
    unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second))));
    while (mask != 0) {
      // countr_zero takes the lowest start first and mask &= mask - 1 clears it, so found sees
      // starts in rising order.
      check(s + size_t(std::countr_zero(mask)));
      mask &= mask - 1;
    }
  }
#endif
  // Covers the starts left after the last full block of 16, or every start without SSE2.
  for (; s < to; ++s) check(s);
}

// Whether a folder entry's name is that of a file the search writes there:
// digits + ".pal" in _Pal, "_" + digits + ".bmp" in _Bmp. Returns n or 0.
size_t NumberOf(const std::string& name, std::string_view prefix, std::string_view suffix) {
  // The name must be longer than prefix and suffix together, so a name with no digits between them
  // is refused.
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return 0;
  }
  const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  // A leading zero or more than nine digits is refused, so each number has only one spelling and
  // fits stoul. "_12.bmp" gives 12, while "_012.bmp" and "_0.bmp" give 0.
  if (digits.size() > 9 || digits.front() == '0' ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  return size_t(std::stoul(digits));
}

// A working folder must be a real folder: one that is a link (or a file)
// is neither written into nor emptied.
void RefuseLinkedFolder(const fs::path& folder) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(folder, ec);
  // A missing path, or one whose status cannot be read, passes; a link or any other entry that is
  // not a folder is refused.
  if (ec || st.type() == fs::file_type::not_found || st.type() == fs::file_type::directory) return;
  throw Error(kWorkFolderError, "\"" + PathToUtf8(folder) + "\" is not a folder of its own (" +
                                    (st.type() == fs::file_type::symlink ? "a link" : "a file") +
                                    "); the palette search does not write into or empty it");
}

// The files of `folder` that the search wrote, with their numbers.
std::vector<std::pair<size_t, fs::path>> OwnFiles(const fs::path& folder, std::string_view prefix,
                                                  std::string_view suffix) {
  RefuseLinkedFolder(folder);
  std::vector<std::pair<size_t, fs::path>> files;
  std::error_code ec;
  // An error while listing ends the loop without a throw, so a missing or unreadable folder yields
  // no files.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const size_t n = NumberOf(PathToUtf8(it->path().filename()), prefix, suffix);
    std::error_code sec;
    const auto type = it->symlink_status(sec).type();
    // Links with a matching name are listed too, so that removal deletes the link itself; folders
    // are never listed.
    if (n > 0 && (type == fs::file_type::regular || type == fs::file_type::symlink)) files.emplace_back(n, it->path());
  }
  // Sorting by number gives the order 1, 2, 10 rather than name order.
  std::sort(files.begin(), files.end());
  return files;
}

void RemoveOwnFiles(const fs::path& folder, std::string_view prefix, std::string_view suffix) {
  for (const auto& [n, file] : OwnFiles(folder, prefix, suffix)) {
    std::error_code ec;
    fs::remove(file, ec);  // a link is removed itself, never what it points to
    if (ec) throw FileError("Cannot delete", PathToUtf8(file), ec.value());
  }
  std::error_code ec;
  // The folder itself is removed only once it is empty, so files the search did not write keep it
  // in place.
  if (FolderExists(folder) && fs::is_empty(folder, ec)) fs::remove(folder, ec);
}

// Writes the files of one working folder. When the folder is not there,
// they go into a new temporary folder beside it that takes the folder's
// name once every file is written (dropped unfinished, it is removed), so
// the folder appears complete or not at all. When the folder is there (it
// holds files of its own), each file goes through a temporary file and a
// rename.
class FolderWriter {
 public:
  explicit FolderWriter(fs::path target) : target_(std::move(target)) {
    RefuseLinkedFolder(target_);
    if (FolderExists(target_)) return;
    std::mt19937_64 rng{std::random_device{}()};
    // Up to 16 random names are tried. create_directory returns false without an error when a name
    // is taken, which moves on to the next name.
    for (int attempt = 0; attempt < 16 && temp_.empty(); ++attempt) {
      fs::path candidate = target_;
      candidate += ".tmp-" + std::to_string(rng() % 1000000000u);
      std::error_code ec;
      if (fs::create_directory(candidate, ec)) temp_ = candidate;
      else if (ec) throw FileError("Cannot create the folder", PathToUtf8(candidate), ec.value());
    }
    if (temp_.empty()) throw FileError("Cannot create a folder beside", PathToUtf8(target_), EEXIST);
  }
  // Removes the temporary folder unless commit ran, so a throw during writing leaves no partial
  // folder behind.
  ~FolderWriter() {
    std::error_code ec;
    if (!temp_.empty()) fs::remove_all(temp_, ec);
  }
  FolderWriter(const FolderWriter&) = delete;
  FolderWriter& operator=(const FolderWriter&) = delete;

  void write(const std::string& name, std::span<const uint8_t> bytes) {
    if (temp_.empty()) return WriteFileAtomically(target_ / name, bytes);
    // A plain write is enough in the temporary folder, because nothing there is visible under the
    // folder's name before commit.
    std::ofstream f(temp_ / name, std::ios::binary | std::ios::trunc);
    if (!f) throw FileError("Cannot create", PathToUtf8(target_ / name), errno);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    f.close();
    // close flushes the stream, so a failed write shows in the state tested here.
    if (!f) throw FileError("Cannot write", PathToUtf8(target_ / name), errno);
  }
  void commit() {
    if (temp_.empty()) return;
    std::error_code ec;
    fs::rename(temp_, target_, ec);
    if (ec) throw FileError("Cannot create the folder", PathToUtf8(target_), ec.value());
    // Clearing temp_ keeps the destructor from removing the folder, which now carries its final
    // name.
    temp_.clear();
  }

 private:
  fs::path target_;
  fs::path temp_;
};

void AppendHex(std::string& out, const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Writes two upper-case digits per byte, high nibble first: 0x3A gives "3A".
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
}

void WriteText(const fs::path& file, std::string_view text) {
  WriteFileAtomically(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Lines of a text file, read in pieces; `line` runs for each (without its
// CR LF or LF), with its number from 1.
void ForEachLine(const fs::path& file, const std::function<void(std::string_view, size_t)>& line) {
  InputFile in(file);
  std::string pending;
  size_t number = 0;
  in.forEachChunk(0, in.size(), [&](std::span<const uint8_t> chunk) {
    // pending keeps the unfinished line of one chunk so it can be joined with the next chunk.
    pending.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    size_t begin = 0;
    for (size_t nl; (nl = pending.find('\n', begin)) != std::string::npos; begin = nl + 1) {
      std::string_view text(pending.data() + begin, nl - begin);
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
      line(text, ++number);
    }
    // Only whole lines are dropped; the unfinished rest waits for the next chunk.
    pending.erase(0, begin);
  });
  // A last line without LF is still reported, while a file ending with LF gets no extra empty
  // line.
  if (!pending.empty()) {
    std::string_view text(pending);
    if (text.back() == '\r') text.remove_suffix(1);
    line(text, ++number);
  }
}

}  // namespace

fs::path PaletteWorkFolder::palFile(size_t n) const { return palFolder() / (std::to_string(n) + ".pal"); }

fs::path PaletteWorkFolder::render(size_t n) const { return bmpFolder() / ("_" + std::to_string(n) + ".bmp"); }

std::vector<uint8_t> ParseColourPattern(std::string_view text) {
  std::string_view digits = text;
  // An optional 0x is dropped; the 6 to 12 digits, taken in pairs, give 3 to 6 bytes. For example,
  // "0xFD0026" gives FD 00 26.
  if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
  const bool hex = std::all_of(digits.begin(), digits.end(), [](char c) { return HexDigitValue(c) >= 0; });
  if (!hex || digits.size() < 6 || digits.size() > 12 || digits.size() % 2 != 0) {
    throw Error(kColorsConstant, fmt::format("\"{}\": 6, 8, 10 or 12 hexadecimal digits, two per byte", text));
  }
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    bytes.push_back(uint8_t(HexDigitValue(digits[i]) << 4 | HexDigitValue(digits[i + 1])));
  }
  return bytes;
}

uint64_t SearchPaletteAddresses(std::span<const uint8_t> pri, std::span<const uint8_t> pattern, uint64_t start,
                                uint64_t step, const PaletteWorkFolder& work,
                                const std::function<void(uint64_t)>& found, Progress& progress) {
  if (step != 1 && step != 2) throw Error(kStepInvalid, fmt::format("Step {}: the step is 1 or 2", step));
  if (pattern.empty()) throw Error(kColorsConstant, "An empty pattern");
  CreateFolders(work.root);
  OutputFile out(work.addressFile());
  uint64_t count = 0;
  // A file of 769 bytes or fewer gives a limit of 0; the loop then never runs and an empty address
  // file is committed.
  const uint64_t limit = pri.size() > kSearchTail ? pri.size() - kSearchTail : 0;  // offsets below this
  progress.setMaximum(int64_t(limit));
  std::string lines;
  for (uint64_t from = start; from < limit; from += kProgressStep) {
    progress.throwIfCancelled();
    progress.setValue(int64_t(from));
    const uint64_t to = std::min(limit, from + kProgressStep);
    // Only starts in [from, to) are tried, but each comparison may read past to, so a pattern
    // crossing a 1 MiB boundary is still found exactly once.
    ForEachPlace(pri, size_t(from), size_t(to), pattern, [&](size_t at) {
      // at is never below start, so the difference cannot wrap. With start 0x10 and step 2, 0x14
      // is kept and 0x13 is dropped.
      if ((at - start) % step != 0) return;
      lines += HexDigits(at, 8);
      lines += "\r\n";
      if (found) found(at);
      ++count;
    });
    // Lines are flushed after each piece, so memory holds at most one piece's matches.
    out.write(lines.data(), lines.size());
    lines.clear();
  }
  // A cancel throws here, before commit is called.
  progress.throwIfCancelled();
  out.commit();
  progress.setValue(int64_t(limit));
  return count;
}

std::vector<uint32_t> ReadAddressFile(const fs::path& file) {
  std::vector<uint32_t> addresses;
  size_t emptyLine = 0;
  ForEachLine(file, [&](std::string_view line, size_t number) {
    // An empty line is allowed only as the last line; when another line follows it, the refusal
    // names the empty line's number.
    if (emptyLine) {
      throw Error(ErrorKind::Damaged, kAddressFileError, fmt::format("address.txt line {} is empty", emptyLine));
    }
    if (line.empty()) {
      emptyLine = number;
      return;
    }
    uint32_t value = 0;
    for (char c : line) {
      const int d = HexDigitValue(c);
      if (d < 0) {
        throw Error(ErrorKind::Damaged, kAddressFileError, fmt::format("address.txt line {}: \"{}\" is not a hexadecimal address", number,
                                                   line.substr(0, 24)));
      }
      value = value << 4 | uint32_t(d);
    }
    addresses.push_back(value);
  });
  return addresses;
}

size_t ReadPalettes(const fs::path& pri, const PaletteWorkFolder& work, Progress& progress) {
  const std::vector<uint32_t> addresses = ReadAddressFile(work.addressFile());
  InputFile in(pri);
  OutputFile out(work.paletteFile());
  progress.setMaximum(int64_t(addresses.size()));
  // The bytes around an address: 765 before it, 768 from it.
  std::array<uint8_t, kLastEntryOffset + kPaletteBytes> window{};
  std::string lines;
  lines.reserve(kColourCount * (kLineDigits + 2));
  for (size_t a = 0; a < addresses.size(); ++a) {
    progress.throwIfCancelled();
    const uint64_t address = addresses[a];
    window.fill(0);
    // Below the file's start the window keeps zeros in front of the bytes
    // that exist; past its end readAt stops short and zeros stay too.
    const uint64_t before = std::min<uint64_t>(address, kLastEntryOffset);
    in.readAt(address - before, std::span(window).subspan(size_t(kLastEntryOffset - before)));
    lines.clear();
    for (size_t i = 0; i < kColourCount; ++i) {
      AppendHex(lines, window.data() + 3 * i, kPaletteBytes);
      lines += "\r\n";
    }
    out.write(lines.data(), lines.size());
    progress.setValue(int64_t(a + 1));
  }
  out.commit();
  return addresses.size();
}

ColourEntries ParseCandidateLine(std::string_view line, size_t lineNumber) {
  const auto refuse = [&](const std::string& why) {
    return Error(ErrorKind::Damaged, kPaletteError, fmt::format("palette.plt line {}: {}", lineNumber, why));
  };
  // A line must hold exactly 1536 digits, six per entry with red first: "FD0026" gives 0xFD0026.
  if (line.size() != kLineDigits) throw refuse(fmt::format("{} characters, a palette line has {}", line.size(), kLineDigits));
  ColourEntries entries{};
  for (size_t k = 0; k < entries.size(); ++k) {
    uint32_t v = 0;
    for (size_t d = 0; d < 6; ++d) {
      const int digit = HexDigitValue(line[6 * k + d]);
      if (digit < 0) throw refuse(fmt::format("character {} is not a hexadecimal digit", 6 * k + d + 1));
      v = v << 4 | uint32_t(digit);
    }
    entries[k] = v;
  }
  return entries;
}

RenderResult CreateBitmaps(const Picture& picture, uint32_t x, uint32_t y, const PaletteWorkFolder& work,
                           Progress& progress) {
  if (!picture.isIndexed()) {
    throw PictureError(ErrorKind::Unsupported, "picture", "Create Bitmaps needs an 8-bit picture with a palette");
  }
  if (x >= picture.width || y >= picture.height) {
    throw Error(kPixelOutside, fmt::format("Pixel {},{} lies outside the {} x {} picture", x, y, picture.width,
                                           picture.height));
  }
  RenderResult result;
  // The palette index under x, y is what pixel.txt remembers for FilterRenders.
  result.pixelIndex = picture.indexRow(y)[x];
  std::error_code ec;
  const uint64_t size = fs::exists(work.paletteFile(), ec) ? FileSize64(work.paletteFile()) : 0;
  // With no palette file, or an empty one, the function returns count 0 before anything is
  // deleted, so earlier renders stay.
  if (size == 0) return result;

  RefuseLinkedFolder(work.palFolder());
  RefuseLinkedFolder(work.bmpFolder());
  // Old numbered files go first. A folder left empty is removed too, and FolderWriter then builds
  // it afresh in a temporary folder.
  RemoveOwnFiles(work.palFolder(), "", ".pal");
  RemoveOwnFiles(work.bmpFolder(), "_", ".bmp");
  FolderWriter pals(work.palFolder());
  FolderWriter renders(work.bmpFolder());
  WriteText(work.pixelFile(), std::to_string(result.pixelIndex) + "\r\n");

  // The maximum is an estimate of the line count, at 1538 bytes per line including CR LF.
  progress.setMaximum(int64_t(size / (kLineDigits + 2)));
  // The rows of every render are the same: only the palette changes.
  Picture render = picture;
  render.palette = OpaquePalette(DefaultColours());
  // The picture is encoded once; each line below replaces only the 1024 palette bytes that follow
  // the headers.
  std::vector<uint8_t> bmp = EncodeBmp(render, "render");
  std::string pal;
  ForEachLine(work.paletteFile(), [&](std::string_view line, size_t n) {
    progress.throwIfCancelled();
    const ColourEntries palette = ParseCandidateLine(line, n);
    // The palette file holds the line's six digits per entry as they stand.
    pal.clear();
    // The digits are copied as text, so their case is kept exactly as it stands in the line.
    for (size_t k = 0; k < kColourCount; ++k) pal.append(line.substr(6 * k, 6)).append("\r\n");
    pals.write(std::to_string(n) + ".pal", std::span(reinterpret_cast<const uint8_t*>(pal.data()), pal.size()));
    const auto entries = BmpPaletteBytes(palette);
    std::copy(entries.begin(), entries.end(), bmp.begin() + BmpHeader::kSize);
    renders.write("_" + std::to_string(n) + ".bmp", bmp);
    // count ends as the last line's number.
    result.count = n;
    progress.setValue(int64_t(n));
  });
  // The .pal folder is committed before the renders folder.
  pals.commit();
  renders.commit();
  return result;
}

ColourEntries RenderPalette(const fs::path& render) {
  const BmpHeader header = ReadBmpHeader(render);
  const std::string name = PathToUtf8(render.filename());
  // Only a 40-byte information header places the palette directly after BmpHeader::kSize, where
  // the read below expects it.
  if (header.biSize != BmpHeader::kInfoHeaderSize || header.biBitCount != 8) {
    throw PictureError(ErrorKind::Unsupported, name, "not an 8-bit picture with its palette at offset 54");
  }
  std::array<uint8_t, 4 * kColourCount> bytes{};
  InputFile in(render);
  if (in.readAt(BmpHeader::kSize, bytes) != bytes.size()) {
    throw PictureError(ErrorKind::Damaged, name, "shorter than a BMP header with a palette of 256 colours");
  }
  ColourEntries entries{};
  // The mask drops the reserved byte, leaving 0x00RRGGBB to compare with a colour.
  for (size_t i = 0; i < entries.size(); ++i) entries[i] = LoadU32(bytes.data() + 4 * i) & 0xFFFFFFu;
  return entries;
}

uint8_t ReadRememberedPixel(const PaletteWorkFolder& work) {
  std::error_code ec;
  // Without pixel.txt, the index is 0.
  if (!fs::exists(work.pixelFile(), ec)) return 0;
  const std::vector<uint8_t> text = ReadWholeFile(work.pixelFile(), limits::kPixelIndexFile);
  unsigned value = 0;
  size_t digits = 0;
  // Leading decimal digits are read up to the first other byte: "37\r\n" gives 37. A fourth digit
  // stops the loop and is refused, and so are "256" and an empty file.
  for (uint8_t c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + unsigned(c - '0');
    if (++digits > 3) break;
  }
  if (digits == 0 || digits > 3 || value > 255) {
    throw Error(ErrorKind::Damaged, kWorkFolderError, "\"pixel.txt\" does not hold a pixel index 0 to 255");
  }
  return uint8_t(value);
}

std::vector<size_t> ListRenders(const PaletteWorkFolder& work) {
  std::vector<size_t> numbers;
  for (const auto& [n, file] : OwnFiles(work.bmpFolder(), "_", ".bmp")) numbers.push_back(n);
  return numbers;
}

std::vector<size_t> FilterRenders(const PaletteWorkFolder& work, uint8_t pixelIndex, uint32_t colour,
                                  Progress& progress) {
  const auto renders = OwnFiles(work.bmpFolder(), "_", ".bmp");
  progress.setMaximum(int64_t(renders.size()));
  std::vector<size_t> kept;
  int64_t done = 0;
  for (const auto& [n, file] : renders) {
    progress.throwIfCancelled();
    // The colour at the remembered index decides: a matching render is kept and listed, any other
    // is deleted, and .pal files are left untouched.
    if (RenderPalette(file)[pixelIndex] == colour) {
      kept.push_back(n);
    } else {
      std::error_code ec;
      fs::remove(file, ec);
      if (ec) throw FileError("Cannot delete", PathToUtf8(file), ec.value());
    }
    progress.setValue(++done);
  }
  return kept;
}

void DeleteRenderFolders(const PaletteWorkFolder& work) {
  RefuseLinkedFolder(work.palFolder());
  RefuseLinkedFolder(work.bmpFolder());
  // Both folders lose only the numbered files the search wrote, and each folder is removed itself
  // only if it is left empty.
  RemoveOwnFiles(work.palFolder(), "", ".pal");
  RemoveOwnFiles(work.bmpFolder(), "_", ".bmp");
}

}  // namespace kv
