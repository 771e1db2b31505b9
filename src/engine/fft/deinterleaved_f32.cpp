// Complex FFT kernels (the entry and the transforms in registers) for deinterleaved float data,
// compiled for every processor variant.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/fft/deinterleaved_f32.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include "engine/fft/complex-inl.h"
#include "engine/fft/lender.h"  // per variant
#include "engine/fft/source.h"

VELSIG_FFT_DEINTERLEAVED_KERNEL(DeinterleavedF32Kernel, float);

#if HWY_ONCE
VELSIG_FFT_DEINTERLEAVED_ENTRY(DeinterleavedF32Kernel, float)
#endif  // HWY_ONCE
