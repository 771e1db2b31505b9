// Complex FFT kernels for deinterleaved float data, compiled for every processor variant.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/fft/deinterleaved_f32.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/fft/complex-inl.h"

HWY_BEFORE_NAMESPACE();
namespace velsig::engine::fft {
namespace HWY_NAMESPACE {

void DeinterleavedF32(Spec const* spec, float const* src_re, float const* src_im, float* dst_re, float* dst_im,
                      float scale, bool inverse, uint8_t* work) {
  Deinterleaved(spec, src_re, src_im, dst_re, dst_im, scale, inverse, work);
}

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine::fft
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/dispatch.h"
#include "engine/fft/run.h"

namespace velsig::engine::fft {

HWY_EXPORT(DeinterleavedF32);

void RunDeinterleaved(Spec const* spec, float const* src_re, float const* src_im, float* dst_re, float* dst_im,
                      bool inverse, uint8_t* work) {
  VELSIG_DISPATCH(DeinterleavedF32)(spec, src_re, src_im, dst_re, dst_im, ScaleOf<float>(spec, inverse), inverse,
                                    work);
}

}  // namespace velsig::engine::fft
#endif  // HWY_ONCE
