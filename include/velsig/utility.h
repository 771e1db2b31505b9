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
// Bit patterns are moved as they are: NaN payloads and the sign of zero survive. Copy, Move, Set
// and Zero return at once for n = 0. The 32-bit integer Copy and Zero refuse (write nothing) a
// block of more than 2^31 - 1 bytes.

// dst[i] = src[i]; the blocks must not overlap.
VELSIG_API void Copy(unsigned int n, signed char const* src, signed char* dst);
VELSIG_API void Copy(unsigned int n, unsigned char const* src, unsigned char* dst);
VELSIG_API void Copy(unsigned int n, short const* src, short* dst);
VELSIG_API void Copy(unsigned int n, int const* src, int* dst);
VELSIG_API void Copy(unsigned int n, unsigned int const* src, unsigned int* dst);
VELSIG_API void Copy(unsigned int n, float const* src, float* dst);
VELSIG_API void Copy(unsigned int n, double const* src, double* dst);

// dst[i] = src[i] as if copied through a separate buffer: the blocks may overlap in any way.
VELSIG_API void Move(unsigned int n, unsigned char const* src, unsigned char* dst);
VELSIG_API void Move(unsigned int n, short const* src, short* dst);
VELSIG_API void Move(unsigned int n, unsigned int const* src, unsigned int* dst);
VELSIG_API void Move(unsigned int n, float const* src, float* dst);
VELSIG_API void Move(unsigned int n, double const* src, double* dst);

// dst[i] = value (destination before value).
VELSIG_API void Set(unsigned int n, unsigned char* dst, unsigned char value);
VELSIG_API void Set(unsigned int n, short* dst, short value);
VELSIG_API void Set(unsigned int n, int* dst, int value);
VELSIG_API void Set(unsigned int n, unsigned int* dst, unsigned int value);
VELSIG_API void Set(unsigned int n, float* dst, float value);
VELSIG_API void Set(unsigned int n, double* dst, double value);

// Every bit of dst[i] cleared: +0.0 for the floating types.
VELSIG_API void Zero(unsigned int n, unsigned char* dst);
VELSIG_API void Zero(unsigned int n, short* dst);
VELSIG_API void Zero(unsigned int n, int* dst);
VELSIG_API void Zero(unsigned int n, unsigned int* dst);
VELSIG_API void Zero(unsigned int n, float* dst);
VELSIG_API void Zero(unsigned int n, double* dst);

// True when the first n bytes of a and b agree, and for n = 0; false for a null pointer (whatever
// n is) and for n >= 2^31.
VELSIG_API bool Equal(unsigned int n, unsigned char const* a, unsigned char const* b);

// Each element's bytes reversed (0xCAFE -> 0xFECA): in place, or from src into a disjoint dst.
VELSIG_API void SwapBytes(unsigned int n, unsigned short* block);
VELSIG_API void SwapBytes(unsigned int n, unsigned int* block);
VELSIG_API void SwapBytes(unsigned int n, unsigned long long* block);
VELSIG_API void SwapBytes(unsigned int n, unsigned short const* src, unsigned short* dst);
VELSIG_API void SwapBytes(unsigned int n, unsigned int const* src, unsigned int* dst);
VELSIG_API void SwapBytes(unsigned int n, unsigned long long const* src, unsigned long long* dst);

// ---- Numeric conversion -------------------------------------------------------------------------
// dst[i] = src[i] converted; the blocks must not overlap. A scaled conversion computes
// src[i] x 2^-scaleFactor. Integer to floating: the scale factor is clamped so that the multiplier
// is a normal power of two (16-bit to float -112..126, 32-bit to float -96..126, 16-bit to double
// -1008..1022, 32-bit to double -992..1022); 32-bit integers round to float with ties to even.
// Floating to integer: the multiplier is 2^-scaleFactor in single precision (0 from 150 up, +inf
// from -128 down); the product saturates at the target's range and is truncated toward zero, or
// rounded to nearest with ties to even when `nearest` is true; NaN gives 0, or -2147483648 for a
// 32-bit target. Double to float saturates at +-3.4028235e38 and rounds to nearest.
VELSIG_API void Convert(unsigned int n, unsigned char const* src, float* dst);
VELSIG_API void Convert(unsigned int n, short const* src, float* dst, int scaleFactor);
VELSIG_API void Convert(unsigned int n, short const* src, double* dst, int scaleFactor);
VELSIG_API void Convert(unsigned int n, int const* src, float* dst, int scaleFactor);
VELSIG_API void Convert(unsigned int n, int const* src, double* dst, int scaleFactor);
VELSIG_API void Convert(unsigned int n, float const* src, unsigned char* dst, int scaleFactor, bool nearest);
VELSIG_API void Convert(unsigned int n, float const* src, short* dst, int scaleFactor, bool nearest);
VELSIG_API void Convert(unsigned int n, float const* src, int* dst, int scaleFactor, bool nearest);
VELSIG_API void Convert(unsigned int n, float const* src, double* dst);
VELSIG_API void Convert(unsigned int n, double const* src, int* dst, int scaleFactor, bool nearest);
VELSIG_API void Convert(unsigned int n, double const* src, float* dst);

