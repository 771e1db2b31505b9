// The transform operations: the argument checks, in the documented order, then the kernels.
#include "engine/check.h"
#include "engine/fft/description.h"
#include "engine/fft/fft.h"
#include "engine/fft/run.h"

namespace velsig::engine::fft {
namespace {

// 1. a null description, 2. one of another kind, 3. null data, or no work buffer where one is needed.
template <typename... Pointers>
Status Check(Description const* spec, Kind kind, uint8_t const* work, Pointers const*... data) {
  if (spec == nullptr) return kNullPtrErr;
  if (spec->tag != TagOf(kind) || spec->kind != kind) return kContextMatchErr;
  if (Status const s = CheckPointers(data...)) return s;
  if (spec->work_bytes != 0 && work == nullptr) return kNullPtrErr;
  return kNoErr;
}

template <typename T>
Status Real(T const* src, T* dst, Description const* spec, uint8_t* work, Kind kind, bool inverse) {
  if (Status const s = Check(spec, kind, work, src, dst)) return s;
  RunReal(spec, src, dst, inverse, work);
  return kNoErr;
}

template <typename T>
Status Interleaved(T const* src, T* dst, Description const* spec, uint8_t* work, Kind kind, bool inverse) {
  if (Status const s = Check(spec, kind, work, src, dst)) return s;
  RunComplex(spec, src, src + 1, dst, dst + 1, true, inverse, work);
  return kNoErr;
}

template <typename T>
Status Split(T const* src_re, T const* src_im, T* dst_re, T* dst_im, Description const* spec, uint8_t* work,
             Kind kind, bool inverse) {
  if (Status const s = Check(spec, kind, work, src_re, src_im, dst_re, dst_im)) return s;
  RunComplex(spec, src_re, src_im, dst_re, dst_im, false, inverse, work);
  return kNoErr;
}

}  // namespace

Status FwdRealFloat(float const* src, float* dst, Description const* spec, uint8_t* work) {
  return Real(src, dst, spec, work, Kind::kRealFloat, false);
}
Status InvRealFloat(float const* src, float* dst, Description const* spec, uint8_t* work) {
  return Real(src, dst, spec, work, Kind::kRealFloat, true);
}
Status FwdRealDouble(double const* src, double* dst, Description const* spec, uint8_t* work) {
  return Real(src, dst, spec, work, Kind::kRealDouble, false);
}
Status InvRealDouble(double const* src, double* dst, Description const* spec, uint8_t* work) {
  return Real(src, dst, spec, work, Kind::kRealDouble, true);
}

Status FwdComplexFloat(float const* src, float* dst, Description const* spec, uint8_t* work) {
  return Interleaved(src, dst, spec, work, Kind::kComplexFloatInterleaved, false);
}
Status InvComplexFloat(float const* src, float* dst, Description const* spec, uint8_t* work) {
  return Interleaved(src, dst, spec, work, Kind::kComplexFloatInterleaved, true);
}
Status FwdComplexDouble(double const* src, double* dst, Description const* spec, uint8_t* work) {
  return Interleaved(src, dst, spec, work, Kind::kComplexDoubleInterleaved, false);
}
Status InvComplexDouble(double const* src, double* dst, Description const* spec, uint8_t* work) {
  return Interleaved(src, dst, spec, work, Kind::kComplexDoubleInterleaved, true);
}

Status FwdSplitFloat(float const* src_re, float const* src_im, float* dst_re, float* dst_im, Description const* spec,
                     uint8_t* work) {
  return Split(src_re, src_im, dst_re, dst_im, spec, work, Kind::kComplexFloatSplit, false);
}
Status InvSplitFloat(float const* src_re, float const* src_im, float* dst_re, float* dst_im, Description const* spec,
                     uint8_t* work) {
  return Split(src_re, src_im, dst_re, dst_im, spec, work, Kind::kComplexFloatSplit, true);
}
Status FwdSplitDouble(double const* src_re, double const* src_im, double* dst_re, double* dst_im,
                      Description const* spec, uint8_t* work) {
  return Split(src_re, src_im, dst_re, dst_im, spec, work, Kind::kComplexDoubleSplit, false);
}
Status InvSplitDouble(double const* src_re, double const* src_im, double* dst_re, double* dst_im,
                      Description const* spec, uint8_t* work) {
  return Split(src_re, src_im, dst_re, dst_im, spec, work, Kind::kComplexDoubleSplit, true);
}

}  // namespace velsig::engine::fft
