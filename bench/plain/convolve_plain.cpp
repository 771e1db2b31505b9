#include "plain/convolve_plain.h"

#include <algorithm>

namespace plain {

void Convolve(float const* a, std::size_t na, float const* b, std::size_t nb, float* dst) {
  // Both lengths must be at least 1; with both 0 the unsigned bound would wrap around.
  for (std::size_t n = 0; n < na + nb - 1; ++n) {
    // These bounds keep both indices inside their arrays. With na = 4, nb = 3 and n = 4, k runs
    // from 2 to 3 and reads b[2] and b[1].
    std::size_t const first = n >= nb ? n - nb + 1 : 0;
    std::size_t const last = std::min(na - 1, n);
    float sum = 0;
    for (std::size_t k = first; k <= last; ++k) sum += a[k] * b[n - k];
    dst[n] = sum;
  }
}

float DotProduct(float const* a, float const* b, std::size_t n) {
  float sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += a[i] * b[i];
  return sum;
}

std::size_t DownSample(float const* src, std::size_t n, float* dst, std::size_t factor, std::size_t phase) {
  std::size_t i = phase, j = 0;
  for (; i < n; i += factor) dst[j++] = src[i];
  // With n = 10, factor = 4 and phase = 1, samples 1, 5 and 9 are kept, i stops at 13, and the
  // next block starts at phase 3.
  return i - n;
}

void UpSample(float const* src, std::size_t n, float* dst, std::size_t factor, std::size_t phase) {
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t j = 0; j < factor; ++j) dst[k * factor + j] = j == phase ? src[k] : 0.0f;
  }
}

}  // namespace plain
