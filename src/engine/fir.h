#pragma once
// Single-rate FIR filtering of the engine, evaluated directly in the time domain.
//
// A filter is described once into a `FirSpec` in the caller's memory (size query, then set-up):
// its taps, stored reversed so that every output is one dot product over a contiguous window of
// input, oldest sample first. The filter keeps no history of its own: each call takes the delay
// line to start from and the one to write, and a work buffer of the queried size.
//
// Every output is y[n] = sum_k taps[k] x[n - k], summed in one fixed order (the oldest sample's
// product first, then each newer one added in turn, a multiplication and an addition each, never
// fused), so every variant and every split of the signal into calls gives the same bits.

#include "engine/status.h"

#include <cstddef>
#include <cstdint>

namespace velsig::engine {

// The only algorithm: direct evaluation in the time domain.
constexpr int32_t kFirAlgDirect = 1;

// Bytes of the description and of the work buffer for `taps_len` float taps. Refuses a tap count
// of 0 or less (kSizeErr), null out-pointers (kNullPtrErr), and a count whose memory would not fit
// one aligned block (kSizeErr).
Status FirGetSize(int32_t taps_len, int32_t* spec_size, int32_t* work_size);

// Writes the description into `spec` (at least the queried size, any alignment). Refuses null
// pointers, a tap count of 0 or less and an algorithm other than kFirAlgDirect. A set-up again in
// the same memory with the same count replaces the taps; a refused one leaves the old ones.
Status FirSetup(float const* taps, int32_t taps_len, int32_t algorithm, uint8_t* spec);

// Filters `count` samples from src into dst (dst may be src). The L - 1 samples before src come
// from dly_src, oldest first (zeros when it is null); the last L - 1 inputs are written to dly_dst,
// oldest first (not kept when it is null); the two may be the same array. Refuses null src, dst,
// spec or work, a count of 0 or less, and memory that holds no description. Writes nothing when
// it refuses.
Status Fir(float const* src, float* dst, int32_t count, uint8_t const* spec, float const* dly_src, float* dly_dst,
           uint8_t* work);

// The dot products behind every FIR and multi-rate output, for m outputs:
//   out[q] = coef[0] * base[q + offset(0)] + coef[1] * base[q + offset(1)] + ...
// summed in that order, where offset(j) = j when `offsets` is null and offsets[j] otherwise.
// Outputs are computed side by side in the lanes of a vector, the taps in blocks that stay in the
// first-level cache; partial sums wait in `out`, so out must not overlap the inputs read.
Status DotWindows(float const* coef, int32_t const* offsets, int32_t taps, float const* base, float* out, int32_t m);
Status DotWindows(double const* coef, int32_t const* offsets, int32_t taps, double const* base, double* out, int32_t m);

// The same for several rows of m outputs that share the tap count and the base, each row with its
// own coefficients and offsets, the rows' taps interleaved: tap j of row r is
// coef[j * rows + r] at offsets[j * rows + r], and
//   out[r * out_stride + q] = coef[r] * base[q + offsets[r]] + coef[rows + r] * base[q + offsets[rows + r]] + ...
// for taps of at most a few hundred, which need no blocking.
template <typename T>
struct RowSet {
  T const* coef;
  int32_t const* offsets;
  std::size_t rows;
  std::size_t taps;
  T const* base;
  T* out;
  std::size_t out_stride;
};
Status DotRows(RowSet<float> const& set, int32_t m);
Status DotRows(RowSet<double> const& set, int32_t m);

}  // namespace velsig::engine
