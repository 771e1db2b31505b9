// The transform operations: the argument checks, in the documented order, then the kernels.
#include "engine/check.h"
#include "engine/fft/layout.h"
#include "engine/fft/fft.h"
#include "engine/fft/run.h"

namespace velsig::engine::fft {
namespace {

// 1. a null plan, 2. one of another kind, 3. null data, or no work buffer where one is needed.
template <typename... Pointers>
Status Check(Spec const* spec, Kind kind, uint8_t const* work, Pointers const*... data) {
  // Has to come first, since the tests below read the plan's fields through this pointer.
  if (spec == nullptr) return kNullPtrErr;
  // The kind covers both element type and layout, so a kRealFloat plan handed to FwdRealDouble
  // ends here with kContextMatchErr, before its tables are used as doubles.
  if (spec->tag != TagOf(kind) || spec->kind != kind) return kContextMatchErr;
  // A nonzero status counts as failure, so this relies on kNoErr being zero. Data pointers are
  // tested before the work buffer.
  if (Status const s = CheckPointers(data...)) return s;
  // A null work buffer is accepted when the plan's work_bytes is 0; otherwise it is refused here,
  // before the kernel runs.
  if (spec->work_bytes != 0 && work == nullptr) return kNullPtrErr;
  return kNoErr;
}

// T comes from the data pointers while `kind` is a runtime value, and nothing at compile time ties
// the two together. The caller must pass the kind that matches T, or Check would accept a plan of
// the wrong element type.
template <typename T>
Status Real(T const* src, T* dst, Spec const* spec, uint8_t* work, Kind kind, bool inverse) {
  if (Status const s = Check(spec, kind, work, src, dst)) return s;
  return RunReal(spec, src, dst, inverse, work);
}

// Only the direction is passed on: RunInterleaved takes the scale for it from the plan, so the
// plan must have passed Check first.
template <typename T>
Status Interleaved(T const* src, T* dst, Spec const* spec, uint8_t* work, Kind kind, bool inverse) {
  if (Status const s = Check(spec, kind, work, src, dst)) return s;
  return RunInterleaved(spec, src, dst, inverse, work);
}

// The four arrays are checked together, so a caller whose input is purely real still has to supply
// a non-null src_im.
template <typename T>
Status Deinterleaved(T const* src_re, T const* src_im, T* dst_re, T* dst_im, Spec const* spec, uint8_t* work,
                     Kind kind, bool inverse) {
  if (Status const s = Check(spec, kind, work, src_re, src_im, dst_re, dst_im)) return s;
  return RunDeinterleaved(spec, src_re, src_im, dst_re, dst_im, inverse, work);
}

}  // namespace

// Forward and inverse pass the same kind, so one plan serves both directions and Check cannot tell
// them apart; only the final flag differs.
Status FwdRealFloat(float const* src, float* dst, Spec const* spec, uint8_t* work) {
  return Real(src, dst, spec, work, Kind::kRealFloat, false);
}
Status InvRealFloat(float const* src, float* dst, Spec const* spec, uint8_t* work) {
  return Real(src, dst, spec, work, Kind::kRealFloat, true);
}
Status FwdRealDouble(double const* src, double* dst, Spec const* spec, uint8_t* work) {
  return Real(src, dst, spec, work, Kind::kRealDouble, false);
}
Status InvRealDouble(double const* src, double* dst, Spec const* spec, uint8_t* work) {
  return Real(src, dst, spec, work, Kind::kRealDouble, true);
}

Status FwdComplexFloat(float const* src, float* dst, Spec const* spec, uint8_t* work) {
  return Interleaved(src, dst, spec, work, Kind::kComplexFloatInterleaved, false);
}
Status InvComplexFloat(float const* src, float* dst, Spec const* spec, uint8_t* work) {
  return Interleaved(src, dst, spec, work, Kind::kComplexFloatInterleaved, true);
}
Status FwdComplexDouble(double const* src, double* dst, Spec const* spec, uint8_t* work) {
  return Interleaved(src, dst, spec, work, Kind::kComplexDoubleInterleaved, false);
}
Status InvComplexDouble(double const* src, double* dst, Spec const* spec, uint8_t* work) {
  return Interleaved(src, dst, spec, work, Kind::kComplexDoubleInterleaved, true);
}

// The real and imaginary pointers share a type, so the compiler won't notice if two are swapped;
// keep the order re, im for source, then destination.
Status FwdDeinterleavedFloat(float const* src_re, float const* src_im, float* dst_re, float* dst_im,
                             Spec const* spec, uint8_t* work) {
  return Deinterleaved(src_re, src_im, dst_re, dst_im, spec, work, Kind::kComplexFloatDeinterleaved, false);
}
Status InvDeinterleavedFloat(float const* src_re, float const* src_im, float* dst_re, float* dst_im,
                             Spec const* spec, uint8_t* work) {
  return Deinterleaved(src_re, src_im, dst_re, dst_im, spec, work, Kind::kComplexFloatDeinterleaved, true);
}
Status FwdDeinterleavedDouble(double const* src_re, double const* src_im, double* dst_re, double* dst_im,
                              Spec const* spec, uint8_t* work) {
  return Deinterleaved(src_re, src_im, dst_re, dst_im, spec, work, Kind::kComplexDoubleDeinterleaved, false);
}
Status InvDeinterleavedDouble(double const* src_re, double const* src_im, double* dst_re, double* dst_im,
                              Spec const* spec, uint8_t* work) {
  return Deinterleaved(src_re, src_im, dst_re, dst_im, spec, work, Kind::kComplexDoubleDeinterleaved, true);
}

}  // namespace velsig::engine::fft
