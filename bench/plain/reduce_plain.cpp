/*
 * Single-pass sum and index-of-maximum loops over a float array.
 */
#include "plain/reduce_plain.h"

namespace plain {

float Sum(float const* src, std::size_t n) {
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += src[i];
  return static_cast<float>(sum);
}

uint32_t MaxIndex(float const* src, std::size_t n) {
  uint32_t best = 0;
  for (std::size_t i = 1; i < n; ++i) {
    // The strict comparison keeps the first of equal maxima: {1, 3, 3} gives 1.
    if (src[i] > src[best]) best = static_cast<uint32_t>(i);
  }
  return best;
}

}  // namespace plain
