/*
 * Reads and writes BMP pictures held in memory. Decoding first runs CheckBmp, which tests the
 * header fields against the buffer and returns a BmpLayout of offsets, depth and orientation
 * before anything is allocated. DecodeBmp then copies the palette and rows into a Picture, using
 * StoredRow to map top-to-bottom row numbers onto stored rows. Encoding builds the header with
 * BmpHeaderFor and fills a zeroed buffer of bfSize bytes with the palette and bottom-up rows.
 * Refusals are Unsupported for forms the code does not take and Damaged for files that contradict
 * themselves.
 */
#include "core/picture/bmp_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>

#include "core/common/error.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"

namespace kv {

namespace {

constexpr size_t kPaletteEntries = 256;
// That is 54 header bytes plus 256 palette entries of 4 bytes each.
constexpr uint32_t kIndexedOffBits = uint32_t(BmpHeader::kSize + 4 * kPaletteEntries);  // 1078

// biCompression values.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiJpeg = 4;
constexpr uint32_t kBiPng = 5;
constexpr uint32_t kBiAlphaBitfields = 6;

// The masks of 32-bit pixels stored blue, green, red, alpha.
constexpr uint32_t kRedMask = 0x00FF0000u, kGreenMask = 0x0000FF00u, kBlueMask = 0x000000FFu, kAlphaMask = 0xFF000000u;

// ByteReader messages carry the name in quotes.
std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// A form the reader does not take, and a file that contradicts itself.
Error Unsupported(const std::string& name, const std::string& why) {
  return PictureError(ErrorKind::Unsupported, name, why);
}
Error Damaged(const std::string& name, const std::string& why) { return PictureError(ErrorKind::Damaged, name, why); }

bool KnownInfoHeaderSize(uint32_t size) {
  // BITMAPINFOHEADER, its two extensions with colour masks, BITMAPV4HEADER
  // and BITMAPV5HEADER.
  return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// This is reached only for compressions other than RGB and the two bitfield types; unknown values
// are shown by number.
std::string CompressionName(uint32_t compression) {
  switch (compression) {
    case kBiRle8:
      return "RLE8-compressed pixels";
    case kBiRle4:
      return "RLE4-compressed pixels";
    case kBiJpeg:
      return "JPEG-compressed pixels";
    case kBiPng:
      return "PNG-compressed pixels";
    default:
      return fmt::format("pixels of compression type {}", compression);
  }
}

// What the reader has checked before it allocates: where everything lies.
struct BmpLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  bool topDown = false;
  unsigned bitCount = 0;
  bool alphaStored = false;  // 32-bit: the fourth byte is alpha
  size_t paletteOffset = 0;
  size_t paletteEntries = 0;
  size_t pixelOffset = 0;
  size_t stride = 0;
};

BmpLayout CheckBmp(std::span<const uint8_t> data, const std::string& name, const BmpHeader& h) {
  BmpLayout l;
  if (h.bfType != BmpHeader::kSignature) throw Unsupported(name, "not a BMP picture (no \"BM\" at its start)");
  if (!KnownInfoHeaderSize(h.biSize)) {
    throw Unsupported(
        name, fmt::format("an information header of {} bytes is not supported (40, 52, 56, 108 or 124)", h.biSize));
  }
  // For example, a 124-byte information header needs at least 138 bytes of file.
  const size_t headersEnd = BmpHeader::kFileHeaderSize + h.biSize;
  if (headersEnd > data.size()) {
    throw Damaged(
        name, fmt::format("the file of {} bytes ends inside its {}-byte information header", data.size(), h.biSize));
  }
  if (h.biBitCount != 8 && h.biBitCount != 24 && h.biBitCount != 32) {
    throw Unsupported(name, fmt::format("{}-bit pixels are not supported (8, 24 or 32 bits)", h.biBitCount));
  }
  l.bitCount = h.biBitCount;

  size_t masksEnd = headersEnd;
  if (h.biCompression == kBiBitfields || h.biCompression == kBiAlphaBitfields) {
    if (h.biBitCount != 32) {
      throw Unsupported(name, fmt::format("colour masks with {}-bit pixels are not supported", h.biBitCount));
    }
    // The masks follow a 40-byte header and are part of the larger ones;
    // either way they start at byte 54.
    const bool hasAlphaMask = h.biCompression == kBiAlphaBitfields || h.biSize >= 56;
    // With a 40-byte header the masks end at 66 or 70, past headersEnd 54; with a 124-byte header,
    // headersEnd 138 is already larger and is kept.
    masksEnd = std::max(masksEnd, BmpHeader::kSize + (hasAlphaMask ? 16 : 12));
    ByteReader r(data, Quoted(name), kPictureError);
    r.seek(BmpHeader::kSize);
    const uint32_t red = r.u32("red mask"), green = r.u32("green mask"), blue = r.u32("blue mask");
    const uint32_t alpha = hasAlphaMask ? r.u32("alpha mask") : 0;
    // Only the standard B, G, R, A byte layout is accepted. An alpha mask of 0 means no alpha is
    // stored, so decoding later makes those pixels opaque.
    if (red != kRedMask || green != kGreenMask || blue != kBlueMask || (alpha != kAlphaMask && alpha != 0)) {
      throw Unsupported(name, fmt::format("colour masks red {:08X}, green {:08X}, blue {:08X}, alpha {:08X} are not "
                                          "supported (only 8 bits each, stored blue, green, red, alpha)",
                                          red, green, blue, alpha));
    }
    l.alphaStored = alpha != 0;
  } else if (h.biCompression != kBiRgb) {
    throw Unsupported(name, CompressionName(h.biCompression) + " are not supported (only uncompressed pictures)");
  } else {
    // An uncompressed 32-bit file has its fourth byte taken as alpha.
    l.alphaStored = h.biBitCount == 32;
  }

  if (h.biWidth <= 0 || h.biHeight == 0) {
    throw Damaged(name, fmt::format("a size of {} x {} pixels is not valid", h.biWidth, h.biHeight));
  }
  l.width = uint32_t(h.biWidth);
  l.topDown = h.biHeight < 0;
  // The height is widened before negating, so that biHeight -2147483648 becomes 2147483648, which
  // fits in uint32.
  l.height = uint32_t(l.topDown ? -int64_t(h.biHeight) : int64_t(h.biHeight));
  // Oversized pictures are refused here, before anything is allocated.
  RequirePictureSize(l.width, l.height, ErrorKind::Unsupported, name);

  size_t pixelsMayStart = masksEnd;
  if (h.biBitCount == 8) {
    if (h.biClrUsed > kPaletteEntries) {
      throw Damaged(name, fmt::format("a palette of {} colours is more than an 8-bit picture can use", h.biClrUsed));
    }
    l.paletteOffset = masksEnd;
    // With biClrUsed 0 the palette has 256 entries; some writers then store
    // fewer, up to the pixel data.
    const size_t room = h.bfOffBits > masksEnd ? (size_t(h.bfOffBits) - masksEnd) / 4 : 0;
    l.paletteEntries = h.biClrUsed != 0 ? h.biClrUsed : std::min(kPaletteEntries, room);
    // Zero entries happen when bfOffBits lies at or before masksEnd.
    if (l.paletteEntries == 0 || l.paletteEntries > room) {
      throw Damaged(name, fmt::format("the palette of {} colours at {} is not held before the pixel data at {}",
                                      h.biClrUsed != 0 ? h.biClrUsed : kPaletteEntries, HexOffset(masksEnd),
                                      HexOffset(h.bfOffBits)));
    }
    pixelsMayStart = masksEnd + 4 * l.paletteEntries;
  }
  // The pixels may not begin inside the headers, masks or palette.
  if (h.bfOffBits < pixelsMayStart) {
    throw Damaged(name, fmt::format("the pixel data at {} overlaps the headers, which end at {}",
                                    HexOffset(h.bfOffBits), HexOffset(pixelsMayStart)));
  }

  // The rows as stored; the last one may lack its padding.
  const uint64_t stride = BmpStride(l.width, l.bitCount);
  // Every row but the last needs its full stride; the last needs only its pixel bytes. For width 3
  // at 24 bits the stride is 12, so height 2 needs 12 + 9 = 21 bytes. The height is at least 1
  // here, so height - 1 cannot wrap.
  const uint64_t needed = stride * (l.height - 1) + uint64_t(l.width) * (l.bitCount / 8);
  // Testing bfOffBits first keeps the subtraction from wrapping.
  if (h.bfOffBits > data.size() || needed > data.size() - h.bfOffBits) {
    throw Damaged(name, fmt::format("{} x {} pixels of {} bits need {} bytes at {}, the file of {} bytes does not "
                                    "hold them",
                                    l.width, l.height, l.bitCount, needed, HexOffset(h.bfOffBits), data.size()));
  }
  l.pixelOffset = h.bfOffBits;
  l.stride = size_t(stride);
  return l;
}

// Row y of the picture (0 = top) as stored.
const uint8_t* StoredRow(std::span<const uint8_t> data, const BmpLayout& l, uint32_t y) {
  // In a bottom-up file, picture row 0 is the last stored row.
  const uint32_t stored = l.topDown ? y : l.height - 1 - y;
  return data.data() + l.pixelOffset + size_t(stored) * l.stride;
}

}  // namespace

// The other fields keep their struct defaults: biSize 40, biPlanes 1, biCompression 0. A positive
// height means the rows are stored bottom-up.
BmpHeader BmpHeaderFor(const Picture& picture) {
  BmpHeader h;
  h.biWidth = int32_t(picture.width);
  h.biHeight = int32_t(picture.height);
  if (picture.isIndexed()) {
    h.biBitCount = 8;
    // Room for all 256 palette entries is reserved whatever the picture's palette size.
    h.bfOffBits = kIndexedOffBits;
    h.biSizeImage = uint32_t(BmpStride(picture.width, 8) * picture.height);
  } else {
    h.biBitCount = 32;
    h.bfOffBits = uint32_t(BmpHeader::kSize);
    // 4-byte pixels make each row a multiple of 4, so there is no padding.
    h.biSizeImage = uint32_t(uint64_t(picture.width) * picture.height * 4);
  }
  h.bfSize = h.bfOffBits + h.biSizeImage;
  return h;
}

std::vector<uint8_t> EncodeBmp(const Picture& picture, const std::string& name) {
  // This check runs before the width and height are cast to the header's int32 fields.
  CheckPictureForWriting(picture, name);
  const BmpHeader h = BmpHeaderFor(picture);
  ByteWriter head;
  h.write(head);
  std::vector<uint8_t> out = head.take();
  // Zero-filling leaves the row padding, the reserved palette bytes and any unused palette entries
  // at 0.
  out.resize(h.bfSize, 0);
  uint8_t* p = out.data() + BmpHeader::kSize;
  if (picture.isIndexed()) {
    for (uint32_t colour : picture.palette) {
      // Palette colours are 0xAARRGGBB: the low byte is blue, and alpha is dropped.
      p[0] = uint8_t(colour);
      p[1] = uint8_t(colour >> 8);
      p[2] = uint8_t(colour >> 16);
      p += 4;  // the fourth byte is reserved and stays 0
    }
    const size_t stride = size_t(BmpStride(picture.width, 8));
    for (uint32_t y = 0; y < picture.height; ++y) {
      const auto row = picture.indexRow(y);
      // Picture row y goes to stored row height - 1 - y; for height 4, row 0 is stored last.
      std::copy(row.begin(), row.end(), out.begin() + ptrdiff_t(h.bfOffBits + size_t(picture.height - 1 - y) * stride));
    }
  } else {
    const size_t stride = size_t(picture.width) * 4;
    for (uint32_t y = 0; y < picture.height; ++y) {
      uint8_t* q = out.data() + h.bfOffBits + size_t(picture.height - 1 - y) * stride;
      for (uint32_t colour : picture.pixelRow(y)) {
        StoreU32(q, colour);  // 0xAARRGGBB little-endian: blue, green, red, alpha
        q += 4;
      }
    }
  }
  return out;
}

Picture DecodeBmp(std::span<const uint8_t> data, const std::string& name) {
  ByteReader r(data, Quoted(name), kPictureError);
  // The length is checked first, so reading the 54-byte header stays inside data and short files
  // get a clear Damaged message.
  if (data.size() < BmpHeader::kSize) {
    throw Damaged(name, fmt::format("the file of {} bytes is shorter than a BMP header ({} bytes)", data.size(),
                                    BmpHeader::kSize));
  }
  const BmpHeader h = BmpHeader::read(r);
  const BmpLayout l = CheckBmp(data, name, h);

  Picture out;
  out.width = l.width;
  out.height = l.height;
  if (l.bitCount == 8) {
    out.format = PixelFormat::Indexed8;
    out.palette.resize(l.paletteEntries);
    for (size_t i = 0; i < l.paletteEntries; ++i) {
      const uint8_t* e = data.data() + l.paletteOffset + 4 * i;
      // Stored entries are blue, green, red, reserved; the reserved byte is ignored and every
      // colour is made opaque.
      out.palette[i] = 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
    }
    out.indices.resize(out.pixelCount());
    for (uint32_t y = 0; y < l.height; ++y) {
      const uint8_t* row = StoredRow(data, l, y);
      // Only width indices are copied, so the row padding is skipped.
      std::copy(row, row + l.width, out.indexRow(y).begin());
    }
    return out;
  }

  out.format = PixelFormat::Argb32;
  out.pixels.resize(out.pixelCount());
  for (uint32_t y = 0; y < l.height; ++y) {
    const uint8_t* s = StoredRow(data, l, y);
    auto row = out.pixelRow(y);
    if (l.bitCount == 24) {
      for (uint32_t x = 0; x < l.width; ++x, s += 3) {
        // 24-bit pixels have no alpha, so each one is made opaque.
        row[x] = 0xFF000000u | uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
      }
    } else {
      // When no alpha is stored, OR-ing 0xFF000000 makes the pixel opaque; otherwise the stored
      // fourth byte is kept as the alpha.
      const uint32_t alphaFill = l.alphaStored ? 0 : 0xFF000000u;
      for (uint32_t x = 0; x < l.width; ++x, s += 4) row[x] = LoadU32(s) | alphaFill;
    }
  }
  return out;
}

BmpHeader ReadBmpHeader(const std::filesystem::path& file) {
  // One open, one read, one close: folder scans call this for many small files.
  const std::string name = PathToUtf8(file);
  std::array<uint8_t, BmpHeader::kSize> head{};
  RequireRegularFile(file);  // a FIFO in the folder would block open()
  std::ifstream in;
  // Per the standard, setbuf(0, 0) makes the stream unbuffered only when called before any I/O,
  // which is why it comes before open.
  in.rdbuf()->pubsetbuf(nullptr, 0);
  in.open(file, std::ios::binary);
  // errno holds the reason the open failed.
  if (!in) throw FileError("Cannot open", name, errno);
  in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  // gcount gives the bytes actually read, which is fewer than 54 for a short file.
  const size_t got = size_t(in.gcount());
  if (got < head.size()) {
    throw Damaged(name,
                  fmt::format("the file of {} bytes is shorter than a BMP header ({} bytes)", got, BmpHeader::kSize));
  }
  ByteReader r(head, Quoted(name), kPictureError);
  const BmpHeader h = BmpHeader::read(r);
  // Only the signature is checked here; the information header size and the depth are left to the
  // caller.
  if (h.bfType != BmpHeader::kSignature) throw Unsupported(name, "not a BMP picture (no \"BM\" at its start)");
  return h;
}

}  // namespace kv
