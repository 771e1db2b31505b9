#pragma once
// Filters as a user would write the loops, compiled out of line with -O3 -march=native for this
// processor.

#include <cstddef>

namespace plain {

// y[n] = sum_k h[k] x[n - k] for n < count, where x points past `taps - 1` samples of history.
void Fir(float const* h, std::size_t taps, float const* x, float* y, std::size_t count);

// Transposed direct form II, coefficients divided by a0 already: per section b0, b1, b2, a1, a2,
// delay d0, d1; every sample through all sections.
template <typename T>
void BiquadCascade(T const* coef, T* d, std::size_t sections, T const* x, T* y, std::size_t count);

// Direct form of order N: b[0 .. N], a[1 .. N] in a[0 .. N-1], delay d[0 .. N).
template <typename T>
void DirectForm(T const* b, T const* a, T* d, std::size_t order, T const* x, T* y, std::size_t count);

// Polyphase resampler up/down, phases 0: y[i] = sum_t h[p + t up] x[n - t] with n up + p = i down;
// x points past the history of ceil(taps / up) samples; count iterations.
void Polyphase(float const* h, std::size_t taps, std::size_t up, std::size_t down, float const* x, float* y,
               std::size_t count);

}  // namespace plain
