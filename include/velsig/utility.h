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
// a is the source, dst the destination (dst may be a itself), x the buffer that is both.
// Absolute value clears the sign bit and nothing else (-0 gives +0, a NaN keeps its payload).
VELSIG_API void Abs(unsigned int count, float const* a, float* dst);
VELSIG_API void Abs(unsigned int count, double const* a, double* dst);
VELSIG_API void Abs_InPlace(unsigned int count, float* x);
VELSIG_API void Abs_InPlace(unsigned int count, double* x);
// dst[i] = a[i] * a[i]
VELSIG_API void Sqr(unsigned int count, float const* a, float* dst);
// Natural logarithm: +0 and -0 give -inf, a negative number NaN, +inf +inf. float within 4 units
// in the last place (21 correct bits or better), double within 100 * 2^-52, relative.
VELSIG_API void Ln(unsigned int count, float const* a, float* dst);
VELSIG_API void Ln(unsigned int count, double const* a, double* dst);
VELSIG_API void Ln_InPlace(unsigned int count, float* x);
// Natural logarithm with at least 11, 21 or 24 correct bits of the 24-bit significand; special
// values as for Ln.
VELSIG_API void Ln_Prec11(unsigned int count, float const* a, float* dst);
VELSIG_API void Ln_Prec21(unsigned int count, float const* a, float* dst);
VELSIG_API void Ln_Prec24(unsigned int count, float const* a, float* dst);
// e^a[i] with at least 11 correct bits; overflow gives +inf, -inf gives 0, NaN stays NaN.
VELSIG_API void Exp_Prec11(unsigned int count, float const* a, float* dst);
// dst[i] = a[count - 1 - i]; with dst == a the vector is reversed in place.
VELSIG_API void Flip(unsigned int count, float const* a, float* dst);
VELSIG_API void Flip(unsigned int count, double const* a, double* dst);
VELSIG_API void Flip_InPlace(unsigned int count, float* x);
VELSIG_API void Flip_InPlace(unsigned int count, double* x);
// x[i] stays only if it lies strictly above (LT) or below (GT) level; otherwise, NaN included, it
// becomes level.
VELSIG_API void Threshold_GT_InPlace(unsigned int count, float* x, float level);
VELSIG_API void Threshold_GT_InPlace(unsigned int count, double* x, double level);
VELSIG_API void Threshold_LT_InPlace(unsigned int count, float* x, float level);
VELSIG_API void Threshold_LT_InPlace(unsigned int count, double* x, double level);
// Limited reciprocal: x[i] becomes 1 / x[i] where |x[i]| >= level, else +-1 / level by the sign of
// x[i] (zeros count as positive); with level 0 a zero becomes +inf. A negative level leaves x
// unchanged. Complex: 1 / z, or magnitude 1 / level with the phase of 1 / z where |z| < level;
// z = 0 gives (1 / level, 0), or (+inf, 0) when level * level is 0.
VELSIG_API void Invert_Threshold_InPlace(unsigned int count, float* x, float level);
VELSIG_API void Invert_Threshold_InPlace(unsigned int count, double* x, double level);
VELSIG_API void Invert_Threshold_InPlace(unsigned int count, Complex_Float* x, float level);
VELSIG_API void Invert_Threshold_InPlace(unsigned int count, Complex_Double* x, double level);
// x clamped to [low, high]; a NaN becomes high. low > high leaves x unchanged.
VELSIG_API void Trim(unsigned int count, float* x, float low, float high);
// dst[i] = (a[i] - offset) * (1 / divisor), the reciprocal rounded once; a zero or subnormal
// divisor leaves dst unchanged.
VELSIG_API void Normalize(unsigned int count, float const* a, float* dst, float offset, float divisor);
VELSIG_API void Normalize(unsigned int count, double const* a, double* dst, double offset, double divisor);

// ---- Reductions and extrema -------------------------------------------------------------------------

// ---- Complex and polar operations ---------------------------------------------------------------

// ---- Copy, move, fill, compare and byte swap --------------------------------------------------

// ---- Numeric conversion -------------------------------------------------------------------------

// ---- Interleave and deinterleave ----------------------------------------------------------------

// ---- Window functions -------------------------------------------------------------------------------

// ---- Convolution, dot product and sample-rate primitives --------------------------------------

}  // namespace velsig::utility
