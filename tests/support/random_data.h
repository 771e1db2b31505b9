#pragma once
// Reproducible test data: random values of a type, optionally mixed with the special values that
// catch faults (signed zeros, infinities, NaNs with payloads, subnormals, extremes).

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

namespace velsig::testing {

template <typename T>
std::vector<T> SpecialValues() {
  if constexpr (std::is_floating_point_v<T>) {
    using L = std::numeric_limits<T>;
    std::vector<T> v = {T(0),          -T(0),          T(1),           T(-1),          L::infinity(),
                        -L::infinity(), L::quiet_NaN(), -L::quiet_NaN(), L::signaling_NaN(), L::denorm_min(),
                        -L::denorm_min(), L::min(),     -L::min(),      L::max(),       L::lowest(),
                        L::epsilon(),  T(0.5),         T(2.5),         T(-2.5)};
    // A quiet NaN with a payload, to show that bit patterns travel unchanged.
    using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
    Bits bits;
    T nan = L::quiet_NaN();
    std::memcpy(&bits, &nan, sizeof bits);
    bits |= 0x15;
    std::memcpy(&nan, &bits, sizeof bits);
    v.push_back(nan);
    return v;
  } else {
    using L = std::numeric_limits<T>;
    return {T(0), T(1), L::max(), L::min(), T(L::max() - 1), T(L::min() + 1)};
  }
}

// `count` random values; floating types are drawn uniformly from [low, high].
template <typename T>
std::vector<T> RandomValues(std::size_t count, uint32_t seed, double low = -100.0, double high = 100.0) {
  std::mt19937 engine(seed);
  std::vector<T> v(count);
  if constexpr (std::is_floating_point_v<T>) {
    std::uniform_real_distribution<double> dist(low, high);
    for (T& x : v) x = static_cast<T>(dist(engine));
  } else {
    std::uniform_int_distribution<long long> dist(std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    for (T& x : v) x = static_cast<T>(dist(engine));
  }
  return v;
}

// Random values with the special values scattered through them (about one in eight).
template <typename T>
std::vector<T> RandomWithSpecials(std::size_t count, uint32_t seed, double low = -100.0, double high = 100.0) {
  std::vector<T> v = RandomValues<T>(count, seed, low, high);
  std::vector<T> const specials = SpecialValues<T>();
  std::mt19937 engine(seed ^ 0x9E3779B9u);
  for (std::size_t i = 0; i < count; ++i) {
    if (engine() % 8 == 0) v[i] = specials[engine() % specials.size()];
  }
  return v;
}

}  // namespace velsig::testing
