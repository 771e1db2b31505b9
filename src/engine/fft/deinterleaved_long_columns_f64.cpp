// The column pass of the complex FFT for deinterleaved double data with columns of 16 points or more,
// compiled for every processor variant.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/fft/deinterleaved_long_columns_f64.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include "engine/fft/complex-inl.h"
#include "engine/fft/lender.h"  // per variant
#include "engine/fft/source.h"

VELSIG_FFT_LONG_COLUMNS(std::false_type, double);
