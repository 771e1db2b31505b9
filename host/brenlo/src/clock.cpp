/*
 * Reads the platform's monotonic counter and turns the difference of two readings into seconds. On
 * Windows the system supplies the tick rate; elsewhere a tick is one nanosecond, so the rate is
 * fixed.
 */
#include <brenlo/clock.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

namespace brenlo::timing {

#if defined(_WIN32)

uint64_t HighPrecisionTicks() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<uint64_t>(now.QuadPart);
}

uint64_t HighPrecisionTicksPerSecond() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<uint64_t>(frequency.QuadPart);
}

#else

// Nanoseconds of the monotonic clock, which no change of the wall clock moves.
uint64_t HighPrecisionTicks() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t HighPrecisionTicksPerSecond() { return 1000000000u; }

#endif

double SecondsBetween(uint64_t start, uint64_t end) {
  // Readings given in the wrong order yield 0; the unsigned subtraction would otherwise wrap to a
  // huge value.
  uint64_t const elapsed = end >= start ? end - start : 0;
  return static_cast<double>(elapsed) / static_cast<double>(HighPrecisionTicksPerSecond());
}

}  // namespace brenlo::timing
