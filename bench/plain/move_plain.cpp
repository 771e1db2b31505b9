/*
 * Single-pass loops that copy, fill or byte-swap n elements; the swaps work in place, and n = 0
 * touches nothing.
 */
#include "plain/move_plain.h"

namespace plain {

void Copy(std::size_t n, float const* src, float* dst) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
}

void Move(std::size_t n, float const* src, float* dst) {
  if (dst < src) {
    // Ascending order reads each overlapped source element before a write reaches it; the other
    // branch descends for the same reason.
    for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
  } else {
    for (std::size_t i = n; i-- > 0;) dst[i] = src[i];
  }
}

void Set(std::size_t n, float* dst, float value) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = value;
}

void SwapBytes(std::size_t n, uint16_t* block) {
  // The shift is done in int, so the cast must drop the high bits: 0x1234 gives 0x123412, kept as
  // 0x3412.
  for (std::size_t i = 0; i < n; ++i) block[i] = static_cast<uint16_t>((block[i] << 8) | (block[i] >> 8));
}
void SwapBytes(std::size_t n, uint32_t* block) {
  for (std::size_t i = 0; i < n; ++i) block[i] = __builtin_bswap32(block[i]);
}
void SwapBytes(std::size_t n, uint64_t* block) {
  for (std::size_t i = 0; i < n; ++i) block[i] = __builtin_bswap64(block[i]);
}

}  // namespace plain
