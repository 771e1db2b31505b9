#pragma once
// The plans whose transforms the AVX-512 variant (and AVX-512 DL, which borrows its kernels) runs
// on the AVX2 kernel instead of its own: the kinds, directions and sizes where the AVX2 kernel's
// hand-scheduled 256-bit paths (the real transform of 16 points in registers, the interleaved
// pair passes of the double real transforms, the stack transforms of complex 256..2048, ...)
// measured faster than the generic 512-bit ones. A plan serves every variant, so it runs as it
// is; the choice depends on the plan's kind and order and the direction alone, and is made here
// only.
//
// Measured on a Zen 5 core (AVX-512, full-width units) under KVM, shared with other loads: both
// variants in one binary, interleaved repetitions in several runs; an order is listed where the
// AVX2 kernel led in every run it was chosen from. The real transforms of 16 points gain most (the
// AVX-512 kernel took 3 to 6 times as long, in medians and minima alike); elsewhere the lead is 5 to
// 40 % in medians and a few per cent in minima. Orders where handing the plan over measured slower
// are left out. From 8192 points on the AVX-512 kernels lead or the two differ within the noise,
// and no order there is listed. The double real inverse, whose pair pass runs on interleaved
// vectors under AVX-512 too, leads on its own from 1024 points. Measured again once the kernel
// that hands over needed no stack frame (13 orders more, each 4 to 28 % faster handed over in
// two runs and in an A/B of minima), and once the AVX2 transform of 2048 float points ran as
// 8 x 16 x 16 (the forward complex transform of 2048 points and the real ones of 4096, 7 to 12 %
// faster handed over), and once that of 256 float points ran as 8 x 8 x 4 (the inverse split
// transform of 256 points, 5 to 8 % faster handed over).

#include "engine/fft/layout.h"

#include <cstdint>

namespace velsig::engine::fft {

// The orders (log2 of the size) named, as a mask.
template <int... kOrder>
inline constexpr uint32_t kOrders = ((1u << kOrder) | ... | 0u);

// [kind][inverse]: the orders that run on the AVX2 kernel.
inline constexpr uint32_t kAvx2Orders[6][2] = {
    /* kRealFloat */ {kOrders<4, 5, 6, 7, 9, 10, 12>, kOrders<4, 6, 7, 9, 10, 12>},
    /* kRealDouble */ {kOrders<4, 5, 6, 7, 8, 9, 10, 11, 12>, kOrders<4, 5, 6, 7, 8, 9>},
    /* kComplexFloatInterleaved */ {kOrders<6, 8, 9, 10, 11, 12>, kOrders<8, 9, 10, 11, 12>},
    /* kComplexFloatDeinterleaved */ {kOrders<8, 9, 11>, kOrders<4, 8, 9>},
    /* kComplexDoubleInterleaved */ {kOrders<4, 5, 7, 8, 9>, kOrders<4, 5, 7, 8, 9>},
    /* kComplexDoubleDeinterleaved */ {kOrders<4, 7, 8>, kOrders<7, 8>},
};

inline bool RunsOnAvx2(Spec const* spec, bool inverse) {
  return (kAvx2Orders[static_cast<uint32_t>(spec->kind)][inverse ? 1 : 0] >> spec->order) & 1u;
}

}  // namespace velsig::engine::fft
