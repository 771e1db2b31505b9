#pragma once
// Integer down- and up-sampling that carry a phase from one block to the next.
//
// DownSample keeps src[p + j factor] for j = 0 .. m - 1, m = ceil((count - p) / factor) when the
// phase p = *phase is below count and 0 otherwise, and sets *phase to p + m factor - count, the
// phase of the next block on the same grid; factor 1 copies the block and sets the phase to 0.
// UpSample writes count * factor outputs, src[k] at k factor + p and zeros elsewhere, and leaves
// the phase as it is. Sample bit patterns pass unchanged. `written`, when not null, receives the
// number of outputs.
//
// Refusals, before anything is written (the phase included): a null pointer (kNullPtrErr), a count
// below 1 (kSizeErr), a factor below 1 (kSampleFactorErr), a phase outside 0 .. factor - 1
// (kSamplePhaseErr). src and dst must not overlap.

#include "engine/status.h"

#include <cstdint>

namespace velsig::engine {

Status DownSample(float const* src, int32_t count, float* dst, int32_t* written, int32_t factor, int32_t* phase);
Status DownSample(double const* src, int32_t count, double* dst, int32_t* written, int32_t factor, int32_t* phase);
Status UpSample(float const* src, int32_t count, float* dst, int32_t* written, int32_t factor, int32_t* phase);
Status UpSample(double const* src, int32_t count, double* dst, int32_t* written, int32_t factor, int32_t* phase);

}  // namespace velsig::engine
