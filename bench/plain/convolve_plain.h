#pragma once
// Convolution, dot product and sampling as a user would write them.

#include <cstddef>

namespace plain {

// dst[n] = sum over the k that exist of a[k] b[n - k], na + nb - 1 outputs.
void Convolve(float const* a, std::size_t na, float const* b, std::size_t nb, float* dst);
float DotProduct(float const* a, float const* b, std::size_t n);
// Keeps src[phase + j factor]; returns the next block's phase.
std::size_t DownSample(float const* src, std::size_t n, float* dst, std::size_t factor, std::size_t phase);
void UpSample(float const* src, std::size_t n, float* dst, std::size_t factor, std::size_t phase);

}  // namespace plain
