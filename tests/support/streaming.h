#pragma once
// Lowers the size from which the engine's kernels write with non-temporal stores, for the life
// of the object, so that tests reach the streaming paths with small blocks.

#include "engine/move.h"

#include <cstddef>

namespace velsig::testing {

class StreamingFrom {
 public:
  explicit StreamingFrom(std::size_t bytes) { engine::testing::SetStreamingThreshold(bytes); }
  ~StreamingFrom() { engine::testing::SetStreamingThreshold(0); }
  StreamingFrom(StreamingFrom const&) = delete;
  StreamingFrom& operator=(StreamingFrom const&) = delete;
};

}  // namespace velsig::testing
