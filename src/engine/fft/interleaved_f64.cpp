// Complex FFT kernels for interleaved double data, compiled for every processor variant.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/fft/interleaved_f64.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/fft/complex-inl.h"

HWY_BEFORE_NAMESPACE();
namespace velsig::engine::fft {
namespace HWY_NAMESPACE {

Status InterleavedF64Kernel(Spec const* spec, double const* src, double* dst, double scale, bool inverse, uint8_t* work) {
  Interleaved(spec, src, dst, scale, inverse, work);
  return kNoErr;
}

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine::fft
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/dispatch.h"
#include "engine/fft/run.h"

namespace velsig::engine::fft {

HWY_EXPORT(InterleavedF64Kernel);

Status RunInterleaved(Spec const* spec, double const* src, double* dst, bool inverse, uint8_t* work) {
  return Dispatch(VELSIG_KERNEL(InterleavedF64Kernel), spec, src, dst, ScaleOf<double>(spec, inverse), inverse, work);
}

}  // namespace velsig::engine::fft
#endif  // HWY_ONCE
