#pragma once
// Data movement and conversion as a user would write the loops, compiled out of line with -O3
// -march=native for this processor.

#include <cstddef>
#include <cstdint>

namespace plain {

void Copy(std::size_t n, float const* src, float* dst);
// Moves through overlapping blocks, choosing the direction from the addresses.
void Move(std::size_t n, float const* src, float* dst);
void Set(std::size_t n, float* dst, float value);
void SwapBytes(std::size_t n, uint16_t* block);
void SwapBytes(std::size_t n, uint32_t* block);
void SwapBytes(std::size_t n, uint64_t* block);

// dst[i] = saturate(round-to-nearest-even(src[i] * scale)).
void ConvertRound(std::size_t n, float const* src, int16_t* dst, float scale);
void ConvertRound(std::size_t n, float const* src, uint8_t* dst, float scale);
// dst[i] = src[i] * scale.
void ConvertScale(std::size_t n, int16_t const* src, float* dst, float scale);
void ConvertScale(std::size_t n, int32_t const* src, float* dst, float scale);
// dst[i] = src[i] clamped to the finite float range, then rounded to float.
void ConvertSaturate(std::size_t n, double const* src, float* dst);
void Widen(std::size_t n, float const* src, double* dst);

void Interleave(std::size_t channels, std::size_t frames, float const* const* planar, float* interleaved);
void Deinterleave(std::size_t channels, std::size_t frames, float const* interleaved, float* const* planar);
void Interleave2(std::size_t frames, float const* first, float const* second, float* interleaved);
void Deinterleave2(std::size_t frames, float const* interleaved, float* first, float* second);

}  // namespace plain
