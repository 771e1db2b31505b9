#pragma once
// The host's high-precision clock: a monotonic tick count of the finest resolution the platform
// offers, for timing short stretches of code. Readings on any thread are comparable.

#include <brenlo/export.h>

#include <cstdint>

namespace brenlo::timing {

// The current reading, in ticks.
BRENLO_API uint64_t HighPrecisionTicks();
// Ticks per second: constant for the life of the process.
BRENLO_API uint64_t HighPrecisionTicksPerSecond();
// The time from `start` to `end` (two readings, `end` the later one), in seconds.
BRENLO_API double SecondsBetween(uint64_t start, uint64_t end);

}  // namespace brenlo::timing
