#include "core/common/crc32.h"

#include <libdeflate.h>
#include <zlib.h>

#ifdef KV_HAVE_ISAL
#include <isa-l/crc.h>
#endif

namespace kv {

namespace {

// Both libraries' gzip CRC-32 complement on entry and exit; undoing both on
// our side turns them into the raw table update. Each folds with carry-less
// multiplication where the processor has it (Intel's storage library with
// 512-bit vectors where there are some, about a third faster than
// libdeflate's 128-bit folding on such processors) and falls back to tables
// elsewhere. libdeflate is always there (gzip needs it); Intel's library is
// used where the build found it.
#ifdef KV_HAVE_ISAL
uint32_t IsalUpdate(const uint8_t* buf, size_t len, uint32_t state) { return ~crc32_gzip_refl(~state, buf, len); }
#endif
uint32_t LibdeflateUpdate(const uint8_t* buf, size_t len, uint32_t state) {
  return ~libdeflate_crc32(~state, buf, len);
}

constexpr detail::Crc32Implementation kImplementations[] = {
#ifdef KV_HAVE_ISAL
    {"isa-l", IsalUpdate},
#endif
    {"libdeflate", LibdeflateUpdate},
};

}  // namespace

uint32_t Crc32Update(const uint8_t* buf, size_t len, uint32_t state) {
  return kImplementations[0].update(buf, len, state);
}

uint32_t Crc32Buf(const uint8_t* buf, size_t len) { return ~Crc32Update(buf, len, 0xFFFFFFFFu); }

void Crc32::updateZeros(uint64_t count) {
  // crc(A || 0^n) is crc32_combine(crc(A), crc(0^n), n), and crc(0^n) is
  // built by doubling a zero block, so a claimed length of gigabytes costs
  // microseconds instead of a pass over that many zeros.
  static const uint8_t zeros[4096] = {};
  constexpr uint64_t kBlock = sizeof zeros;
  if (count == 0) return;
  uLong run = 0;  // CRC of the zero run assembled so far (0 = empty run)
  uLong piece = Crc32Buf(zeros, kBlock);
  uint64_t pieceLen = kBlock;
  for (uint64_t blocks = count / kBlock; blocks != 0; blocks >>= 1) {
    if (blocks & 1) run = crc32_combine64(run, piece, z_off64_t(pieceLen));
    piece = crc32_combine64(piece, piece, z_off64_t(pieceLen));
    pieceLen *= 2;
  }
  size_t tail = size_t(count % kBlock);
  run = crc32_combine64(run, Crc32Buf(zeros, tail), z_off64_t(tail));
  state_ = ~uint32_t(crc32_combine64(value(), run, z_off64_t(count)));
}

namespace detail {
std::span<const Crc32Implementation> Crc32Implementations() { return kImplementations; }
}  // namespace detail

}  // namespace kv
