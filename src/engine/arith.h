#pragma once
// Element-wise arithmetic on vectors of float, double, interleaved complex pairs and int16.
//
// Every operation reads and writes elements 0 to length - 1. A destination may be the very same
// buffer as a source (that is how the in-place forms are made); partial overlap is not allowed.
// Results are IEEE 754 with rounding to nearest and are the same bits in every processor variant,
// NaN payloads apart. Every operation checks its arguments first (null pointer, then a length of 0
// or less) and writes nothing when it refuses. A large destination that is no source is
// streamed (engine/stream.h).

#include "engine/status.h"

#include <cstdint>

namespace velsig::engine {

// dst[i] = a[i] + b[i]
Status Add(float const* a, float const* b, float* dst, int32_t length);
Status Add(double const* a, double const* b, double* dst, int32_t length);

// dst[i] = minuend[i] - subtrahend[i]
Status Sub(float const* minuend, float const* subtrahend, float* dst, int32_t length);
Status Sub(double const* minuend, double const* subtrahend, double* dst, int32_t length);

// dst[i] = a[i] * b[i]
Status Mul(float const* a, float const* b, float* dst, int32_t length);
Status Mul(double const* a, double const* b, double* dst, int32_t length);

// dst[i] = dividend[i] / divisor[i], a true IEEE division. A zero divisor, whatever its sign,
// gives +inf for a positive dividend, -inf for a negative one and NaN for a zero or NaN one.
Status Div(float const* dividend, float const* divisor, float* dst, int32_t length);
Status Div(double const* dividend, double const* divisor, double* dst, int32_t length);

// dst[i] = src[i] + c
Status AddConstant(float const* src, float c, float* dst, int32_t length);
Status AddConstant(double const* src, double c, double* dst, int32_t length);

// dst[i] = src[i] - c
Status SubConstant(float const* src, float c, float* dst, int32_t length);
Status SubConstant(double const* src, double c, double* dst, int32_t length);

// dst[i] = c - src[i]
Status SubConstantRev(float const* src, float c, float* dst, int32_t length);
Status SubConstantRev(double const* src, double c, double* dst, int32_t length);

// dst[i] = src[i] * c
Status MulConstant(float const* src, float c, float* dst, int32_t length);
Status MulConstant(double const* src, double c, double* dst, int32_t length);

// dst[i] = src[i] * r with r = 1 / c rounded once to the element type, so not always the correctly
// rounded quotient. A zero c of either sign is refused with kDivByZeroErr; a NaN c gives NaNs.
Status DivConstant(float const* src, float c, float* dst, int32_t length);
Status DivConstant(double const* src, double c, double* dst, int32_t length);

// dst[i] = c / src[i], a true IEEE division; a zero divisor of either sign gives +inf for a
// positive c, -inf for a negative one and NaN for a zero or NaN c.
Status DivConstantRev(float c, float const* src, float* dst, int32_t length);

// acc[i] = acc[i] + a[i] * b[i], the product rounded before the sum (two roundings, never fused).
Status AddProduct(float const* a, float const* b, float* acc, int32_t length);

// acc[i] = acc[i] + a[i] * c, rounded as AddProduct.
Status AddProductConstant(float const* a, float c, float* acc, int32_t length);

// Complex products of interleaved (re, im) pairs; length counts pairs.
// re = ar * br - ai * bi, im = ar * bi + ai * br, each product rounded before the sum.
Status ComplexMul(float const* a, float const* b, float* dst, int32_t length);
Status ComplexMul(double const* a, double const* b, double* dst, int32_t length);

// dst[i] = the exact product c * src[i] scaled by 2^-scale, rounded to nearest with ties to even
// and saturated to [-32768, 32767]. A negative scale multiplies by 2^-scale; any scale above 30
// gives 0.
Status MulConstantScaled(int16_t const* src, int16_t c, int scale, int16_t* dst, int32_t length);

}  // namespace velsig::engine
