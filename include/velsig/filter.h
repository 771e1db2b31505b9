#pragma once
// Stateful FIR, IIR and multi-rate filters.

#include <velsig/export.h>
#include <velsig/types.h>

namespace velsig::filter {}  // namespace velsig::filter
