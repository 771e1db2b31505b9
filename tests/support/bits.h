#pragma once
// Comparisons by bit pattern, so that NaN payloads and signed zeros count, and the one relaxation
// the families need: any NaN matches any NaN where the sign and payload of a NaN are not promised.

#include <velsig/types.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace velsig::testing {

template <typename T>
bool SameBits(T const& a, T const& b) {
  static_assert(std::is_trivially_copyable_v<T>);
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <typename T>
bool SameBits(std::vector<T> const& a, std::vector<T> const& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameBits(a[i], b[i])) return false;
  }
  return true;
}

// Equal bits, except that any NaN matches any NaN; complex values part by part.
template <typename T>
bool SameValue(T const& a, T const& b) {
  if constexpr (std::is_same_v<T, Complex_Float> || std::is_same_v<T, Complex_Double>) {
    return SameValue(a.re, b.re) && SameValue(a.im, b.im);
  } else if constexpr (std::is_floating_point_v<T>) {
    return (std::isnan(a) && std::isnan(b)) || SameBits(a, b);
  } else {
    return SameBits(a, b);
  }
}

template <typename T>
bool SameValue(std::vector<T> const& a, std::vector<T> const& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameValue(a[i], b[i])) return false;
  }
  return true;
}

// The two comparisons as objects, to hand to a fixture.
struct BitForBit {
  template <typename T>
  bool operator()(T const& a, T const& b) const {
    return SameBits(a, b);
  }
};
struct AnyNaNAlike {
  template <typename T>
  bool operator()(T const& a, T const& b) const {
    return SameValue(a, b);
  }
};

inline uint32_t BitsOf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}
inline uint64_t BitsOf(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}
inline float FloatFromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
inline double DoubleFromBits(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

}  // namespace velsig::testing
