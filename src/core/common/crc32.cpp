#include "core/common/crc32.h"

#include <zlib.h>

#ifdef KV_HAVE_ISAL
#include <isa-l/crc.h>
#else
#include <libdeflate.h>
#endif

namespace kv {

// Both libraries' gzip CRC-32 complement on entry and exit; undoing both on
// our side turns them into the raw table update. Each folds with carry-less
// multiplication where the processor has it (Intel's storage library with
// 512-bit vectors where there are some, about a third faster than
// libdeflate's 128-bit folding on such processors) and falls back to tables
// elsewhere.
uint32_t Crc32Update(const uint8_t* buf, size_t len, uint32_t state) {
#ifdef KV_HAVE_ISAL
  return ~crc32_gzip_refl(~state, buf, len);
#else
  return ~libdeflate_crc32(~state, buf, len);
#endif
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
  uLong piece = crc32_z(0, zeros, kBlock);
  uint64_t pieceLen = kBlock;
  for (uint64_t blocks = count / kBlock; blocks != 0; blocks >>= 1) {
    if (blocks & 1) run = crc32_combine64(run, piece, z_off64_t(pieceLen));
    piece = crc32_combine64(piece, piece, z_off64_t(pieceLen));
    pieceLen *= 2;
  }
  size_t tail = size_t(count % kBlock);
  run = crc32_combine64(run, crc32_z(0, zeros, tail), z_off64_t(tail));
  state_ = ~uint32_t(crc32_combine64(value(), run, z_off64_t(count)));
}

}  // namespace kv
