#pragma once
// Stateful FIR, IIR and multi-rate filters.
//
// Each filter lives in a state made by its Init and released by its Free (which accepts null).
// A state carries its delay line from call to call, so a signal filtered in consecutive blocks,
// of any lengths, or sample by sample gives the same output, to the bit, as in one block. Filter
// calls allocate nothing. A state is used by one thread at a time. A call given a null state, a
// null buffer or a count of 0 or of 2^31 or more does nothing (the single-sample calls return 0).
//
// FIR (float): y[n] = sum_k taps[k] x[n - k], evaluated directly. Its delay line holds the last
// L - 1 inputs, oldest first. FIRInit stores null in *state on any failure: no taps, a tap count
// of 0, 2^31 or more or too large to allocate, or memory exhausted.
//
// IIR (float, double): transposed direct form II, the coefficients divided by a0 once.
//   direct form of order N: taps b0 .. bN, a0 .. aN; delay line d[0 .. N):
//     y = b0 x + d[0];  d[j] = b[j+1] x - a[j+1] y + d[j+1];  d[N-1] = bN x - aN y
//   cascade of S biquads: taps b0, b1, b2, a0, a1, a2 per section; delay line d0, d1 per section:
//     y = b0 x + d0;  d0 = b1 x - a1 y + d1;  d1 = b2 x - a2 y
// A failed IIRInit or IIRInit_BiQuad (no taps, a zero a0, in a cascade a zero b0, a size of 0,
// 2^31 or more or too large to allocate, memory exhausted) leaves *state as it was. IIRSetTaps
// keeps the delay line; taps it refuses leave the filter as it was.
//
// MRF (float, double): up-samples by `up` (the input sample at position upPhase of each block of
// up), filters with the taps, keeps sample downPhase of every `down`: count iterations read
// count * down samples and write count * up. With a delay vector of at least D = ceil(tapsLen /
// up) values (a shorter one is padded with zeros to D) the filter carries its history, the first
// D values, across calls; with an empty one every call starts from rest. A failed MRFInit (a
// factor, tap count or phase out of range, no taps, memory exhausted) leaves *state as it was.

#include <velsig/export.h>
#include <velsig/types.h>

#include <brenlo/small_block_allocator.h>

namespace velsig::filter {

// ---- FIR ----------------------------------------------------------------------------------------
VELSIG_API void FIRInit(FIRState_Float** state, float const* taps, unsigned int tapsLen, float const* dly);
VELSIG_API float FIR(FIRState_Float* state, float x);
VELSIG_API void FIR(FIRState_Float* state, unsigned int count, float const* src, float* dst);  // dst may be src
VELSIG_API void FIRGetDlyLine(FIRState_Float const* state, float* dly);
VELSIG_API void FIRSetDlyLine(FIRState_Float* state, float const* dly);  // null: zeros
VELSIG_API void FIRSetTaps(FIRState_Float* state, float const* taps);
VELSIG_API void FIRFree(FIRState_Float* state);

// ---- IIR ----------------------------------------------------------------------------------------
VELSIG_API void IIRInit(IIRState_Float** state, float const* taps, unsigned int order, float const* dly);
VELSIG_API void IIRInit(IIRState_Double** state, double const* taps, unsigned int order, double const* dly);
VELSIG_API void IIRInit_BiQuad(IIRState_Float** state, float const* taps, unsigned int sections, float const* dly);
VELSIG_API void IIRInit_BiQuad(IIRState_Double** state, double const* taps, unsigned int sections,
                               double const* dly);
VELSIG_API float IIR(float x, IIRState_Float* state);
VELSIG_API double IIR(double x, IIRState_Double* state);
VELSIG_API void IIR(unsigned int count, float const* src, float* dst, IIRState_Float* state);
VELSIG_API void IIR(unsigned int count, double const* src, double* dst, IIRState_Double* state);
VELSIG_API void IIR_InPlace(unsigned int count, float* srcDst, IIRState_Float* state);
VELSIG_API void IIR_InPlace(unsigned int count, double* srcDst, IIRState_Double* state);
VELSIG_API void IIRGetDlyLine(IIRState_Float const* state, float* dly);
VELSIG_API void IIRGetDlyLine(IIRState_Double const* state, double* dly);
VELSIG_API void IIRSetDlyLine(IIRState_Float* state, float const* dly);    // null: zeros
VELSIG_API void IIRSetDlyLine(IIRState_Double* state, double const* dly);  // null: zeros
VELSIG_API void IIRFree(IIRState_Float* state);
VELSIG_API void IIRFree(IIRState_Double* state);
VELSIG_API void IIRSetTaps(IIRState_Double* state, double const* taps);

// ---- Multi-rate ---------------------------------------------------------------------------------
VELSIG_API void MRFInit(MRFState_Float** state, unsigned int up, unsigned int down, float const* taps,
                        unsigned int tapsLen, brenlo::utility::SmallBlockAllocator::vector<float> const& dly,
                        unsigned int upPhase, unsigned int downPhase);
VELSIG_API void MRFInit(MRFState_Double** state, unsigned int up, unsigned int down, double const* taps,
                        unsigned int tapsLen, brenlo::utility::SmallBlockAllocator::vector<double> const& dly,
                        unsigned int upPhase, unsigned int downPhase);
VELSIG_API void MRFProcess(float const* src, float* dst, unsigned int count, MRFState_Float* state);
VELSIG_API void MRFProcess(double const* src, double* dst, unsigned int count, MRFState_Double* state);
VELSIG_API void MRFFree(MRFState_Float* state);
VELSIG_API void MRFFree(MRFState_Double* state);

}  // namespace velsig::filter
