#include "core/common/gzip.h"

#include <zlib.h>

#include <vector>

#include "core/common/byte_io.h"
#include "core/common/error.h"
#include "core/common/hex.h"

namespace kv {

namespace {

constexpr size_t kMaxStoredName = 4096;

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
      if (name.size() == kMaxStoredName) r.fail("the stored file name is longer than 4096 bytes");
      name.push_back(char(c));
    }
    h.name = std::move(name);
  }
  return h;
}

void GunzipMember(InputFile& in, uint64_t offset, OutputFile& out, const Progress& progress, uint64_t maxOutput,
                  uint64_t dataEnd) {
  // ISIZE, the member's last four bytes, is its inflated size modulo 2^32;
  // the bound is below 4 GiB, so a member within it states its size exactly.
  if (dataEnd == 0 || dataEnd > in.size()) dataEnd = in.size();
  uint64_t limit = maxOutput;
  if (dataEnd >= offset && dataEnd - offset >= 8) {
    uint8_t trailer[4];
    in.readAt(dataEnd - 4, trailer);
    const uint64_t isize = LoadU32(trailer);
    if (isize > maxOutput) {
      Refuse(Where(in, offset) + ": the member states " + std::to_string(isize) + " bytes (ISIZE), more than the " +
             std::to_string(maxOutput) + " bytes a payload may inflate to");
    }
    limit = isize;
  }

  z_stream zs{};
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) throw Error(ErrorKind::Internal, kGzipError, "zlib cannot start");
  std::vector<uint8_t> outBuf(kCopyChunk);
  int rc = Z_OK;
  uint64_t consumed = 0;
  uint64_t written = 0;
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
        consumed += before - zs.avail_in;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) {  // nothing pending: the next chunk goes on
          rc = Z_OK;
          break;
        }
        if (rc != Z_OK && rc != Z_STREAM_END) {
          Refuse(Where(in, offset + consumed) + ": " + (zs.msg ? zs.msg : "invalid gzip data"));
        }
        const size_t produced = outBuf.size() - zs.avail_out;
        if (produced > limit - written) {
          const char* whose = limit == maxOutput ? "a payload may inflate to" : "that the member's ISIZE field states";
          Refuse(Where(in, offset) + ": the data inflates past the " + std::to_string(limit) + " bytes " + whose);
        }
        out.write(outBuf.data(), produced);
        written += produced;
        if (rc == Z_STREAM_END || (zs.avail_in == 0 && zs.avail_out != 0)) break;
      }
    });
  } catch (...) {
    inflateEnd(&zs);
    throw;
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) Refuse(Where(in, offset) + ": the gzip data ends before the member does");
}

namespace detail {

void GzipFileImpl(InputFile& in, const std::string& storedName, uint32_t mtime, uint8_t os, int level,
                  const Progress& progress, ChunkCallback cb, void* ctx) {
  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw Error(ErrorKind::Internal, kGzipError, "zlib cannot start");
  }
  std::vector<char> name(storedName.begin(), storedName.end());
  name.push_back('\0');
  gz_header header{};
  header.time = mtime;
  header.os = os;
  header.name = reinterpret_cast<Bytef*>(name.data());
  std::vector<uint8_t> outBuf(kCopyChunk);
  auto pump = [&](int flush) {
    int rc;
    do {
      zs.next_out = outBuf.data();
      zs.avail_out = uInt(outBuf.size());
      rc = deflate(&zs, flush);
      if (rc == Z_STREAM_ERROR) {
        throw Error(ErrorKind::Internal, kGzipError, "zlib failed while compressing " + in.name());
      }
      cb(ctx, std::span<const uint8_t>(outBuf.data(), outBuf.size() - zs.avail_out));
    } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  };
  try {
    deflateSetHeader(&zs, &header);
    in.forEachChunk(0, in.size(), [&](std::span<const uint8_t> chunk) {
      progress.throwIfCancelled();
      zs.next_in = const_cast<Bytef*>(chunk.data());
      zs.avail_in = uInt(chunk.size());
      pump(Z_NO_FLUSH);
    });
    pump(Z_FINISH);
  } catch (...) {
    deflateEnd(&zs);
    throw;
  }
  deflateEnd(&zs);
}

}  // namespace detail

}  // namespace kv
