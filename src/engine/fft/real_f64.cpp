// Real FFT kernels for double data, compiled for every processor variant.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/fft/real_f64.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/fft/real-inl.h"

HWY_BEFORE_NAMESPACE();
namespace velsig::engine::fft {
namespace HWY_NAMESPACE {

Status RealF64Kernel(Spec const* spec, double const* src, double* dst, bool inverse, uint8_t* work) {
  Real(spec, src, dst, inverse, work);
  return kNoErr;
}

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine::fft
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/dispatch.h"
#include "engine/fft/run.h"

namespace velsig::engine::fft {

HWY_EXPORT(RealF64Kernel);

Status RunReal(Spec const* spec, double const* src, double* dst, bool inverse, uint8_t* work) {
  return Dispatch(VELSIG_KERNEL(RealF64Kernel), spec, src, dst, inverse, work);
}

}  // namespace velsig::engine::fft
#endif  // HWY_ONCE
