#pragma once
// The plans whose transforms the AVX-512 variant (and AVX-512 DL, which borrows its kernels) runs
// on the AVX2 kernel instead of its own: the kinds, directions and sizes where the AVX2 kernel's
// hand-scheduled 256-bit paths (the real transform of 16 points in registers, the interleaved
// pair passes of the double real transforms, the stack transforms of complex 256..2048, ...)
// measured faster than the generic 512-bit ones. A plan serves every variant, so it runs as it
// is; the choice depends on the plan and the direction alone, and is made here only.
//
// Measured on a Zen 5 core (AVX-512 with full-width units) under KVM: medians of repeated
// interleaved runs of both variants in one binary, each size kept where AVX2 led in every run.

#include "engine/fft/layout.h"

#include <cstdint>

namespace velsig::engine::fft {

// The orders (log2 of the size) named, as a mask.
template <int... kOrder>
inline constexpr uint32_t kOrders = ((1u << kOrder) | ... | 0u);

// [kind][inverse]: the orders that run on the AVX2 kernel.
inline constexpr uint32_t kAvx2Orders[6][2] = {
    /* kRealFloat */ {kOrders<4, 5, 6, 7>, kOrders<4, 6, 9, 10>},
    /* kRealDouble */ {kOrders<4, 5, 6, 7, 8, 9, 10, 11, 12>, kOrders<4, 5, 6, 7, 8, 9, 10, 11, 12>},
    /* kComplexFloatInterleaved */ {kOrders<8, 9, 10, 12>, kOrders<8, 9, 11, 12>},
    /* kComplexFloatDeinterleaved */ {kOrders<8, 9>, kOrders<4>},
    /* kComplexDoubleInterleaved */ {kOrders<4, 5, 7, 8, 9>, kOrders<4, 5, 7, 8>},
    /* kComplexDoubleDeinterleaved */ {kOrders<7>, kOrders<>},
};

inline bool RunsOnAvx2(Spec const* spec, bool inverse) {
  return (kAvx2Orders[static_cast<uint32_t>(spec->kind)][inverse ? 1 : 0] >> spec->order) & 1u;
}

}  // namespace velsig::engine::fft
