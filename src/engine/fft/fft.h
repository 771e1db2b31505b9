#pragma once
// Power-of-two fast Fourier transforms of the engine.
//
// A transform is planned once into a `Spec`, a plan that the caller stores in memory of its own
// (size query, then set-up), and executed any number of times against that plan. The
// plan is only read by the transforms, so one plan serves any number of threads at
// once; every transform takes the caller's work buffer for its intermediate data, of any
// alignment, and allocates nothing.

#include "engine/status.h"

#include <cstdint>

namespace velsig::engine::fft {

// The six kinds of transform. A plan is made for one kind and refused by the others.
enum class Kind : uint32_t {
  kRealFloat = 0,
  kRealDouble = 1,
  kComplexFloatInterleaved = 2,
  kComplexFloatDeinterleaved = 3,
  kComplexDoubleInterleaved = 4,
  kComplexDoubleDeinterleaved = 5,
};

// Normalisation flags: which direction is scaled, and how.
constexpr int32_t kDivFwdByN = 1;
constexpr int32_t kDivInvByN = 2;
constexpr int32_t kDivBySqrtN = 4;
constexpr int32_t kNoDivByAny = 8;

// Algorithm hints; the engine has one algorithm and accepts every hint.
constexpr int32_t kAlgHintNone = 0;
constexpr int32_t kAlgHintFast = 1;
constexpr int32_t kAlgHintAccurate = 2;

// The largest order each kind accepts: every order from 0 up to it works. Beyond it the work
// buffer would no longer fit the allocator's signed 32-bit byte counts.
int32_t MaxOrder(Kind kind);

// The opaque plan; the transforms check its kind tag before anything else.
struct Spec;

// Sizes in bytes of the plan memory, of the set-up scratch (needed only while the set-up
// runs) and of the work buffer every transform needs (0: none). Refuses an order out of range
// (kFftOrderErr), an unknown flag (kFftFlagErr) and null out-pointers.
Status GetSize(Kind kind, int32_t order, int32_t flag, int32_t hint, int32_t* spec_size, int32_t* init_size,
               int32_t* work_size);

// Writes the plan into `spec_memory` (at least the queried size, any alignment) and its
// address into `*spec`; on a refusal `*spec` is left as it was. `init_buffer` is the set-up
// scratch of the queried size.
Status Setup(Kind kind, Spec** spec, int32_t order, int32_t flag, int32_t hint, uint8_t* spec_memory,
             uint8_t* init_buffer);

// Transforms. Forward: X[k] = sum x[n] e^(-2 pi i nk/N); inverse with e^(+2 pi i nk/N); scaled as
// the plan's flag says. The real forward writes the packed spectrum of N + 2 values (X[0],
// 0, X[1], ..., X[N/2], 0), the real inverse reads it and ignores positions 1 and N + 1. Each
// refuses, before writing anything, a null plan (kNullPtrErr), a plan of another
// kind (kContextMatchErr), a null data pointer and a null work buffer where one is needed
// (kNullPtrErr). Destination may equal source.
Status FwdRealFloat(float const* src, float* dst, Spec const* spec, uint8_t* work);
Status InvRealFloat(float const* src, float* dst, Spec const* spec, uint8_t* work);
Status FwdRealDouble(double const* src, double* dst, Spec const* spec, uint8_t* work);
Status InvRealDouble(double const* src, double* dst, Spec const* spec, uint8_t* work);
// Interleaved complex data: re, im, re, im, ...
Status FwdComplexFloat(float const* src, float* dst, Spec const* spec, uint8_t* work);
Status InvComplexFloat(float const* src, float* dst, Spec const* spec, uint8_t* work);
Status FwdComplexDouble(double const* src, double* dst, Spec const* spec, uint8_t* work);
Status InvComplexDouble(double const* src, double* dst, Spec const* spec, uint8_t* work);
// Deinterleaved complex data: one array of real parts, one of imaginary parts.
Status FwdDeinterleavedFloat(float const* src_re, float const* src_im, float* dst_re, float* dst_im,
                             Spec const* spec, uint8_t* work);
Status InvDeinterleavedFloat(float const* src_re, float const* src_im, float* dst_re, float* dst_im,
                             Spec const* spec, uint8_t* work);
Status FwdDeinterleavedDouble(double const* src_re, double const* src_im, double* dst_re, double* dst_im,
                              Spec const* spec, uint8_t* work);
Status InvDeinterleavedDouble(double const* src_re, double const* src_im, double* dst_re, double* dst_im,
                              Spec const* spec, uint8_t* work);

namespace testing {
// Makes the next Setup refuse (once) after checking its arguments, so that callers can exercise
// their handling of a refused set-up. Tests only.
void RefuseNextSetup();
}  // namespace testing

}  // namespace velsig::engine::fft
