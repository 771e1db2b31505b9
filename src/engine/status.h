#pragma once
// Status of an engine operation: 0 success, negative an error (nothing has been written),
// positive a warning (the output has been written, special values included).

#include <cstdint>

namespace velsig::engine {

enum Status : int32_t {
  kNoErr = 0,

  // Errors.
  kSizeErr = -6,
  kNullPtrErr = -8,
  kDivByZeroErr = -10,
  kThresholdErr = -18,
  kThreshNegLevelErr = -19,
  kMemAllocErr = -9,
  kLengthErr = -119,  // a negative count given to an operation that accepts 0
  kContextMatchErr = -13,  // a description or state of another kind
  kFftOrderErr = -15,      // an FFT order the engine does not accept
  kFftFlagErr = -16,       // an unknown FFT normalisation flag
  kHugeWinErr = -39,       // a Kaiser window whose shape exceeds the precision's limit
  kSampleFactorErr = -59,  // a sampling factor below 1
  kSamplePhaseErr = -60,   // a sampling phase outside 0 .. factor - 1

  // Warnings.
  kInvZero = 4,
  kDivByZero = 6,
  kLnZeroArg = 7,
  kLnNegArg = 8,
  kNonIntelCpu = 20,
  kNotSupportedCpu = 36,
  kUnknownCacheSize = 37,
};

}  // namespace velsig::engine
