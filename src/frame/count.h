#pragma once
// The count rule: an unsigned element count reaches the engine with its bits unchanged as a signed
// 32-bit length, so counts of 2^31 or more read as negative and are refused like 0.

#include <cstdint>

namespace velsig::frame {

constexpr int32_t EngineLength(unsigned int count) { return static_cast<int32_t>(count); }

}  // namespace velsig::frame
