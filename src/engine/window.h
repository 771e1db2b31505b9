#pragma once
// Analysis windows applied to a block: dst[n] = src[n] * w(n) for n = 0 .. N - 1, with the
// symmetric weights w(N - 1 - n) = w(n) over the denominator N - 1:
//
//   Bartlett   2n / (N - 1) up to the centre
//   Hann       0.5 - 0.5 cos(2 pi n / (N - 1))
//   Hamming    0.54 - 0.46 cos(2 pi n / (N - 1))
//   Blackman   (alpha + 1) / 2 - 0.5 cos(2 pi n / (N - 1)) - (alpha / 2) cos(4 pi n / (N - 1))
//   Kaiser     I0(|alpha| sqrt(n (N - 1 - n))) / I0(|alpha| (N - 1) / 2)
//
// Each weight is computed in double precision once for its pair (n, N - 1 - n) and multiplies both
// elements; a float product is formed in double and rounded once. The centre of an odd N is
// copied unchanged. Bartlett stores +0 at both ends whatever the source holds there; with N = 3
// Bartlett, Hann and Blackman give {+0, src[1], +0}. Kaiser multiplies by the reciprocal of its
// denominator, computed once; N = 1 is a copy. The weights come from vectorised cosines and I0 of
// the engine's own, the same bits in every processor variant.
//
// The double-precision Bartlett, Hann, Hamming and Blackman give the bits of the single-precision
// window applied to the block converted to float (clamped to the largest finite float, rounded to
// nearest) and converted back, in one pass without a temporary block.
//
// Refusals, before anything is written: a null pointer (kNullPtrErr), then N < 3 for the first
// four and N < 1 for Kaiser (kSizeErr), then for Kaiser a shape |alpha| (N - 1) / 2 above 38 in
// single precision or 308 in double (kHugeWinErr; equality is accepted). src may equal dst.

#include "engine/status.h"

#include <cstdint>

namespace velsig::engine {

Status WindowBartlett(float const* src, float* dst, int32_t length);
Status WindowBartlett(double const* src, double* dst, int32_t length);
Status WindowHann(float const* src, float* dst, int32_t length);
Status WindowHann(double const* src, double* dst, int32_t length);
Status WindowHamming(float const* src, float* dst, int32_t length);
Status WindowHamming(double const* src, double* dst, int32_t length);
Status WindowBlackman(float const* src, float* dst, int32_t length, float alpha);
Status WindowBlackman(double const* src, double* dst, int32_t length, float alpha);
Status WindowKaiser(float const* src, float* dst, int32_t length, float alpha);
Status WindowKaiser(double const* src, double* dst, int32_t length, double alpha);

}  // namespace velsig::engine
