// FFT kernels for float data, compiled for every processor variant.
#undef HWY_TARGET_INCLUDE
// The path must name this very file: foreach_target.h includes it again for each enabled target,
// so a copied path would compile another file's kernels.
#define HWY_TARGET_INCLUDE "engine/fft/fft_f32.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/fft/kernels-inl.h"

// Enables the current target's instructions for the functions up to HWY_AFTER_NAMESPACE; without
// the pair, the vector code inlined from the templates may not compile.
HWY_BEFORE_NAMESPACE();
namespace velsig::engine::fft {
namespace HWY_NAMESPACE {

void ComplexF32(Description const* desc, float const* sre, float const* sim, float* dre, float* dim, bool interleaved,
                bool inverse, uint8_t* work) {
  Complex<float>(desc, sre, sim, dre, dim, interleaved, inverse, work);
}

void RealF32(Description const* desc, float const* src, float* dst, bool inverse, uint8_t* work) {
  Real<float>(desc, src, dst, inverse, work);
}

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine::fft
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/dispatch.h"
#include "engine/fft/run.h"

namespace velsig::engine::fft {

// Gathers the addresses of the per-target copies into one table, so it belongs in the HWY_ONCE
// part, which is compiled after every copy has been declared.
HWY_EXPORT(ComplexF32);
HWY_EXPORT(RealF32);

void RunComplex(Description const* desc, float const* src_re, float const* src_im, float* dst_re, float* dst_im,
                bool interleaved, bool inverse, uint8_t* work) {
  HWY_DISPATCH_TABLE(ComplexF32)[VariantIndex()](desc, src_re, src_im, dst_re, dst_im, interleaved, inverse, work);
}

void RunReal(Description const* desc, float const* src, float* dst, bool inverse, uint8_t* work) {
  HWY_DISPATCH_TABLE(RealF32)[VariantIndex()](desc, src, dst, inverse, work);
}

}  // namespace velsig::engine::fft
#endif  // HWY_ONCE
