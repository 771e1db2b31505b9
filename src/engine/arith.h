#pragma once
// Element-wise arithmetic.

#include "engine/status.h"

#include <cstdint>

namespace velsig::engine {

// dst[i] = a[i] + b[i]
Status Add(float const* a, float const* b, float* dst, int32_t length);

}  // namespace velsig::engine
