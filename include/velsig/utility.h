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

// ---- Numeric conversion -------------------------------------------------------------------------

// ---- Interleave and deinterleave ----------------------------------------------------------------

// ---- Window functions -------------------------------------------------------------------------------

// ---- Convolution, dot product and sample-rate primitives --------------------------------------

}  // namespace velsig::utility
