// Complex FFT kernels for deinterleaved float data, compiled for every processor variant.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/fft/deinterleaved_f32.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/fft/complex-inl.h"

HWY_BEFORE_NAMESPACE();
namespace velsig::engine::fft {
namespace HWY_NAMESPACE {

Status DeinterleavedF32Kernel(Spec const* spec, float const* src_re, float const* src_im, float* dst_re, float* dst_im,
                      float scale, bool inverse, uint8_t* work) {
  Deinterleaved(spec, src_re, src_im, dst_re, dst_im, scale, inverse, work);
  return kNoErr;
}

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine::fft
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/dispatch.h"
#include "engine/fft/run.h"

namespace velsig::engine::fft {

HWY_EXPORT(DeinterleavedF32Kernel);

Status RunDeinterleaved(Spec const* spec, float const* src_re, float const* src_im, float* dst_re, float* dst_im,
                      bool inverse, uint8_t* work) {
  return Dispatch(VELSIG_KERNEL(DeinterleavedF32Kernel), spec, src_re, src_im, dst_re, dst_im, ScaleOf<float>(spec, inverse), inverse,
                                    work);
}

}  // namespace velsig::engine::fft
#endif  // HWY_ONCE
