#pragma once
// The fixed-result rule of the value-returning bindings: an engine operation stores its result
// through its last argument, and a refused call (any status but success) gives the fixed result
// instead, whatever the engine left in the slot.

#include "engine/status.h"

namespace velsig::frame {

// `call` runs the engine operation with a pointer to the result slot and returns its status.
template <typename R, typename Call>
R ResultOr(R refused, Call&& call) {
  R result = refused;
  // ?: reads the slot only after the engine call has stored it.
  return call(&result) == engine::kNoErr ? result : refused;
}

}  // namespace velsig::frame
