#pragma once
// Reductions as a user would write them, out of line and compiled for this very processor.

#include <cstddef>
#include <cstdint>

namespace plain {

float Sum(float const* src, std::size_t n);  // accumulated in double, as ours
uint32_t MaxIndex(float const* src, std::size_t n);

}  // namespace plain
