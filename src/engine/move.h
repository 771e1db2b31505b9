#pragma once
// Block primitives: copy, move, fill, compare and byte swap. Lengths are in elements of the
// pointer type. Every operation moves bit patterns: floating-point values are never loaded into
// arithmetic, so NaN payloads, signalling NaNs and the sign of zero arrive unchanged.
//
// Types of one representation share an operation: callers pass signed bytes as uint8_t and
// unsigned 32-bit words as int32_t (or as bytes, with a byte length).

#include "engine/status.h"

#include <cstdint>

namespace velsig::engine {

// dst[i] = src[i] for i < length; the blocks must be disjoint.
Status Copy(uint8_t const* src, uint8_t* dst, int32_t length);
Status Copy(int16_t const* src, int16_t* dst, int32_t length);
Status Copy(int32_t const* src, int32_t* dst, int32_t length);
Status Copy(float const* src, float* dst, int32_t length);
Status Copy(double const* src, double* dst, int32_t length);

// The result of copying src through a separate buffer into dst: any overlap is allowed.
Status Move(uint8_t const* src, uint8_t* dst, int32_t length);
Status Move(int16_t const* src, int16_t* dst, int32_t length);
Status Move(uint32_t const* src, uint32_t* dst, int32_t length);
Status Move(float const* src, float* dst, int32_t length);
Status Move(double const* src, double* dst, int32_t length);

// dst[i] = value, the value's bit pattern.
Status Set(uint8_t value, uint8_t* dst, int32_t length);
Status Set(int16_t value, int16_t* dst, int32_t length);
Status Set(int32_t value, int32_t* dst, int32_t length);
Status Set(float value, float* dst, int32_t length);
Status Set(double value, double* dst, int32_t length);

// Every bit of dst[i] cleared (+0.0 for the floating types).
Status Zero(uint8_t* dst, int32_t length);
Status Zero(int16_t* dst, int32_t length);
Status Zero(int32_t* dst, int32_t length);
Status Zero(float* dst, int32_t length);
Status Zero(double* dst, int32_t length);

// *result = 1 when the first `length` bytes of a and b agree (also for length 0), 0 otherwise.
// A null pointer gives kNullPtrErr and a negative length kLengthErr; *result is then not written.
Status Equal(uint8_t const* a, uint8_t const* b, int32_t length, int* result);

// dst[i] = src[i] with its bytes in reverse order. src == dst swaps in place; any other overlap
// is not allowed.
Status SwapBytes(uint16_t const* src, uint16_t* dst, int32_t length);
Status SwapBytes(uint32_t const* src, uint32_t* dst, int32_t length);
Status SwapBytes(uint64_t const* src, uint64_t* dst, int32_t length);

// Copy, Move of disjoint blocks, Set and Zero write a destination of StreamBytes() or more
// (engine/stream.h) with non-temporal stores, around the caches.

}  // namespace velsig::engine
