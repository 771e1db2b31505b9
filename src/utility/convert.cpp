/*
 * Converts arrays between numeric types, the overload being picked by the source and destination
 * pointers. Integer sources of 16 and 32 bits take a scale factor, conversions from floating point
 * to integers take a scale factor and a rounding choice, and the others take neither. Each call
 * hands its arrays, length and options to the engine and drops the status.
 */
#include <velsig/utility.h>

#include "engine/convert.h"
#include "frame/count.h"

namespace velsig::utility {
namespace {

using frame::EngineLength;

// The two modes differ on fractions: 2.5 gives 2 and 3.5 gives 4 to nearest even, while 2.9 gives
// 2 and -2.9 gives -2 toward zero.
engine::Rounding RoundingOf(bool nearest) {
  return nearest ? engine::Rounding::kNearestEven : engine::Rounding::kTowardZero;
}

}  // namespace

void Convert(unsigned int n, unsigned char const* src, float* dst) { engine::Convert(src, dst, EngineLength(n)); }
void Convert(unsigned int n, short const* src, float* dst, int scaleFactor) {
  engine::Convert(src, dst, EngineLength(n), scaleFactor);
}
void Convert(unsigned int n, short const* src, double* dst, int scaleFactor) {
  engine::Convert(src, dst, EngineLength(n), scaleFactor);
}
// A float holds 24 significant bits, so large ints lose precision even unscaled: 16777217 has no
// exact float. The double form has room for every int.
void Convert(unsigned int n, int const* src, float* dst, int scaleFactor) {
  engine::Convert(src, dst, EngineLength(n), scaleFactor);
}
void Convert(unsigned int n, int const* src, double* dst, int scaleFactor) {
  engine::Convert(src, dst, EngineLength(n), scaleFactor);
}
// The engine takes rounding before scale, the reverse of this signature. Callers get no compile
// error for mixing them up: passing (true, 2) means scale 1 and nearest.
void Convert(unsigned int n, float const* src, unsigned char* dst, int scaleFactor, bool nearest) {
  engine::Convert(src, dst, EngineLength(n), RoundingOf(nearest), scaleFactor);
}
void Convert(unsigned int n, float const* src, short* dst, int scaleFactor, bool nearest) {
  engine::Convert(src, dst, EngineLength(n), RoundingOf(nearest), scaleFactor);
}
void Convert(unsigned int n, float const* src, int* dst, int scaleFactor, bool nearest) {
  engine::Convert(src, dst, EngineLength(n), RoundingOf(nearest), scaleFactor);
}
void Convert(unsigned int n, float const* src, double* dst) { engine::Convert(src, dst, EngineLength(n)); }
void Convert(unsigned int n, double const* src, int* dst, int scaleFactor, bool nearest) {
  engine::Convert(src, dst, EngineLength(n), RoundingOf(nearest), scaleFactor);
}
void Convert(unsigned int n, double const* src, float* dst) { engine::Convert(src, dst, EngineLength(n)); }

}  // namespace velsig::utility
