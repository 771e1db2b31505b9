#include "plain/move_plain.h"

#include <algorithm>
#include <cmath>

namespace plain {

void Copy(std::size_t n, float const* src, float* dst) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
}

void Move(std::size_t n, float const* src, float* dst) {
  if (dst < src) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
  } else {
    for (std::size_t i = n; i-- > 0;) dst[i] = src[i];
  }
}

void Set(std::size_t n, float* dst, float value) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = value;
}

void SwapBytes(std::size_t n, uint16_t* block) {
  for (std::size_t i = 0; i < n; ++i) block[i] = static_cast<uint16_t>((block[i] << 8) | (block[i] >> 8));
}
void SwapBytes(std::size_t n, uint32_t* block) {
  for (std::size_t i = 0; i < n; ++i) block[i] = __builtin_bswap32(block[i]);
}
void SwapBytes(std::size_t n, uint64_t* block) {
  for (std::size_t i = 0; i < n; ++i) block[i] = __builtin_bswap64(block[i]);
}

void ConvertRound(std::size_t n, float const* src, int16_t* dst, float scale) {
  for (std::size_t i = 0; i < n; ++i) {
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
  for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<float>(src[i]) * scale;
}

void ConvertSaturate(std::size_t n, double const* src, float* dst) {
  constexpr double kMax = 3.4028234663852886e38;
  for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<float>(std::clamp(src[i], -kMax, kMax));
}
void Widen(std::size_t n, float const* src, double* dst) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
}

void Interleave(std::size_t channels, std::size_t frames, float const* const* planar, float* interleaved) {
  for (std::size_t i = 0; i < frames; ++i) {
    for (std::size_t c = 0; c < channels; ++c) interleaved[i * channels + c] = planar[c][i];
  }
}
void Deinterleave(std::size_t channels, std::size_t frames, float const* interleaved, float* const* planar) {
  for (std::size_t i = 0; i < frames; ++i) {
    for (std::size_t c = 0; c < channels; ++c) planar[c][i] = interleaved[i * channels + c];
  }
}
void Interleave2(std::size_t frames, float const* first, float const* second, float* interleaved) {
  for (std::size_t i = 0; i < frames; ++i) {
    interleaved[2 * i] = first[i];
    interleaved[2 * i + 1] = second[i];
  }
}
void Deinterleave2(std::size_t frames, float const* interleaved, float* first, float* second) {
  for (std::size_t i = 0; i < frames; ++i) {
    first[i] = interleaved[2 * i];
    second[i] = interleaved[2 * i + 1];
  }
}

}  // namespace plain
