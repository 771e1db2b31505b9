#pragma once
// The one shape of an engine operation: a checked entry, then the kernel of the selected variant.
//
//   Status Add(float const* a, float const* b, float* dst, int32_t length) {
//     return Run(VELSIG_KERNEL(AddF32Kernel), length, a, b, dst);
//   }
//
// Run applies the argument rule of engine/check.h to every pointer among the arguments (a null
// pointer first, then a length of 0 or less), then the family's own refusal if it has one, and
// only then runs `Status <Op><Type>Kernel(args..., std::size_t n)` with the length as an element
// count. An operation whose arguments do not fit this shape (several lengths, a length of 0
// accepted) applies its checks itself and ends with Dispatch.
//
// Kernel sources include this header in their HWY_ONCE section.

#include "engine/check.h"
#include "engine/dispatch.h"
#include "engine/status.h"

#include <cstddef>
#include <cstdint>

namespace velsig::engine {

// A family's own refusal, decided from the arguments before the call: the status it gives when
// `refused`, checked after the argument rule.
struct Refusal {
  Status status;
};
constexpr Refusal RefuseIf(bool refused, Status status) { return {refused ? status : kNoErr}; }

template <typename Kernel, std::size_t kVariants, typename... Args>
Status Run(Kernel const (&table)[kVariants], int32_t length, Refusal refusal, Args... args) {
  if (Status const s = CheckArguments(length, args...)) return s;
  if (refusal.status != kNoErr) return refusal.status;
  return Dispatch(table, args..., static_cast<std::size_t>(length));
}

// The same for an operation without a refusal of its own.
template <typename Kernel, std::size_t kVariants, typename... Args>
Status Run(Kernel const (&table)[kVariants], int32_t length, Args... args) {
  return Run(table, length, Refusal{kNoErr}, args...);
}

}  // namespace velsig::engine
