#pragma once
// The argument rule every engine operation applies before it writes anything: a null pointer is
// refused first, then a length of 0 or less. Arguments that are not pointers (constants, scale
// factors) take no part, so an operation passes its whole argument list.

#include "engine/status.h"

#include <cstdint>
#include <type_traits>

namespace velsig::engine {

namespace check {
template <typename T>
constexpr bool IsNull(T const& argument) {
  if constexpr (std::is_pointer_v<T>) {
    return argument == nullptr;
  } else {
    return false;
  }
}
}  // namespace check

template <typename... Args>
constexpr Status CheckPointers(Args const&... args) {
  return (check::IsNull(args) || ...) ? kNullPtrErr : kNoErr;
}

template <typename... Args>
constexpr Status CheckArguments(int32_t length, Args const&... args) {
  if (Status const s = CheckPointers(args...)) return s;
  return length <= 0 ? kSizeErr : kNoErr;
}

}  // namespace velsig::engine
