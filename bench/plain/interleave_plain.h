#pragma once
// Interleaving as a user would write the loops, compiled out of line with -O3 -march=native for
// this processor.

#include <cstddef>
#include <cstdint>

namespace plain {

void Interleave(std::size_t channels, std::size_t frames, float const* const* planar, float* interleaved);
void Deinterleave(std::size_t channels, std::size_t frames, float const* interleaved, float* const* planar);
void Interleave2(std::size_t frames, float const* first, float const* second, float* interleaved);
void Deinterleave2(std::size_t frames, float const* interleaved, float* first, float* second);

}  // namespace plain
