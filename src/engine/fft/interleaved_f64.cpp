// Complex FFT kernels (the entry and the transforms in registers) for interleaved double data,
// compiled for every processor variant.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/fft/interleaved_f64.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include "engine/fft/complex-inl.h"
#include "engine/fft/lender.h"  // per variant
#include "engine/fft/source.h"

VELSIG_FFT_INTERLEAVED_KERNEL(InterleavedF64Kernel, double);

#if HWY_ONCE
VELSIG_FFT_INTERLEAVED_ENTRY(InterleavedF64Kernel, double)
#endif  // HWY_ONCE
