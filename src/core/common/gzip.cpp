#include "core/common/gzip.h"

#include <libdeflate.h>
#include <zlib.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/common/byte_io.h"
#include "core/common/crc32.h"
#include "core/common/error.h"
#include "core/common/hex.h"
#include "core/common/output_file.h"

namespace kv {

namespace {

std::string Where(const InputFile& in, uint64_t offset) { return in.name() + " at " + HexOffset(offset); }

[[noreturn]] void Refuse(const std::string& detail) { throw Error(ErrorKind::Damaged, kGzipError, detail); }

}  // namespace

uint8_t NativeGzipOs() {
#ifdef _WIN32
  return 11;
#else
  return 3;
#endif
}

GzipMemberHeader ReadGzipMemberHeader(InputFile& in, uint64_t offset) {
  std::vector<uint8_t> head(size_t(std::min<uint64_t>(in.size() > offset ? in.size() - offset : 0, 1u << 16)));
  head.resize(in.readAt(offset, head));
  ByteReader r(head, Where(in, offset), kGzipError);
  GzipMemberHeader h;
  r.bytes(h.fixed, "gzip header");
  if (h.fixed[0] != 0x1F || h.fixed[1] != 0x8B || h.fixed[2] != 8) r.fail("not a gzip member with deflate data");
  const uint8_t flags = h.fixed[3];
  if (flags & 0xE0) r.fail("reserved gzip header flags are set");
  if (flags & 0x04) r.skip(r.u16("gzip extra field length"), "gzip extra field");
  if (flags & 0x08) {
    std::string name;
    for (uint8_t c; (c = r.u8("gzip stored file name")) != 0;) {
      if (name.size() == limits::kGzipStoredName.value) {
        r.fail(LimitPhrase(limits::kGzipStoredName, name.size() + 1, "or more"));
      }
      name.push_back(char(c));
    }
    h.name = std::move(name);
  }
  return h;
}

namespace {

// Members up to this size inflate in one call into memory (the exact size
// from ISIZE); larger ones, within the bound, stream through zlib.
constexpr uint64_t kInMemoryInflate = uint64_t(256) << 20;
// The smallest gzip member: ten header bytes, an empty block, eight trailer bytes.
constexpr uint64_t kMinMember = 20;

using Sink = std::function<void(std::span<const uint8_t>)>;

struct MemberExtent {
  uint64_t size = 0;      // inflated bytes
  uint64_t consumed = 0;  // bytes of the member, trailer included
};

std::vector<uint8_t> ReadChunked(InputFile& in, uint64_t offset, uint64_t length, const Progress& progress) {
  std::vector<uint8_t> data;
  data.reserve(size_t(length));
  in.forEachChunk(offset, length, [&](std::span<const uint8_t> chunk) {
    progress.throwIfCancelled();
    data.insert(data.end(), chunk.begin(), chunk.end());
  });
  return data;
}

// Inflates the member at [offset, offset + length) (data after the member
// is allowed) in one call into a buffer of exactly `size` bytes and hands it
// to `sink`. False when it does not inflate to exactly that: damaged data, a
// different size, or a different CRC.
bool InflateInMemory(InputFile& in, uint64_t offset, uint64_t length, uint64_t size, const Progress& progress,
                     const Sink& sink) {
  const std::vector<uint8_t> data = ReadChunked(in, offset, length, progress);
  if (data.size() != length) return false;
  std::unique_ptr<uint8_t[]> out(new uint8_t[std::max<uint64_t>(size, 1)]);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  if (!d) throw Error(ErrorKind::Internal, kGzipError, "libdeflate cannot start");
  size_t used = 0, produced = 0;
  const libdeflate_result r =
      libdeflate_gzip_decompress_ex(d, data.data(), data.size(), out.get(), size_t(size), &used, &produced);
  libdeflate_free_decompressor(d);
  if (r != LIBDEFLATE_SUCCESS || produced != size) return false;
  for (uint64_t at = 0; at < size; at += kCopyChunk) {
    progress.throwIfCancelled();
    sink(std::span<const uint8_t>(out.get() + at, size_t(std::min<uint64_t>(kCopyChunk, size - at))));
  }
  return true;
}

// Inflates the member at `offset` through zlib, which stops at the member's
// end and checks its CRC and ISIZE there. Refuses damaged or truncated data
// and output past `bound`: the payload limit when `limit` is given, else the
// size the member inflated to on an earlier pass. With a sink, hands it the
// output; returns the member's extent.
MemberExtent InflateStreaming(InputFile& in, uint64_t offset, uint64_t bound, const Limit* limit,
                              const Progress& progress, const Sink* sink) {
  z_stream zs{};
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) throw Error(ErrorKind::Internal, kGzipError, "zlib cannot start");
  std::vector<uint8_t> outBuf(kCopyChunk);
  int rc = Z_OK;
  MemberExtent m;
  try {
    in.forEachChunk(offset, in.size() - std::min(offset, in.size()), [&](std::span<const uint8_t> chunk) {
      if (rc == Z_STREAM_END) return;
      progress.throwIfCancelled();
      zs.next_in = const_cast<Bytef*>(chunk.data());
      zs.avail_in = uInt(chunk.size());
      // Until this chunk is used up and inflate has no output pending.
      for (;;) {
        zs.next_out = outBuf.data();
        zs.avail_out = uInt(outBuf.size());
        const uInt before = zs.avail_in;
        rc = inflate(&zs, Z_NO_FLUSH);
        m.consumed += before - zs.avail_in;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) {  // nothing pending: the next chunk goes on
          rc = Z_OK;
          break;
        }
        if (rc != Z_OK && rc != Z_STREAM_END) {
          Refuse(Where(in, offset + m.consumed) + ": " + (zs.msg ? zs.msg : "invalid gzip data"));
        }
        const size_t produced = outBuf.size() - zs.avail_out;
        if (produced > bound - m.size) {
          Refuse(Where(in, offset) + ": " +
                 (limit ? LimitPhrase(limit->with(bound), m.size + produced, "inflated so far")
                        : "the data inflates past the " + std::to_string(bound) +
                              " bytes that the member inflated to before"));
        }
        if (sink) (*sink)(std::span<const uint8_t>(outBuf.data(), produced));
        m.size += produced;
        if (rc == Z_STREAM_END || (zs.avail_in == 0 && zs.avail_out != 0)) break;
      }
    });
  } catch (...) {
    inflateEnd(&zs);
    throw;
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) Refuse(Where(in, offset) + ": the gzip data ends before the member does");
  return m;
}

