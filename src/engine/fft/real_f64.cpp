// Real FFT kernels for double data, compiled for every processor variant.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/fft/real_f64.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include "engine/fft/real-inl.h"
#include "engine/fft/lender.h"  // per variant
#include "engine/fft/source.h"

VELSIG_FFT_REAL_KERNEL(RealF64Kernel, double);

#if HWY_ONCE
VELSIG_FFT_REAL_ENTRY(RealF64Kernel, double)
#endif  // HWY_ONCE
