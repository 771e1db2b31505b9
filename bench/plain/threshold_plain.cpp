/*
 * Clamps x from below in place; a NaN also becomes level.
 */
#include "plain/threshold_plain.h"

namespace plain {

void ThresholdLT(std::size_t n, float* x, float level) {
  for (std::size_t i = 0; i < n; ++i) x[i] = x[i] > level ? x[i] : level;
}

}  // namespace plain
