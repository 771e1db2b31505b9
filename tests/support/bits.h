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

// Vectors element by element under one of the comparisons.
template <typename T, typename Same>
bool EveryElement(std::vector<T> const& a, std::vector<T> const& b, Same same) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same(a[i], b[i])) return false;
  }
  return true;
}

template <typename T>
bool SameBits(std::vector<T> const& a, std::vector<T> const& b) {
  return EveryElement(a, b, [](T const& x, T const& y) { return SameBits(x, y); });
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
  return EveryElement(a, b, [](T const& x, T const& y) { return SameValue(x, y); });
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

// The bit pattern of a float or double, and the value of one.
template <typename T>
auto BitsOf(T value) {
  std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t> bits;
  static_assert(sizeof bits == sizeof value);
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
template <typename T, typename Bits>
T FromBits(Bits bits) {
  static_assert(sizeof(T) == sizeof(Bits));
  T value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
inline float FloatFromBits(uint32_t bits) { return FromBits<float>(bits); }
inline double DoubleFromBits(uint64_t bits) { return FromBits<double>(bits); }

}  // namespace velsig::testing
