#include "core/common/gzip.h"

#include <zlib.h>

#include <vector>

#include "core/common/byte_io.h"
#include "core/common/error.h"

namespace kv {

namespace {

constexpr size_t kMaxStoredName = 4096;

std::string Where(const InputFile& in, uint64_t offset) {
  return in.name() + " at offset " + std::to_string(offset);
}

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

void GunzipMember(InputFile& in, uint64_t offset, OutputFile& out) {
  z_stream zs{};
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) throw Error(kGzipError, "zlib cannot start");
  std::vector<uint8_t> outBuf(kCopyChunk);
  int rc = Z_OK;
  std::string failure;
  try {
    in.forEachChunk(offset, in.size() - std::min(offset, in.size()), [&](std::span<const uint8_t> chunk) {
      if (rc == Z_STREAM_END) return;
      zs.next_in = const_cast<Bytef*>(chunk.data());
      zs.avail_in = uInt(chunk.size());
      while (zs.avail_in > 0 && rc != Z_STREAM_END) {
        zs.next_out = outBuf.data();
        zs.avail_out = uInt(outBuf.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
          throw Error(kGzipError, Where(in, offset + zs.total_in) + ": " + (zs.msg ? zs.msg : "invalid gzip data"));
        }
        out.write(outBuf.data(), outBuf.size() - zs.avail_out);
      }
    });
  } catch (...) {
    inflateEnd(&zs);
    throw;
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) throw Error(kGzipError, Where(in, offset) + ": the gzip data ends before the member does");
}

namespace detail {

void GzipFileImpl(InputFile& in, OutputFile& out, const std::string& storedName, uint32_t mtime, uint8_t os,
                  int level, ChunkCallback cb, void* ctx) {
  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw Error(kGzipError, "zlib cannot start");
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
      if (rc == Z_STREAM_ERROR) throw Error(kGzipError, "zlib failed while compressing " + in.name());
      std::span<const uint8_t> produced(outBuf.data(), outBuf.size() - zs.avail_out);
      out.write(produced);
      cb(ctx, produced);
    } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  };
  try {
    deflateSetHeader(&zs, &header);
    in.forEachChunk(0, in.size(), [&](std::span<const uint8_t> chunk) {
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
