#pragma once
// Block primitives: copy, move, fill, compare and byte swap. Lengths are in elements of the
// pointer type. Every operation moves bit patterns: floating-point values are never loaded into
// arithmetic, so NaN payloads, signalling NaNs and the sign of zero arrive unchanged.
//
// Types of one representation share an operation: callers pass signed bytes as uint8_t and
// unsigned 32-bit words as int32_t (or as bytes, with a byte length).

#include "engine/check.h"
#include "engine/dispatch.h"
#include "engine/status.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace velsig::engine {

// The byte kernels of every variant, in the tables dispatch.h runs. The exported copies and
// fills are the most often called functions with the least work per call, so they reach their
// kernel from the caller with no call between: the argument rule and the dispatch below are
// inlined into each, and the kernel is the one jump.
namespace move_kernels {
using Bytes = Status (*)(uint8_t const* src, uint8_t* dst, std::size_t bytes);
template <typename W>
using Fill = Status (*)(W value, W* dst, std::size_t count);
extern Bytes const (&kCopy)[kVariantSlots];
extern Bytes const (&kMove)[kVariantSlots];
extern Fill<uint8_t> const (&kFill8)[kVariantSlots];
extern Fill<uint16_t> const (&kFill16)[kVariantSlots];
extern Fill<uint32_t> const (&kFill32)[kVariantSlots];
extern Fill<uint64_t> const (&kFill64)[kVariantSlots];
// The fills of float and double values, which arrive in a vector register and are broadcast from
// there: passing their bits as an integer would take them through a general register and back,
// a round trip that a short fill waits for before its first store.
extern Fill<float> const (&kFillF32)[kVariantSlots];
extern Fill<double> const (&kFillF64)[kVariantSlots];

// The unsigned word of an element's size, whose bit pattern the kernels store as it is, and the
// fill of such words.
template <std::size_t kSize>
using WordOf = std::conditional_t<kSize == 1, uint8_t,
                                  std::conditional_t<kSize == 2, uint16_t, std::conditional_t<kSize == 4, uint32_t, uint64_t>>>;
template <typename W>
inline Fill<W> const (&FillOf())[kVariantSlots] {
  if constexpr (sizeof(W) == 1) {
    return kFill8;
  } else if constexpr (sizeof(W) == 2) {
    return kFill16;
  } else if constexpr (sizeof(W) == 4) {
    return kFill32;
  } else {
    return kFill64;
  }
}

// The rule and the dispatch of a copy or a move of `length` elements of T.
template <typename T>
inline Status OnBytes(Bytes const (&table)[kVariantSlots], T const* src, T* dst, int32_t length) {
  if (Status const s = CheckArguments(length, src, dst)) return s;
  return Dispatch(table, reinterpret_cast<uint8_t const*>(src), reinterpret_cast<uint8_t*>(dst),
                  static_cast<std::size_t>(length) * sizeof(T));
}
}  // namespace move_kernels

// Every element type of one size shares an operation: T is any type of 1, 2, 4 or 8 bytes
// (integers, float, double), whose elements are moved as bit patterns.
template <typename T>
inline constexpr bool kMovable = std::is_trivially_copyable_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 ||
                                                                     sizeof(T) == 4 || sizeof(T) == 8);

// dst[i] = src[i] for i < length; the blocks must be disjoint.
template <typename T>
inline Status Copy(T const* src, T* dst, int32_t length) {
  static_assert(kMovable<T>);
  return move_kernels::OnBytes(move_kernels::kCopy, src, dst, length);
}

// The result of copying src through a separate buffer into dst: any overlap is allowed.
template <typename T>
inline Status Move(T const* src, T* dst, int32_t length) {
  static_assert(kMovable<T>);
  return move_kernels::OnBytes(move_kernels::kMove, src, dst, length);
}

// dst[i] = value, the value's bit pattern.
template <typename T>
inline Status Set(T value, T* dst, int32_t length) {
  static_assert(kMovable<T>);
  using Word = move_kernels::WordOf<sizeof(T)>;
  if (Status const s = CheckArguments(length, dst)) return s;
  if constexpr (std::is_same_v<T, float>) {
    return Dispatch(move_kernels::kFillF32, value, dst, static_cast<std::size_t>(length));
  } else if constexpr (std::is_same_v<T, double>) {
    return Dispatch(move_kernels::kFillF64, value, dst, static_cast<std::size_t>(length));
  } else {
    Word bits;
    std::memcpy(&bits, &value, sizeof bits);
    return Dispatch(move_kernels::FillOf<Word>(), bits, reinterpret_cast<Word*>(dst),
                    static_cast<std::size_t>(length));
  }
}

// Every bit of dst[i] cleared (+0.0 for the floating types).
template <typename T>
inline Status Zero(T* dst, int32_t length) {
  return Set(T{}, dst, length);
}

// *result = 1 when the first `length` bytes of a and b agree (also for length 0), 0 otherwise.
// A null pointer gives kNullPtrErr and a negative length kLengthErr; *result is then not written.
Status Equal(uint8_t const* a, uint8_t const* b, int32_t length, int* result);

// dst[i] = src[i] with its bytes in reverse order. src == dst swaps in place; any other overlap
// is not allowed.
Status SwapBytes(uint16_t const* src, uint16_t* dst, int32_t length);
Status SwapBytes(uint32_t const* src, uint32_t* dst, int32_t length);
Status SwapBytes(uint64_t const* src, uint64_t* dst, int32_t length);

// Copy, Move of disjoint blocks, Set and Zero write a destination of StreamBytes() or more
// (engine/stream.h) with non-temporal stores, around the caches.

}  // namespace velsig::engine
