/*
 * Multiplies a block by a Hann or Kaiser window, computing each weight afresh in double and
 * rounding only the product to float.
 */
#include "plain/window_plain.h"

#include <cmath>

namespace plain {

void WindowHann(float const* src, float* dst, std::size_t n) {
  double const span = static_cast<double>(n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    double const w = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / span);
    dst[i] = static_cast<float>(src[i] * w);
  }
}

void WindowKaiser(float const* src, float* dst, std::size_t n, float alpha) {
  double const a = std::fabs(static_cast<double>(alpha));
  // The largest Bessel argument, reached mid-window, is a (n - 1) / 2, so this scales the peak
  // weight to 1.
  double const inv = 1.0 / std::cyl_bessel_i(0.0, a * static_cast<double>(n - 1) / 2);
  for (std::size_t i = 0; i < n; ++i) {
    // Zero at both ends, where I0 is 1 and the weight is therefore inv.
    double const x = a * std::sqrt(static_cast<double>(i) * static_cast<double>(n - 1 - i));
    dst[i] = static_cast<float>(src[i] * (std::cyl_bessel_i(0.0, x) * inv));
  }
}

}  // namespace plain
