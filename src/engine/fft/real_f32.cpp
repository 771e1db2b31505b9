// Real FFT kernels for float data, compiled for every processor variant.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/fft/real_f32.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include "engine/fft/real-inl.h"
#include "engine/fft/lender.h"  // per variant
#include "engine/fft/source.h"

VELSIG_FFT_REAL_KERNEL(RealF32Kernel, float);

#if HWY_ONCE
VELSIG_FFT_REAL_ENTRY(RealF32Kernel, float)
#endif  // HWY_ONCE
