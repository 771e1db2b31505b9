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
// IEEE results with rounding to nearest. dst may be the very buffer of a or b; x is both source
// and destination. Zero divisors give +inf, -inf or NaN as noted, never a refusal.

// dst[i] = a[i] + b[i]
VELSIG_API void Add(unsigned int n, float const* a, float const* b, float* dst);
VELSIG_API void Add(unsigned int n, double const* a, double const* b, double* dst);
// x[i] = a[i] + x[i]
VELSIG_API void Add_InPlace(unsigned int n, float const* a, float* x);
VELSIG_API void Add_InPlace(unsigned int n, double const* a, double* x);
// dst[i] = a[i] + c
VELSIG_API void AddConstant(unsigned int n, float const* a, float c, float* dst);
// x[i] = x[i] + c
VELSIG_API void AddConstant_InPlace(unsigned int n, float* x, float c);
VELSIG_API void AddConstant_InPlace(unsigned int n, double* x, double c);
// x[i] = x[i] + a[i] * b[i], the product rounded before the sum.
VELSIG_API void AddProduct(unsigned int n, float const* a, float const* b, float* x);
// x[i] = x[i] + a[i] * c, the product rounded before the sum.
VELSIG_API void Add_ConstantProduct(unsigned int n, float const* a, float* x, float c);

// dst[i] = b[i] - a[i]: the second source minus the first.
VELSIG_API void Sub(unsigned int n, float const* a, float const* b, float* dst);
// x[i] = x[i] - a[i]
VELSIG_API void Sub_InPlace(unsigned int n, float const* a, float* x);
VELSIG_API void Sub_InPlace(unsigned int n, double const* a, double* x);
// x[i] = x[i] - c
VELSIG_API void SubConstant_InPlace(unsigned int n, float* x, float c);
VELSIG_API void SubConstant_InPlace(unsigned int n, double* x, double c);
// x[i] = c - x[i]
VELSIG_API void SubConstantRev_InPlace(unsigned int n, float* x, float c);
VELSIG_API void SubConstantRev_InPlace(unsigned int n, double* x, double c);

// dst[i] = a[i] * b[i]
VELSIG_API void Mul(unsigned int n, float const* a, float const* b, float* dst);
VELSIG_API void Mul(unsigned int n, double const* a, double const* b, double* dst);
// Complex: re = ar * br - ai * bi, im = ar * bi + ai * br, each product rounded.
VELSIG_API void Mul(unsigned int n, Complex_Float const* a, Complex_Float const* b, Complex_Float* dst);
// x[i] = a[i] * x[i] (complex for the complex types)
VELSIG_API void Mul_InPlace(unsigned int n, float const* a, float* x);
VELSIG_API void Mul_InPlace(unsigned int n, double const* a, double* x);
VELSIG_API void Mul_InPlace(unsigned int n, Complex_Float const* a, Complex_Float* x);
VELSIG_API void Mul_InPlace(unsigned int n, Complex_Double const* a, Complex_Double* x);
// dst[i] = a[i] * c (the destination comes before the constant)
VELSIG_API void MulConstant(unsigned int n, float const* a, float* dst, float c);
VELSIG_API void MulConstant(unsigned int n, double const* a, double* dst, double c);
// x[i] = x[i] * c
VELSIG_API void MulConstant_InPlace(unsigned int n, float* x, float c);
VELSIG_API void MulConstant_InPlace(unsigned int n, double* x, double c);
// x[i] = c * x[i] * 2^-scale from the exact 32-bit product, rounded to nearest with ties to even,
// saturated to [-32768, 32767]; a negative scale shifts left, a scale above 30 gives 0.
VELSIG_API void MulConstant_InPlace(unsigned int n, short* x, short c, int scale);

// dst[i] = b[i] / a[i]: the second source divided by the first. A zero a[i] of either sign gives
// +inf for a positive b[i], -inf for a negative one, NaN for zero or NaN.
VELSIG_API void Div(unsigned int n, float const* a, float const* b, float* dst);
// x[i] = x[i] / a[i]; a zero a[i] of either sign gives +inf, -inf or NaN by the sign of x[i] as
// for Div.
VELSIG_API void Div_InPlace(unsigned int n, float const* a, float* x);
VELSIG_API void Div_InPlace(unsigned int n, double const* a, double* x);
// x[i] = x[i] * r with r = 1 / c rounded once; a zero c (either sign) leaves x unchanged.
VELSIG_API void DivConstant_InPlace(unsigned int n, float* x, float c);
VELSIG_API void DivConstant_InPlace(unsigned int n, double* x, double c);
// dst[i] = c / a[i] (the constant is the dividend and comes first); a zero a[i] gives +inf for a
// positive c, -inf for a negative one, NaN for zero or NaN.
VELSIG_API void DivConstantRev(unsigned int n, float c, float const* a, float* dst);

// ---- Element-wise functions and thresholds --------------------------------------------------------

// ---- Reductions and extrema -------------------------------------------------------------------------

// ---- Complex and polar operations ---------------------------------------------------------------

// ---- Copy, move, fill, compare and byte swap --------------------------------------------------

// ---- Numeric conversion -------------------------------------------------------------------------

// ---- Interleave and deinterleave ----------------------------------------------------------------

// ---- Window functions -------------------------------------------------------------------------------

// ---- Convolution, dot product and sample-rate primitives --------------------------------------

}  // namespace velsig::utility
