#pragma once
// Planar and interleaved layouts of multichannel single-precision samples. Samples are moved as
// 32-bit patterns, never through arithmetic, so every value arrives bit for bit.
//
// Interleaved element i * channels + c is frame i of channel c. The interleaved block must not
// overlap a channel block. Nothing is read when frames is 0, and nothing is read or written when
// channels is 0. A null interleaved block, pointer array or channel pointer is refused with
// kNullPtrErr before anything is written. The counts are not limited otherwise: the blocks must
// hold what they give.

#include "engine/check.h"
#include "engine/dispatch.h"
#include "engine/status.h"

#include <cstddef>
#include <cstdint>

namespace velsig::engine {

Status Interleave(float const* const* planar, uint32_t channels, uint32_t frames, float* interleaved);
Status Deinterleave(float const* interleaved, uint32_t channels, uint32_t frames, float* const* planar);

// The kernels of the two-channel forms, whose checks and dispatch are inlined into their callers
// (engine/dispatch.h): the exported functions reach the kernel in one jump.
namespace interleave_kernels {
using Two = Status (*)(float const* first, float const* second, float* interleaved, std::size_t frames);
using TwoApart = Status (*)(float const* interleaved, float* first, float* second, std::size_t frames);
extern Two const (&kInterleaveTwo)[kVariantSlots];
extern TwoApart const (&kDeinterleaveTwo)[kVariantSlots];
}  // namespace interleave_kernels

// The two-channel forms, with the channel blocks passed separately.
inline Status Interleave(float const* first, float const* second, uint32_t frames, float* interleaved) {
  if (frames == 0) return kNoErr;
  if (Status const s = CheckPointers(first, second, interleaved)) return s;
  return Dispatch(interleave_kernels::kInterleaveTwo, first, second, interleaved, std::size_t{frames});
}
inline Status Deinterleave(float const* interleaved, uint32_t frames, float* first, float* second) {
  if (frames == 0) return kNoErr;
  if (Status const s = CheckPointers(interleaved, first, second)) return s;
  return Dispatch(interleave_kernels::kDeinterleaveTwo, interleaved, first, second, std::size_t{frames});
}

}  // namespace velsig::engine