// The member at `offset`, whose data is said to end at `dataEnd`, handed to
// `sink` (or only checked without one).
void InflateMember(InputFile& in, uint64_t offset, const Progress& progress, uint64_t maxOutput, uint64_t dataEnd,
                   const Sink* sink) {
  static const Sink discard = [](std::span<const uint8_t>) {};
  const Sink& out = sink ? *sink : discard;
  if (dataEnd == 0 || dataEnd > in.size()) dataEnd = in.size();

  // The fast way: the payload's last four bytes are the member's ISIZE, its
  // size modulo 2^32 (exact below the bound). Taken only when that is
  // plausible for the bytes there (deflate cannot shrink data beyond the
  // deflate ratio of the limits, and a member is barely larger than what it
  // holds).
  if (dataEnd >= offset + kMinMember) {
    const uint64_t length = dataEnd - offset;
    uint8_t trailer[4];
    in.readAt(dataEnd - 4, trailer);
    const uint64_t isize = LoadU32(trailer);
    const bool plausible = isize <= maxOutput && isize <= kInMemoryInflate &&
                           !limits::kDeflateRatio.exceeded(isize, length) &&
                           length <= isize + isize / 8 + (uint64_t(1) << 17);
    if (plausible && InflateInMemory(in, offset, length, isize, progress, out)) return;
  }

  // Otherwise the payload's end does not hold the member's ISIZE (fill after
  // the member), or the data is damaged or lies about its size. zlib finds
  // the member's end and checks it, without writing anything, within the
  // bound; only a member that passes is inflated into the output.
  const MemberExtent m = InflateStreaming(in, offset, maxOutput, &limits::kGunzipOutput, progress, nullptr);
  if (!sink) return;
  if (m.size <= kInMemoryInflate && InflateInMemory(in, offset, m.consumed, m.size, progress, out)) return;
  InflateStreaming(in, offset, m.size, nullptr, progress, &out);
}

}  // namespace

void GunzipMember(InputFile& in, uint64_t offset, OutputFile& out, const Progress& progress, uint64_t maxOutput,
                  uint64_t dataEnd) {
  const Sink sink = [&](std::span<const uint8_t> chunk) { out.write(chunk); };
  InflateMember(in, offset, progress, maxOutput, dataEnd, &sink);
}

void CheckGzipMember(InputFile& in, uint64_t offset, const Progress& progress, uint64_t maxOutput,
                     uint64_t dataEnd) {
  InflateMember(in, offset, progress, maxOutput, dataEnd, nullptr);
}

namespace detail {

void GzipFileImpl(InputFile& in, const std::string& storedName, uint32_t mtime, uint8_t os, int level,
                  const Progress& progress, ChunkCallback cb, void* ctx) {
  if (limits::kGunzipOutput.exceeded(in.size())) {
    throw LimitError(ErrorKind::Refused, kGzipError, in.name(), limits::kGunzipOutput, in.size());
  }
  const std::vector<uint8_t> data = ReadChunked(in, 0, in.size(), progress);
  if (data.size() != in.size()) throw PastEndError(in.path(), 0, in.size(), data.size());
  progress.throwIfCancelled();

  // The member's header: ID1 ID2 CM, FLG with FNAME, MTIME, XFL, OS, then
  // the stored name and its terminating zero.
  ByteWriter head;
  head.u8(0x1F);
  head.u8(0x8B);
  head.u8(8);
  head.u8(0x08);
  head.u32(mtime);
  head.u8(level >= 8 ? 2 : level < 2 ? 4 : 0);  // slowest / fastest compression
  head.u8(os);
  const std::string name = storedName.substr(0, storedName.find('\0'));
  head.bytes(std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
  head.u8(0);

  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  if (!c) throw Error(ErrorKind::Internal, kGzipError, "libdeflate cannot start at level " + std::to_string(level));
  std::vector<uint8_t> packed(libdeflate_deflate_compress_bound(c, data.size()));
  const size_t n = libdeflate_deflate_compress(c, data.data(), data.size(), packed.data(), packed.size());
  libdeflate_free_compressor(c);
  if (n == 0) throw Error(ErrorKind::Internal, kGzipError, "libdeflate failed while compressing " + in.name());

  ByteWriter trailer;
  trailer.u32(Crc32Buf(data));
  trailer.u32(uint32_t(data.size()));
  cb(ctx, head.data());
  cb(ctx, std::span<const uint8_t>(packed.data(), n));
  cb(ctx, trailer.data());
}

}  // namespace detail

}  // namespace kv
