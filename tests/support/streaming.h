#pragma once
// Lowers the size from which the engine's kernels write with non-temporal stores, for the life
// of the object, so that tests reach the streaming paths with small blocks.

#include "engine/stream.h"

#include <cstddef>

namespace velsig::testing {

class StreamingFrom {
 public:
  explicit StreamingFrom(std::size_t bytes) : previous_(engine::testing::SetStreamBytes(bytes)) {}
  ~StreamingFrom() { engine::testing::SetStreamBytes(previous_); }
  StreamingFrom(StreamingFrom const&) = delete;
  StreamingFrom& operator=(StreamingFrom const&) = delete;

 private:
  std::size_t previous_;
};

}  // namespace velsig::testing
