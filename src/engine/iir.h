#pragma once
// IIR filtering of the engine in the transposed direct form II, for float and double.
//
// A filter lives in a state the engine lays out in the caller's memory (size query, then set-up):
// the coefficients divided by a0 once, and the delay line. Two forms:
//   direct form of order N, taps b0 .. bN, a0 .. aN, delay line d[0 .. N):
//     y = b0 x + d[0];  d[j] = b[j+1] x - a[j+1] y + d[j+1] (j < N - 1);  d[N-1] = bN x - aN y
//   cascade of S second-order sections, taps b0, b1, b2, a0, a1, a2 per section, delay line
//   (d0, d1) per section in cascade order, each section fed by the one before:
//     y = b0 x + d0;  d0 = b1 x - a1 y + d1;  d1 = b2 x - a2 y
// Every product and sum is rounded as written, left to right, never fused, so every variant gives
// the bits of that scalar evaluation, however the signal is split into calls.

#include "engine/status.h"

#include <cstdint>

namespace velsig::engine {

template <typename T>
struct IirState;  // inside the caller's state memory

// Bytes of state memory for a direct form of `order`, or a cascade of `sections`. Refuse a value of
// 0 or less, or one whose memory would not fit one aligned block (kSizeErr), and a null pointer.
template <typename T>
Status IirGetStateSize(int32_t order, int32_t* bytes);
template <typename T>
Status IirGetStateSizeBiQuad(int32_t sections, int32_t* bytes);

// Lays the state out in `memory` (at least the queried size, any alignment) and stores its address
// in *state. `dly` holds the initial delay line (N, or 2 S values), or is null for zeros. Refuse
// null taps, state or memory, a size of 0 or less, a zero a0 (in any section), and in the cascade
// a zero b0 in any section; every section is checked before anything is written, so a refused
// set-up leaves memory and *state as they were.
template <typename T>
Status IirSetup(IirState<T>** state, T const* taps, int32_t order, T const* dly, uint8_t* memory);
template <typename T>
Status IirSetupBiQuad(IirState<T>** state, T const* taps, int32_t sections, T const* dly, uint8_t* memory);

// Filters `count` samples; src may be dst. Refuses null pointers and a count of 0 or less.
Status Iir(float const* src, float* dst, int32_t count, IirState<float>* state);
Status Iir(double const* src, double* dst, int32_t count, IirState<double>* state);

// The delay line in the layout above: read into dly, or replaced by dly (zeros when it is null).
template <typename T>
Status IirGetDlyLine(IirState<T> const* state, T* dly);
template <typename T>
Status IirSetDlyLine(IirState<T>* state, T const* dly);

}  // namespace velsig::engine
