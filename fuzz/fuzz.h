#pragma once
// What the fuzz targets share: the fuzzer's bytes read as a stream of choices, test data drawn
// from them, the variants to compare, and the check that stops the run on a fault.

#include "engine/dispatch.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <vector>

namespace velsig::fuzz {

// The input as choices. Every choice reads as a benign default (0, false, the common case) once
// the bytes run out, so that any input is a complete, finite run and short inputs stay ordinary.
class Input {
 public:
  Input(uint8_t const* data, std::size_t size) : data_(data), size_(size) {}

  bool Exhausted() const { return position_ >= size_; }
  uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }

  template <typename T>
  T Bits() {
    static_assert(std::is_trivially_copyable_v<T>);
    unsigned char bytes[sizeof(T)];
    for (unsigned char& b : bytes) b = Byte();
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }

  // A value in [0, bound).
  uint32_t Below(uint32_t bound) {
    if (bound <= 1) return 0;
    return (bound <= 256 ? Byte() : Bits<uint32_t>()) % bound;
  }
  // True about once in `odds` choices, never once the bytes have run out.
  bool OneIn(uint32_t odds) { return Below(odds) == odds - 1; }

 private:
  uint8_t const* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// Stops the run with a message: libFuzzer keeps the input that got here as a crash.
inline void Require(bool holds, char const* what) {
  if (holds) return;
  std::fprintf(stderr, "velsig fuzz check failed: %s\n", what);
  std::abort();
}

template <typename T>
bool SameBits(std::vector<T> const& a, std::vector<T> const& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Reproducible pseudo-random numbers (splitmix64), seeded from the input, so that a few input
// bytes make a whole buffer.
class Numbers {
 public:
  explicit Numbers(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1p-53 * 2.0 - 1.0; }  // [-1, 1)

 private:
  uint64_t state_;
};

// Fills `count` values of `data`, in a manner the input chooses: uniform in [-1, 1) scaled by a
// power of two, small integers and halves (the ties of rounding), and, unless `finite` is asked
// for, raw bit patterns (NaNs, infinities, subnormals) and values at the limits of the integer
// types the conversions saturate at.
template <typename T>
void Fill(Input& in, T* data, std::size_t count, bool finite = false) {
  uint32_t const manner = in.Below(finite ? 2 : 4);
  int const exponent = static_cast<int>(in.Below(80)) - 20;
  Numbers numbers(in.Bits<uint64_t>());
  for (std::size_t i = 0; i < count; ++i) {
    if constexpr (std::is_floating_point_v<T>) {
      switch (manner) {
        case 0:
          data[i] = static_cast<T>(std::ldexp(numbers.Unit(), exponent));
          break;
        case 1:
          data[i] = static_cast<T>(static_cast<double>(static_cast<int64_t>(numbers.Next() % 1201) - 600) / 2);
          break;
        case 2: {
          uint64_t const bits = numbers.Next();
          std::memcpy(&data[i], &bits, sizeof(T));
          break;
        }
        default: {
          static constexpr double kLimits[] = {255.0, 255.5, 256.0, 32767.0, 32767.5, -32768.5, 2147483647.0,
                                               2147483648.0, -2147483648.0, -2147483649.0, 1e300, 3.5e38};
          double const limit = kLimits[numbers.Next() % std::size(kLimits)];
          data[i] = static_cast<T>(numbers.Next() % 2 ? limit : -limit);
          break;
        }
      }
    } else {
      uint64_t const bits = numbers.Next();
      std::memcpy(&data[i], &bits, sizeof(T));
      if (manner % 2 == 1) data[i] = static_cast<T>(data[i] % 512);
    }
  }
}

// A variant the processor runs, chosen by the input; the portable one is the last.
inline int64_t ChooseVariant(Input& in) {
  static std::vector<int64_t> const variants = engine::testing::SupportedVariants();
  return variants[in.Below(static_cast<uint32_t>(variants.size()))];
}
inline int64_t PortableVariant() { return engine::testing::SupportedVariants().back(); }

// Runs the next calls on `target`.
inline void Use(int64_t target) { Require(engine::testing::ForceVariant(target), "the variant can be forced"); }

}  // namespace velsig::fuzz
