#pragma once
// Planar and interleaved layouts of multichannel single-precision samples. Samples are moved as
// 32-bit patterns, never through arithmetic, so every value arrives bit for bit.
//
// Interleaved element i * channels + c is frame i of channel c. The interleaved block must not
// overlap a channel block. Nothing is read when frames is 0, and nothing is read or written when
// channels is 0. A null interleaved block, pointer array or channel pointer is refused with
// kNullPtrErr before anything is written. The counts are not limited otherwise: the blocks must
// hold what they give.

#include "engine/status.h"

#include <cstdint>

namespace velsig::engine {

Status Interleave(float const* const* planar, uint32_t channels, uint32_t frames, float* interleaved);
Status Deinterleave(float const* interleaved, uint32_t channels, uint32_t frames, float* const* planar);

// The two-channel forms, with the channel blocks passed separately.
Status Interleave(float const* first, float const* second, uint32_t frames, float* interleaved);
Status Deinterleave(float const* interleaved, uint32_t frames, float* first, float* second);

}  // namespace velsig::engine
