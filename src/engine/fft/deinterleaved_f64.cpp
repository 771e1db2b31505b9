// Complex FFT kernels (the entry and the transforms in registers) for deinterleaved double data,
// compiled for every processor variant.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/fft/deinterleaved_f64.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include "engine/fft/complex-inl.h"
#include "engine/fft/lender.h"  // per variant
#include "engine/fft/source.h"

VELSIG_FFT_DEINTERLEAVED_KERNEL(DeinterleavedF64Kernel, double);

#if HWY_ONCE
VELSIG_FFT_DEINTERLEAVED_ENTRY(DeinterleavedF64Kernel, double)
#endif  // HWY_ONCE
