/*
 * Reads and writes 8-bit BMP pictures with a 256-entry palette. DecodeIndexedBmp walks the headers
 * with a ByteReader and refuses other depths, compression, bad sizes and short pixel data. It then
 * copies each stored row into top-first order. ReadIndexedBmp only loads the file under a byte
 * limit before decoding. EncodeIndexedBmp writes a fixed 54-byte header, the palette from
 * BmpPaletteBytes and the rows bottom-up, and ReadBmpPalette reads back only the first 1078 bytes
 * of such a file.
 */
#include "resources/colour/indexed_bitmap.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "core/common/byte_io.h"
#include "core/common/file_io.h"

namespace kv {

namespace {

constexpr uint16_t kSignature = 0x4D42;  // "BM"
constexpr uint32_t kInfoHeaderSize = 40;
// 54 bytes: a 14-byte file header followed by the 40-byte information header.
constexpr size_t kHeaderSize = kBmpPaletteOffset;
constexpr size_t kPaletteBytes = 4 * kColourCount;

// Each row is padded to a multiple of 4 bytes: width 5 gives 8, and width 8 stays 8.
uint64_t Stride(uint64_t width) { return (width + 3) / 4 * 4; }

}  // namespace

IndexedPixels DecodeIndexedBmp(std::span<const uint8_t> data, const std::string& name) {
  ByteReader r(data, name, kPictureError);
  if (r.u16("signature") != kSignature) r.fail("not a BMP picture (no \"BM\" signature)");
  // The file size and the reserved fields of the file header are not used.
  r.skip(8, "file header");
  const uint32_t offBits = r.u32("pixel data offset");
  const uint32_t infoSize = r.u32("information header size");
  const auto width = int32_t(r.u32("width"));
  const auto height = int32_t(r.u32("height"));
  r.skip(2, "planes");
  const uint16_t bitCount = r.u16("bit count");
  const uint32_t compression = r.u32("compression");
  const auto unsupported = [&](const std::string& why) {
    return Error(ErrorKind::Unsupported, kPictureError, name + ": " + why);
  };
  // A longer information header is accepted; its extra fields are ignored, and the pixels are
  // found through offBits.
  if (infoSize < kInfoHeaderSize) throw unsupported(fmt::format("information header of {} bytes", infoSize));
  if (bitCount != 8) throw unsupported(fmt::format("a {}-bit picture; an 8-bit picture with a palette is needed", bitCount));
  if (compression != 0) throw unsupported("compressed pixel data");
  if (width <= 0 || height == 0 || height == INT32_MIN) r.fail(fmt::format("size {} x {} is not valid", width, height));
  const uint64_t w = uint64_t(width);
  // The magnitude is taken in 64 bits; a negative height marks rows stored top-down.
  const uint64_t h = height < 0 ? uint64_t(-int64_t(height)) : uint64_t(height);
  if (w * h > kMaxIndexedPixels) r.fail(fmt::format("{} x {} pixels is larger than allowed", w, h));
  const uint64_t stride = Stride(w);
  // offBits is checked first so the subtraction cannot wrap. Dividing the remaining size by
  // stride, instead of multiplying stride by h, keeps the test free of overflow.
  if (offBits > data.size() || (data.size() - offBits) / stride < h) {
    r.fail(fmt::format("pixel rows of {} x {} bytes at offset {} run past the end ({} bytes)", h, stride, offBits,
                       data.size()));
  }
  IndexedPixels p;
  p.width = uint32_t(w);
  p.height = uint32_t(h);
  p.indices.resize(size_t(w * h));
  for (uint64_t row = 0; row < h; ++row) {
    // Stored rows run bottom-up unless the height is negative.
    const uint64_t stored = height > 0 ? h - 1 - row : row;
    const uint8_t* src = data.data() + offBits + stored * stride;
    std::copy_n(src, size_t(w), p.indices.begin() + std::ptrdiff_t(row * w));
  }
  return p;
}

IndexedPixels ReadIndexedBmp(const std::filesystem::path& file) {
  // The pixels allowed plus the largest padding and headers bound what a valid file can hold.
  const uint64_t limit = kMaxIndexedPixels * 2 + (uint64_t(1) << 20);
  return DecodeIndexedBmp(ReadWholeFile(file, limit), PathToUtf8(file.filename()));
}

std::vector<uint8_t> EncodeIndexedBmp(const IndexedPixels& pixels, const ColourEntries& palette) {
  const uint64_t stride = Stride(pixels.width);
  const uint64_t imageSize = stride * pixels.height;
  ByteWriter w;
  w.u16(kSignature);
  // Total file size: a 3 x 2 picture has stride 4 and 8 pixel bytes, so 54 + 1024 + 8 = 1086.
  w.u32(uint32_t(kHeaderSize + kPaletteBytes + imageSize));
  w.u32(0);  // reserved
  w.u32(uint32_t(kHeaderSize + kPaletteBytes));
  w.u32(kInfoHeaderSize);
  w.u32(pixels.width);
  w.u32(pixels.height);  // positive: rows bottom-up
  w.u16(1);              // planes
  w.u16(8);              // bits per pixel
  w.u32(0);              // no compression
  w.u32(uint32_t(imageSize));
  w.u32(0);
  w.u32(0);
  w.u32(kColourCount);  // colours used
  w.u32(0);
  w.bytes(BmpPaletteBytes(palette));
  std::vector<uint8_t> out = w.take();
  // The added bytes start as 0, so row padding needs no separate write.
  out.resize(out.size() + size_t(imageSize), 0);
  uint8_t* rows = out.data() + kHeaderSize + kPaletteBytes;
  for (uint32_t y = 0; y < pixels.height; ++y) {
    const uint8_t* src = pixels.indices.data() + size_t(y) * pixels.width;
    // Row y = 0, the top row, lands in the last stored row, which matches the positive height
    // written above.
    std::copy_n(src, pixels.width, rows + (pixels.height - 1 - y) * stride);
  }
  return out;
}

ColourEntries ReadBmpPalette(const std::filesystem::path& file) {
  InputFile in(file);
  std::array<uint8_t, kHeaderSize + kPaletteBytes> head{};
  const std::string name = PathToUtf8(file.filename());
  if (in.readAt(0, head) != head.size()) {
    throw Error(ErrorKind::Damaged, kPictureError, fmt::format("{}: shorter than a BMP header with a palette", name));
  }
  ByteReader r(head, name, kPictureError);
  if (r.u16("signature") != kSignature) r.fail("not a BMP picture (no \"BM\" signature)");
  // Offset 14 holds the information header size and offset 28 the bit count; the fields between
  // them are not checked.
  r.seek(14);
  const uint32_t infoSize = r.u32("information header size");
  r.seek(28);
  const uint16_t bitCount = r.u16("bit count");
  // This is stricter than DecodeIndexedBmp, because only an exactly 40-byte header puts the
  // palette at offset 54, where the fixed read expects it.
  if (infoSize != kInfoHeaderSize || bitCount != 8) r.fail("not an 8-bit picture with its palette at offset 54");
  ColourEntries entries{};
  // The mask drops the reserved fourth byte of each entry.
  for (size_t i = 0; i < entries.size(); ++i) entries[i] = LoadU32(head.data() + kHeaderSize + 4 * i) & 0xFFFFFFu;
  return entries;
}

}  // namespace kv
