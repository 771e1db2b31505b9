#include <velsig/utility.h>

#include "engine/reduce.h"
#include "frame/count.h"
#include "frame/result.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace velsig::utility {

using frame::EngineLength;
using frame::ResultOr;

namespace {

// A scalar reduction: the engine's result, or 0 when refused.
template <typename T>
T Reduced(engine::Status (*reduce)(T const*, int32_t, T*), unsigned int count, T const* src) {
  return ResultOr(T(0), [&](T* result) { return reduce(src, EngineLength(count), result); });
}

// The index of an extreme, or 0 when refused. The value slot is stored whether or not the engine
// refused: it still holds 0 then.
unsigned int IndexResult(engine::Status (*find)(float const*, int32_t, float*, int32_t*), unsigned int count,
                         float const* src, float* value) {
  float slot = 0.0f;
  int32_t const index = ResultOr(0, [&](int32_t* i) { return find(src, EngineLength(count), &slot, i); });
  if (value != nullptr) *value = slot;
  return static_cast<unsigned int>(index);
}

}  // namespace

float Sum(unsigned int count, float const* src) { return Reduced(engine::Sum, count, src); }
float NormL2(unsigned int count, float const* src) { return Reduced(engine::NormL2, count, src); }
float Max(unsigned int count, float const* src) { return Reduced(engine::Max, count, src); }
double Max(unsigned int count, double const* src) { return Reduced(engine::Max, count, src); }
float Min(unsigned int count, float const* src) { return Reduced(engine::Min, count, src); }
double Min(unsigned int count, double const* src) { return Reduced(engine::Min, count, src); }

unsigned int MaxIndex(unsigned int count, float const* src, float* value) {
  return IndexResult(engine::MaxIndex, count, src, value);
}
unsigned int MinIndex(unsigned int count, float const* src, float* value) {
  return IndexResult(engine::MinIndex, count, src, value);
}

void MinMax(unsigned int count, float const* src, float* minOut, float* maxOut) {
  engine::MinMax(src, EngineLength(count), minOut, maxOut);
}

// The largest magnitude, by the library's own code: a running maximum and minimum in four lanes
// of one 128-bit register each, started at element 0; the elements before the first 16-byte
// boundary and after the last whole group of four are folded into lane 0 one by one. Maximum and
// minimum are exact, so for input without NaN this order gives what a plain scan gives.
float MinMax(float const* src, unsigned int count) {
  if (count == 0) return 0.0f;
  __m128 max = _mm_set1_ps(src[0]);
  __m128 min = max;
  std::size_t const n = count;
  std::size_t i = 0;
  // One element into lane 0: _mm_max_ss(x, m) is x > m ? x : m there.
  auto fold = [&](float value) {
    __m128 const x = _mm_set_ss(value);
    max = _mm_move_ss(max, _mm_max_ss(x, max));
    min = _mm_move_ss(min, _mm_min_ss(x, min));
  };
  for (; i < n && (reinterpret_cast<uintptr_t>(src + i) & 15) != 0; ++i) fold(src[i]);
  for (; i + 4 <= n; i += 4) {
    __m128 const x = _mm_load_ps(src + i);
    max = _mm_max_ps(x, max);
    min = _mm_min_ps(x, min);
  }
  for (; i < n; ++i) fold(src[i]);
  alignas(16) float max_lanes[4];
  alignas(16) float min_lanes[4];
  _mm_store_ps(max_lanes, max);
  _mm_store_ps(min_lanes, min);
  float largest = max_lanes[0];
  float smallest = min_lanes[0];
  for (int lane = 1; lane < 4; ++lane) {
    if (max_lanes[lane] > largest) largest = max_lanes[lane];
    if (min_lanes[lane] < smallest) smallest = min_lanes[lane];
  }
  float const negated = -smallest;
  return negated > largest ? negated : largest;
}

void MaxEvery(unsigned int count, float const* src, float* srcDst) { engine::MaxEvery(src, srcDst, srcDst, count); }
void MinEvery(unsigned int count, float const* src, float* srcDst) { engine::MinEvery(src, srcDst, srcDst, count); }

}  // namespace velsig::utility
