#pragma once
// The streaming policy of every kernel that writes a block: a destination of at least
// StreamBytes() bytes that is not also one of the call's sources is written with non-temporal
// stores, around the caches. That is half the last-level cache (at least 1 MiB; 4 MiB where the
// processor describes no cache): beside its sources such a block no longer fits, and streaming
// saves reading every destination line from memory before it is overwritten. In-place forms
// always write through the caches.

#include <atomic>
#include <cstddef>

namespace velsig::engine {

namespace stream {
extern std::atomic<std::size_t> g_bytes;  // 0 until first use
std::size_t ComputeBytes();
}  // namespace stream

inline std::size_t StreamBytes() {
  std::size_t const bytes = stream::g_bytes.load(std::memory_order_relaxed);
  return bytes != 0 ? bytes : stream::ComputeBytes();
}

// Whether a destination of `bytes` bytes, disjoint from the sources, is streamed.
inline bool Streams(std::size_t bytes) { return bytes >= StreamBytes(); }

// Whether it may be, known without a call: true also before the size is first computed. A kernel
// whose common path makes no call, and so needs no saved registers, takes an out-of-line path
// when this holds and decides there with Streams().
inline bool MayStream(std::size_t bytes) { return bytes >= stream::g_bytes.load(std::memory_order_relaxed); }

namespace testing {
// Makes destinations of `bytes` or more stream, so that tests reach the streaming paths with small
// blocks, and returns the threshold before; 0 goes back to the one derived from the cache. Tests
// only.
std::size_t SetStreamBytes(std::size_t bytes);
}  // namespace testing

}  // namespace velsig::engine
