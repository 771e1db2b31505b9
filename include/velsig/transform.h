#pragma once
// Power-of-two fast Fourier transforms.

#include <velsig/export.h>
#include <velsig/types.h>

namespace velsig::transform {}  // namespace velsig::transform
