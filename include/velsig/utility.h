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

// ---- Complex and polar operations ---------------------------------------------------------------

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

// ---- Convolution, dot product and sample-rate primitives --------------------------------------

}  // namespace velsig::utility
