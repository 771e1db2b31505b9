#pragma once
// Data movement as a user would write the loops, compiled out of line with -O3 -march=native for
// this processor.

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

}  // namespace plain
