#pragma once
// Vector primitives and memory. Every count is in elements of the operation's type; a count of 0
// or of 2^31 or more writes nothing.

#include <velsig/export.h>
#include <velsig/types.h>

namespace velsig::utility {

// ---- Aligned buffers ----------------------------------------------------------------------------
// A block of count elements whose first byte lies on a 64-byte boundary, uninitialised; null for a
// count of 0, for a size of 0x7FFFFFB8 bytes or more, or when memory is exhausted. Any Free
// overload releases any block; null is ignored.
VELSIG_API unsigned char* Malloc_Byte(unsigned int count);
VELSIG_API short* Malloc_Int16(unsigned int count);
VELSIG_API float* Malloc_Float(unsigned int count);
VELSIG_API double* Malloc_Double(unsigned int count);
VELSIG_API void Free(unsigned char* block);
VELSIG_API void Free(short* block);
VELSIG_API void Free(float* block);
VELSIG_API void Free(double* block);

// ---- Element-wise arithmetic ---------------------------------------------------------------------

// ---- Element-wise functions and thresholds --------------------------------------------------------

// ---- Reductions and extrema -------------------------------------------------------------------------
// Scalar results are 0 (index 0) when the call is refused: a count of 0 or of 2^31 or more, or a
// null pointer. Extremes are those of a scan from element 0 that replaces its candidate only by a
// strictly greater (smaller) element: among equal extremes the first position wins.

// Sum of the elements, accumulated in double and rounded to float once.
VELSIG_API float Sum(unsigned int count, float const* src);
// sqrt(sum of src[i]^2), squares summed and the root taken in double, rounded to float once.
VELSIG_API float NormL2(unsigned int count, float const* src);
VELSIG_API float Max(unsigned int count, float const* src);
VELSIG_API double Max(unsigned int count, double const* src);
VELSIG_API float Min(unsigned int count, float const* src);
VELSIG_API double Min(unsigned int count, double const* src);
// Position of the largest (smallest) element; `value`, if not null, receives that element, or
// 0.0f when the call is refused.
VELSIG_API unsigned int MaxIndex(unsigned int count, float const* src, float* value);
VELSIG_API unsigned int MinIndex(unsigned int count, float const* src, float* value);
// The smallest element into minOut and the largest into maxOut; neither is written unless both
// pointers are valid.
VELSIG_API void MinMax(unsigned int count, float const* src, float* minOut, float* maxOut);
// The largest magnitude, max(-min, max), of count >= 1 elements; pointer first, count second.
// Returns 0 for a count of 0 without reading src; checks nothing else.
VELSIG_API float MinMax(float const* src, unsigned int count);
// srcDst[i] = src[i] if src[i] > srcDst[i] (MaxEvery) or src[i] < srcDst[i] (MinEvery); a NaN
// in src never replaces. Counts up to 2^32 - 1 are processed; only 0 does nothing.
VELSIG_API void MaxEvery(unsigned int count, float const* src, float* srcDst);
VELSIG_API void MinEvery(unsigned int count, float const* src, float* srcDst);

// ---- Complex and polar operations ---------------------------------------------------------------
// dst[i] = sqrt(re^2 + im^2) of src[i], in single precision.
VELSIG_API void Magnitude(unsigned int count, Complex_Float const* src, float* dst);
// dst[i] = sqrt(re[i]^2 + im[i]^2), in double precision.
VELSIG_API void Magnitude(unsigned int count, double const* re, double const* im, double* dst);
// dst[i] = re^2 + im^2 of src[i].
VELSIG_API void PowerSpectr(unsigned int count, Complex_Float const* src, float* dst);
// From count interleaved values src[2i] + i src[2i + 1]: magnitude[i] as Magnitude gives it and
// phase[i] = atan2(src[2i + 1], src[2i]) in [-pi, pi]. Each output is written if it is valid,
// even when the other pointer is null.
VELSIG_API void CartToPolar(unsigned int count, float const* src, float* magnitude, float* phase);
// dst[2i] = magnitude[i] * cos(phase[i]), dst[2i + 1] = magnitude[i] * sin(phase[i]), accurate
// for phases of any size.
VELSIG_API void PolarToCart(unsigned int count, float const* magnitude, float const* phase, float* dst);
// dst[i] = src[2i], the real parts of count interleaved complex values.
VELSIG_API void Real(unsigned int count, float const* src, float* dst);
// dst[i] = src[2i + 1], the imaginary parts.
VELSIG_API void Imag(unsigned int count, float const* src, float* dst);
// dst[2i] = re[i], dst[2i + 1] = im[i].
VELSIG_API void RealToComplex(unsigned int count, float const* re, float const* im, float* dst);

namespace cpp {
// dst[i] = sqrt(re[i]^2 + im[i]^2) in double precision, computed by the library itself; dst may
// be re or im. Checks nothing but a count of 0: every pointer must be valid for count elements.
VELSIG_API void Magnitude(unsigned int count, double const* re, double const* im, double* dst);
}  // namespace cpp

// ---- Copy, move, fill, compare and byte swap --------------------------------------------------

// ---- Numeric conversion -------------------------------------------------------------------------

// ---- Interleave and deinterleave ----------------------------------------------------------------

// ---- Window functions -------------------------------------------------------------------------------

// ---- Convolution, dot product and sample-rate primitives --------------------------------------

}  // namespace velsig::utility
