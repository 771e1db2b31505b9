/*
 * Converts sample by sample, limiting values to the target's range before any cast that could
 * leave it.
 */
#include "plain/convert_plain.h"

#include <algorithm>
#include <cmath>

namespace plain {

void ConvertRound(std::size_t n, float const* src, int16_t* dst, float scale) {
  for (std::size_t i = 0; i < n; ++i) {
    // The clamp must precede the cast, since converting an out-of-range float to an integer is
    // undefined. nearbyint follows the current rounding mode, by default ties to even, so 2.5
    // gives 2 and 3.5 gives 4.
    float const v = std::nearbyint(std::clamp(src[i] * scale, -32768.0f, 32767.0f));
    dst[i] = static_cast<int16_t>(v);
  }
}
void ConvertRound(std::size_t n, float const* src, uint8_t* dst, float scale) {
  for (std::size_t i = 0; i < n; ++i) {
    float const v = std::nearbyint(std::clamp(src[i] * scale, 0.0f, 255.0f));
    dst[i] = static_cast<uint8_t>(v);
  }
}

void ConvertScale(std::size_t n, int16_t const* src, float* dst, float scale) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<float>(src[i]) * scale;
}
void ConvertScale(std::size_t n, int32_t const* src, float* dst, float scale) {
  // A float holds 24 significant bits, so larger integers are rounded before scaling: 16777217
  // becomes 16777216.
  for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<float>(src[i]) * scale;
}

void ConvertSaturate(std::size_t n, double const* src, float* dst) {
  // The largest finite float, written as a double; an input of 1e300 comes out as this value.
  constexpr double kMax = 3.4028234663852886e38;
  for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<float>(std::clamp(src[i], -kMax, kMax));
}
void Widen(std::size_t n, float const* src, double* dst) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
}

}  // namespace plain
