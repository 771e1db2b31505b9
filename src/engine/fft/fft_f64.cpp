// FFT kernels for double data, compiled for every processor variant.
#undef HWY_TARGET_INCLUDE
// Each pass over this path redefines HWY_NAMESPACE, so the two kernels below exist once per target
// under the same names without clashing.
#define HWY_TARGET_INCLUDE "engine/fft/fft_f64.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/fft/kernels-inl.h"

HWY_BEFORE_NAMESPACE();
namespace velsig::engine::fft {
namespace HWY_NAMESPACE {

// Layout and direction stay run-time arguments, so one table entry per target covers all four
// combinations of interleaved and inverse.
void ComplexF64(Description const* desc, double const* sre, double const* sim, double* dre, double* dim, bool interleaved,
                bool inverse, uint8_t* work) {
  Complex<double>(desc, sre, sim, dre, dim, interleaved, inverse, work);
}

void RealF64(Description const* desc, double const* src, double* dst, bool inverse, uint8_t* work) {
  Real<double>(desc, src, dst, inverse, work);
}

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine::fft
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/dispatch.h"
#include "engine/fft/run.h"

namespace velsig::engine::fft {

HWY_EXPORT(ComplexF64);
HWY_EXPORT(RealF64);

// Overloads the float version by pointer type alone. It returns no status, so arguments have to be
// checked before the call.
void RunComplex(Description const* desc, double const* src_re, double const* src_im, double* dst_re, double* dst_im,
                bool interleaved, bool inverse, uint8_t* work) {
  HWY_DISPATCH_TABLE(ComplexF64)[VariantIndex()](desc, src_re, src_im, dst_re, dst_im, interleaved, inverse, work);
}

// VariantIndex() alone picks the table slot here, as in RunComplex, so real and complex transforms
// follow the same choice of variant.
void RunReal(Description const* desc, double const* src, double* dst, bool inverse, uint8_t* work) {
  HWY_DISPATCH_TABLE(RealF64)[VariantIndex()](desc, src, dst, inverse, work);
}

}  // namespace velsig::engine::fft
#endif  // HWY_ONCE
