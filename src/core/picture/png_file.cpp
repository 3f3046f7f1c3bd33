/*
 * Decodes in-memory PNG data into Pictures and encodes Pictures into PNG bytes through libpng,
 * with memory read and write callbacks. PngReader and PngWriter own the libpng structures and
 * guard each call sequence with setjmp. OnPngError saves libpng's message in the owner's
 * PngErrorText and jumps back; the method returns false, and the public function throws with that
 * text. DecodePng calls readHeader, setTransforms and readRows in that order, allocating pixels
 * between them.
 */
#include "core/picture/png_file.h"

#include <fmt/format.h>
#include <png.h>

#include <array>
#include <cstring>

#include "core/common/error.h"

// libpng reports errors by longjmp. Every function below that calls libpng
// after setjmp keeps only trivially destructible locals, so that the jump
// skips no destructor; buffers are allocated by their callers beforehand.

namespace kv {

namespace {

constexpr size_t kSignatureSize = 8;

Error Unsupported(const std::string& name, const std::string& why) {
  return PictureError(ErrorKind::Unsupported, name, why);
}
Error Damaged(const std::string& name, const std::string& why) { return PictureError(ErrorKind::Damaged, name, why); }

// Where libpng's error text is kept for the exception thrown afterwards.
struct PngErrorText {
  // Longer messages are cut by snprintf; the buffer lives in the reader or writer, so it outlives
  // the jump.
  char text[256] = {};
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<PngErrorText*>(png_get_error_ptr(png));
  // The text is copied before png_longjmp, which returns to the setjmp of the active reader or
  // writer method.
  std::snprintf(error->text, sizeof error->text, "%s", message ? message : "libpng error");
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// ---- reading ----

struct MemorySource {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
  auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
  // Comparing against the remaining byte count cannot overflow; a short file fails through
  // OnPngError instead of reading past the buffer.
  if (length > source->size - source->position) png_error(png, "the file ends early");
  std::memcpy(out, source->data + source->position, length);
  source->position += length;
}

// What the IHDR, PLTE and tRNS chunks say.
struct PngHeader {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colourType = 0;
  int paletteSize = 0;
  std::array<png_color, 256> palette{};
  int alphaCount = 0;  // palette pictures: entries of `alphas`
  std::array<uint8_t, 256> alphas{};
  bool hasTransparentColour = false;  // grey and RGB pictures
  png_color_16 transparentColour{};
};

class PngReader {
 public:
  PngReader() {
    // OnPngError finds error_ through this pointer; if either creation fails, created() is false.
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error_, OnPngError, OnPngWarning);
    if (png_) info_ = png_create_info_struct(png_);
  }
  ~PngReader() { png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  bool created() const { return png_ && info_; }
  const char* error() const { return error_.text; }

  bool readHeader(MemorySource& source, PngHeader& h) {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_set_read_fn(png_, &source, ReadFromMemory);
    // The size limit is checked by the caller with a clear message; libpng
    // only has to let such sizes through to it.
    png_set_user_limits(png_, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(png_, info_);
    int interlace = 0, compression = 0, filter = 0;
    png_get_IHDR(png_, info_, &h.width, &h.height, &h.bitDepth, &h.colourType, &interlace, &compression, &filter);
    png_colorp palette = nullptr;
    if (png_get_PLTE(png_, info_, &palette, &h.paletteSize) != 0 && palette) {
      // The copy target holds 256 entries, so a larger reported count is clamped before memcpy.
      if (h.paletteSize > 256) h.paletteSize = 256;
      std::memcpy(h.palette.data(), palette, sizeof(png_color) * size_t(h.paletteSize));
    }
    png_bytep alphas = nullptr;
    int count = 0;
    png_color_16p colour = nullptr;
    // tRNS gives per-entry alphas for palette pictures and one transparent colour for grey and
    // RGB, so only one result is kept.
    if (png_get_tRNS(png_, info_, &alphas, &count, &colour) != 0) {
      if (h.colourType == PNG_COLOR_TYPE_PALETTE && alphas) {
        h.alphaCount = count > 256 ? 256 : count;
        std::memcpy(h.alphas.data(), alphas, size_t(h.alphaCount));
      } else if (colour) {
        h.hasTransparentColour = true;
        h.transparentColour = *colour;
      }
    }
    return true;
  }

  // Sets the transforms that give one index per byte (palette, grey) or
  // red, green, blue, alpha (everything else); returns the row length in
  // bytes through `rowBytes`.
  bool setTransforms(const PngHeader& h, size_t& rowBytes) {
    if (setjmp(png_jmpbuf(png_))) return false;
    switch (h.colourType) {
      case PNG_COLOR_TYPE_PALETTE:
        // Indices of 1, 2 or 4 bits are unpacked to one byte each without scaling: index 3 stays
        // 3.
        if (h.bitDepth < 8) png_set_packing(png_);
        break;
      case PNG_COLOR_TYPE_GRAY:
        if (h.bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png_);
        break;
      case PNG_COLOR_TYPE_GRAY_ALPHA:
        png_set_gray_to_rgb(png_);
        break;
      case PNG_COLOR_TYPE_RGB:
        if (h.hasTransparentColour) {
          // The tRNS colour gets alpha 0 and other pixels 255; without tRNS, a 0xFF filler after
          // blue gives the same four-byte layout.
          png_set_tRNS_to_alpha(png_);
        } else {
          png_set_filler(png_, 0xFF, PNG_FILLER_AFTER);
        }
        break;
      default:
        // RGBA already has four bytes per pixel; palette and grey tRNS are applied to the palette
        // afterwards, not here.
        break;
    }
    png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    // Read after png_read_update_info so the length reflects the transforms.
    rowBytes = png_get_rowbytes(png_, info_);
    return true;
  }

  bool readRows(png_bytepp rows) {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_read_image(png_, rows);
    return true;
  }

 private:
  PngErrorText error_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

uint32_t Argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// ---- writing ----

struct MemorySink {
  std::vector<uint8_t>* out = nullptr;
  bool failed = false;
};

void WriteToMemory(png_structp png, png_bytep data, size_t length) {
  auto* sink = static_cast<MemorySink*>(png_get_io_ptr(png));
  try {
    // The exception is caught here because it must not cross libpng's C frames; png_error runs
    // only once the catch block has ended.
    sink->out->insert(sink->out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    sink->failed = true;
  }
  if (sink->failed) png_error(png, "out of memory");
}

void FlushMemory(png_structp) {}

class PngWriter {
 public:
  PngWriter() {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error_, OnPngError, OnPngWarning);
    if (png_) info_ = png_create_info_struct(png_);
  }
  ~PngWriter() { png_destroy_write_struct(&png_, info_ ? &info_ : nullptr); }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  bool created() const { return png_ && info_; }
  const char* error() const { return error_.text; }

  // `palette` and `alphas` are used for colour type 3 only.
  bool write(MemorySink& sink, png_uint_32 width, png_uint_32 height, int colourType, png_colorp palette,
             int paletteSize, png_bytep alphas, int alphaCount, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_set_write_fn(png_, &sink, WriteToMemory, FlushMemory);
    png_set_IHDR(png_, info_, width, height, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
      png_set_PLTE(png_, info_, palette, paletteSize);
      // Entries beyond alphaCount get no tRNS value and are opaque in PNG.
      if (alphaCount > 0) png_set_tRNS(png_, info_, alphas, alphaCount, nullptr);
    }
    png_write_info(png_, info_);
    png_write_image(png_, rows);
    png_write_end(png_, info_);
    return true;
  }

 private:
  PngErrorText error_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

}  // namespace

bool IsPngSignature(std::span<const uint8_t> data) {
  return data.size() >= kSignatureSize && png_sig_cmp(data.data(), 0, kSignatureSize) == 0;
}

Picture DecodePng(std::span<const uint8_t> data, const std::string& name) {
  if (!IsPngSignature(data)) throw Unsupported(name, "not a PNG picture (no PNG signature at its start)");
  PngReader reader;
  if (!reader.created()) throw std::bad_alloc();
  MemorySource source{data.data(), data.size(), 0};
  PngHeader h;
  if (!reader.readHeader(source, h)) throw Damaged(name, reader.error());

  if (h.bitDepth > 8) {
    throw Unsupported(name, fmt::format("{}-bit channels are not supported (8 bits)", h.bitDepth));
  }
  // Checked before any pixel allocation; readHeader lifted libpng's limits so that this message is
  // the one reported.
  RequirePictureSize(h.width, h.height, ErrorKind::Unsupported, name);
  const bool indexed = h.colourType == PNG_COLOR_TYPE_PALETTE || h.colourType == PNG_COLOR_TYPE_GRAY;
  size_t rowBytes = 0;
  if (!reader.setTransforms(h, rowBytes)) throw Damaged(name, reader.error());
  const size_t expectedRowBytes = size_t(h.width) * (indexed ? 1 : 4);
  // libpng fills rowBytes per row into rows spaced expectedRowBytes apart, so they must match; RGB
  // 100 pixels wide gives 400 after the filler.
  if (rowBytes != expectedRowBytes) {
    throw Damaged(name, fmt::format("rows of {} bytes where {} were expected", rowBytes, expectedRowBytes));
  }

  Picture out;
  out.width = h.width;
  out.height = h.height;
  out.format = indexed ? PixelFormat::Indexed8 : PixelFormat::Argb32;
  uint8_t* base = nullptr;
  if (indexed) {
    out.indices.resize(out.pixelCount());
    base = out.indices.data();
  } else {
    out.pixels.resize(out.pixelCount());
    base = reinterpret_cast<uint8_t*>(out.pixels.data());
  }
  // Rows point into the picture's own storage; each Argb32 uint32_t receives red, green, blue,
  // alpha in memory order.
  std::vector<png_bytep> rows(h.height);
  for (png_uint_32 y = 0; y < h.height; ++y) rows[y] = base + size_t(y) * expectedRowBytes;
  if (!reader.readRows(rows.data())) throw Damaged(name, reader.error());

  if (h.colourType == PNG_COLOR_TYPE_PALETTE) {
    out.palette.resize(size_t(h.paletteSize));
    for (int i = 0; i < h.paletteSize; ++i) {
      const png_color& c = h.palette[size_t(i)];
      // Entries beyond the tRNS count stay opaque: with alphas {0, 128}, entries 0 and 1 get 0x00
      // and 0x80, the rest 0xFF.
      out.palette[size_t(i)] = Argb(i < h.alphaCount ? h.alphas[size_t(i)] : 0xFF, c.red, c.green, c.blue);
    }
  } else if (h.colourType == PNG_COLOR_TYPE_GRAY) {
    // Always 256 greys, since levels below 8 bits were already scaled to 0 to 255.
    out.palette.resize(256);
    for (uint32_t g = 0; g < 256; ++g) out.palette[g] = Argb(0xFF, uint8_t(g), uint8_t(g), uint8_t(g));
    const uint32_t maxLevel = (1u << h.bitDepth) - 1;
    if (h.hasTransparentColour && h.transparentColour.gray <= maxLevel) {
      // The tRNS level uses the stored depth and is scaled alike: at 2 bits, the factor is 85, so
      // level 2 clears entry 170's alpha. A level above maxLevel is ignored.
      out.palette[h.transparentColour.gray * (255 / maxLevel)] &= 0x00FFFFFFu;
    }
  } else {
    // Rows hold red, green, blue, alpha bytes; each pixel becomes one value.
    for (uint32_t& pixel : out.pixels) {
      uint8_t b[4];
      // Copying bytes keeps the result independent of byte order: 10 20 30 FF becomes 0xFF102030.
      std::memcpy(b, &pixel, 4);
      pixel = Argb(b[3], b[0], b[1], b[2]);
    }
  }
  return out;
}

std::vector<uint8_t> EncodePng(const Picture& picture, const std::string& name, const PngOptions& options) {
  // Runs first, so at most 256 palette entries fill the fixed arrays and every index names one of
  // them.
  CheckPictureForWriting(picture, name);
  std::array<png_color, 256> palette{};
  std::array<uint8_t, 256> alphas{};
  int alphaCount = 0;
  std::vector<uint8_t> rgba;
  std::vector<png_bytep> rows(picture.height);
  if (picture.isIndexed()) {
    for (size_t i = 0; i < picture.palette.size(); ++i) {
      const uint32_t c = picture.palette[i];
      palette[i] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
      alphas[i] = uint8_t(c >> 24);
      // alphaCount ends one past the last non-opaque entry: alphas FF 80 FF FF give 2. It stays 0,
      // and no tRNS is written, when all entries are opaque or transparency is off.
      if (options.transparency && alphas[i] != 0xFF) alphaCount = int(i) + 1;
    }
    // libpng only reads the rows it is given.
    uint8_t* base = const_cast<uint8_t*>(picture.indices.data());
    for (uint32_t y = 0; y < picture.height; ++y) rows[y] = base + size_t(y) * picture.width;
  } else {
    rgba.resize(picture.pixelCount() * 4);
    uint8_t* q = rgba.data();
    for (uint32_t c : picture.pixels) {
      q[0] = uint8_t(c >> 16);
      q[1] = uint8_t(c >> 8);
      q[2] = uint8_t(c);
      q[3] = uint8_t(c >> 24);
      q += 4;
    }
    for (uint32_t y = 0; y < picture.height; ++y) rows[y] = rgba.data() + size_t(y) * picture.width * 4;
  }

  std::vector<uint8_t> out;
  MemorySink sink{&out};
  PngWriter writer;
  if (!writer.created()) throw std::bad_alloc();
  const int colourType = picture.isIndexed() ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB_ALPHA;
  if (!writer.write(sink, picture.width, picture.height, colourType, palette.data(), int(picture.palette.size()),
                    alphas.data(), alphaCount, rows.data())) {
    // An append failure takes precedence; any other libpng error is reported as Internal.
    if (sink.failed) throw std::bad_alloc();
    throw PictureError(ErrorKind::Internal, name, writer.error());
  }
  return out;
}

}  // namespace kv