// ---- Interleave and deinterleave ----------------------------------------------------------------
// interleaved[i * channels + c] = planar[c][i], sample bit patterns unchanged. Counts are not
// limited; frames = 0 reads nothing, channels = 0 writes nothing, and a null pointer (the
// interleaved block, the pointer array or any channel) writes nothing. The interleaved block must
// not overlap a channel block.
VELSIG_API void Interleave(unsigned int channels, unsigned int frames, float const* const* planar, float* interleaved);
VELSIG_API void Interleave(unsigned int frames, float const* first, float const* second, float* interleaved);
VELSIG_API void Deinterleave(unsigned int channels, unsigned int frames, float const* interleaved, float* const* planar);
VELSIG_API void Deinterleave(unsigned int frames, float const* interleaved, float* first, float* second);

// ---- Window functions -------------------------------------------------------------------------------
// dst[n] = src[n] * w(n), n = 0 .. N - 1, with symmetric weights over the denominator N - 1 (Bartlett
// 2n/(N-1) up to the centre; Hann 0.5 - 0.5 cos(2 pi n/(N-1)); Hamming 0.54 - 0.46 cos(...);
// Blackman (alpha+1)/2 - 0.5 cos(2 pi n/(N-1)) - (alpha/2) cos(4 pi n/(N-1)); Kaiser
// I0(|alpha| sqrt(n(N-1-n))) / I0(|alpha|(N-1)/2)). src may equal dst. Bartlett's ends are +0 and
// the centre of an odd N is copied. The double-precision Bartlett, Hann, Hamming and Blackman give
// the single-precision window of the block rounded to float, widened back. Nothing is written for a
// null pointer, N < 3 (N < 1 for Kaiser), or a Kaiser shape |alpha|(N-1)/2 above 38 (float) or 308
// (double).
VELSIG_API void WindowBartlett(unsigned int n, float const* src, float* dst);
VELSIG_API void WindowBartlett(unsigned int n, double const* src, double* dst);
VELSIG_API void WindowHann(unsigned int n, float const* src, float* dst);
VELSIG_API void WindowHann(unsigned int n, double const* src, double* dst);
VELSIG_API void WindowHamming(unsigned int n, float const* src, float* dst);
VELSIG_API void WindowHamming(unsigned int n, double const* src, double* dst);
VELSIG_API void WindowBlackman(unsigned int n, float const* src, float* dst, float alpha);
VELSIG_API void WindowBlackman(unsigned int n, double const* src, double* dst, float alpha);
VELSIG_API void WindowKaiser(unsigned int n, float const* src, float* dst, float alpha);
VELSIG_API void WindowKaiser(unsigned int n, double const* src, double* dst, float alpha);

// ---- Convolution, dot product and sample-rate primitives --------------------------------------
// Convolve writes the len1 + len2 - 1 outputs of the full linear convolution (symmetric in its
// inputs; dst must not overlap them). The work buffer holds at least ConvolutionWorkBufferSize(len1,
// len2) elements of the data's type (the same count for float and double; 0 for refused lengths);
// without one, a buffer is allocated for the call. DotProduct returns the sum of the products, 0
// when refused; the float sum is accumulated in float partial sums in a fixed order. DownSample keeps
// every factor-th sample from *phase on and sets *phase for the next block; UpSample writes
// count * factor outputs, each input at position *phase of its block of factor, zeros elsewhere.
// Nothing is written for a null pointer, a count or factor of 0 or 2^31 and more, or *phase >= factor.
VELSIG_API unsigned long long ConvolutionWorkBufferSize(unsigned int len1, unsigned int len2);
VELSIG_API void Convolve(unsigned int len1, float const* src1, unsigned int len2, float const* src2, float* dst,
                         float* workBuffer);
VELSIG_API void Convolve(unsigned int len1, float const* src1, unsigned int len2, float const* src2, float* dst);
VELSIG_API void Convolve(unsigned int len1, double const* src1, unsigned int len2, double const* src2, double* dst,
                         double* workBuffer);
VELSIG_API void Convolve(unsigned int len1, double const* src1, unsigned int len2, double const* src2, double* dst);
VELSIG_API float DotProduct(unsigned int count, float const* src1, float const* src2);
VELSIG_API double DotProduct(unsigned int count, double const* src1, double const* src2);
VELSIG_API void DownSample(unsigned int count, float const* src, float* dst, unsigned int factor, unsigned int* phase);
VELSIG_API void DownSample(unsigned int count, double const* src, double* dst, unsigned int factor, unsigned int* phase);
VELSIG_API void UpSample(unsigned int count, float const* src, float* dst, unsigned int factor, unsigned int* phase);
VELSIG_API void UpSample(unsigned int count, double const* src, double* dst, unsigned int factor, unsigned int* phase);

}  // namespace velsig::utility
