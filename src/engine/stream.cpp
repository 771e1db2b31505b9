#include "engine/stream.h"

#include "engine/cpu.h"

namespace velsig::engine {

namespace stream {

std::atomic<std::size_t> g_bytes{0};

std::size_t ComputeBytes() {
  // Calls racing on the first use compute the same value.
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  std::size_t const cache = Caches().largest;
  std::size_t const bytes = cache == 0 ? 4 * kMiB : (cache / 2 < kMiB ? kMiB : cache / 2);
  g_bytes.store(bytes, std::memory_order_relaxed);
  return bytes;
}

}  // namespace stream

namespace testing {
std::size_t SetStreamBytes(std::size_t bytes) {
  std::size_t const previous = StreamBytes();
  if (bytes == 0) {
    stream::ComputeBytes();
  } else {
    stream::g_bytes.store(bytes, std::memory_order_relaxed);
  }
  return previous;
}
}  // namespace testing

}  // namespace velsig::engine
