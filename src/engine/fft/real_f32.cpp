// Real FFT kernels for float data, compiled for every processor variant.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/fft/real_f32.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/fft/real-inl.h"

HWY_BEFORE_NAMESPACE();
namespace velsig::engine::fft {
namespace HWY_NAMESPACE {

void RealF32(Spec const* spec, float const* src, float* dst, bool inverse, uint8_t* work) {
  Real(spec, src, dst, inverse, work);
}

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine::fft
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/dispatch.h"
#include "engine/fft/run.h"

namespace velsig::engine::fft {

HWY_EXPORT(RealF32);

void RunReal(Spec const* spec, float const* src, float* dst, bool inverse, uint8_t* work) {
  VELSIG_DISPATCH(RealF32)(spec, src, dst, inverse, work);
}

}  // namespace velsig::engine::fft
#endif  // HWY_ONCE
