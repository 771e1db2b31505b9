#pragma once
// What the filter tests share: random splits of a signal into calls, and the run of an Init with
// an allocation failure planned at each of its allocations in turn.

#include "engine/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace velsig::testing {

// Block lengths that add up to n: random, from 1 to max_block, with runs of single samples.
inline std::vector<std::size_t> RandomSplit(std::size_t n, uint32_t seed, std::size_t max_block = 300) {
  std::mt19937 engine(seed);
  std::uniform_int_distribution<std::size_t> length(1, max_block);
  std::vector<std::size_t> blocks;
  for (std::size_t done = 0; done < n;) {
    std::size_t const b = engine() % 4 == 0 ? 1 : std::min(length(engine), n - done);
    blocks.push_back(b);
    done += b;
  }
  return blocks;
}

// Blocks of one sample each.
inline std::vector<std::size_t> SingleSamples(std::size_t n) { return std::vector<std::size_t>(n, 1); }

class TrackedBlocks {
 public:
  TrackedBlocks() { engine::testing::TrackAllocations(true); }
  ~TrackedBlocks() {
    engine::testing::FailAllocationAfter(-1);
    engine::testing::TrackAllocations(false);
  }
  TrackedBlocks(TrackedBlocks const&) = delete;
  TrackedBlocks& operator=(TrackedBlocks const&) = delete;
};

// Runs `init(&state)` with the k-th aligned allocation failing, k = 0, 1, ... until an Init
// allocates everything it needs. Every failed one must leave `state` as `expected_after_failure`
// (null, or the caller's value as it was) with no block outstanding; the one that succeeds must
// return a ready state, which `release` frees. Returns the number of allocations the Init makes.
template <typename State, typename Init, typename Release>
int ExpectEachAllocationFailureReleases(Init init, Release release, State* before, State* expected_after_failure) {
  TrackedBlocks const tracked;
  for (int k = 0; k < 32; ++k) {
    SCOPED_TRACE(::testing::Message() << "allocation " << k << " fails");
    engine::testing::FailAllocationAfter(k);
    State* state = before;
    init(&state);
    engine::testing::FailAllocationAfter(-1);
    if (state != before && state != nullptr) {
      EXPECT_GT(engine::testing::OutstandingBlocks(), 0);
      release(state);
      EXPECT_EQ(engine::testing::OutstandingBlocks(), 0);
      return k;
    }
    EXPECT_EQ(state, expected_after_failure);
    EXPECT_EQ(engine::testing::OutstandingBlocks(), 0) << "a failed Init leaves no block behind";
  }
  ADD_FAILURE() << "Init never succeeded";
  return -1;
}

}  // namespace velsig::testing
