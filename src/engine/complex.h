#pragma once
// Complex and polar operations. Interleaved complex data is a float array re, im, re, im, ...
// holding 2 * length floats. Every operation checks its pointers and its length first and writes
// nothing when it refuses.

#include "engine/status.h"

#include <cstdint>

namespace velsig::engine {

// dst[i] = sqrt(re * re + im * im) of the interleaved src[i], evaluated in single precision
// exactly as written (a square that overflows gives +inf).
Status Magnitude(float const* src, float* dst, int32_t length);

// dst[i] = sqrt(re[i] * re[i] + im[i] * im[i]) in double precision, exactly as written.
Status Magnitude(double const* re, double const* im, double* dst, int32_t length);

// dst[i] = re * re + im * im of the interleaved src[i] in single precision, exactly as written.
Status PowerSpectr(float const* src, float* dst, int32_t length);

// magnitude[i] as Magnitude gives it and phase[i] = atan2(im, re) of the interleaved src[i], in
// radians from -pi to pi, within a few units in the last place, with the special values of C's
// atan2f. The magnitude pass and the phase pass each check their own arguments: a null
// magnitude still lets the phases be written and a null phase the magnitudes. Returns the first
// refusal.
Status CartToPolar(float const* src, float* magnitude, float* phase, int32_t length);

// dst[2i] = magnitude[i] * cos(phase[i]), dst[2i + 1] = magnitude[i] * sin(phase[i]), within a
// unit or two in the last place for every phase: phases are reduced modulo pi/2 in double
// precision with a three-part constant, exactly for |phase| < 2^30, and through the run-time
// library's double sin and cos beyond.
Status PolarToCart(float const* magnitude, float const* phase, float* dst, int32_t length);

// dst[i] = src[2i] (Real) and dst[i] = src[2i + 1] (Imag) of length interleaved complex values.
Status Real(float const* src, float* dst, int32_t length);
Status Imag(float const* src, float* dst, int32_t length);

// dst[2i] = re[i], dst[2i + 1] = im[i].
Status RealToComplex(float const* re, float const* im, float* dst, int32_t length);

}  // namespace velsig::engine
