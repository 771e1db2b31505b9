#pragma once
// The argument rule every engine operation applies before it writes anything: a null pointer is
// refused first, then a length of 0 or less.

#include "engine/status.h"

#include <cstdint>

namespace velsig::engine {

template <typename... Pointers>
constexpr Status CheckArguments(int32_t length, Pointers const*... pointers) {
  if (((pointers == nullptr) || ...)) return kNullPtrErr;
  if (length <= 0) return kSizeErr;
  return kNoErr;
}

template <typename... Pointers>
constexpr Status CheckPointers(Pointers const*... pointers) {
  return ((pointers == nullptr) || ...) ? kNullPtrErr : kNoErr;
}

}  // namespace velsig::engine
