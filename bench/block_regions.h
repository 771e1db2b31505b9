#pragma once
// What the block benchmarks (move, convert, interleave) share: the sizes, and one set of memory
// regions that every implementation of every case runs on. Sizes are in elements; for
// interleaving, in samples of the interleaved block.

#include <velsig/utility.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bench::block {

inline constexpr int64_t kSizes[] = {256, 4096, 65536, 16 << 20};

inline void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : kSizes) b->Arg(n);
  b->UseRealTime();
}

// Every implementation of a case runs on the same memory: three regions of one block, allocated
// and touched once. Regions 1 and 2 begin 1088 bytes past a page boundary relative to region 0,
// as blocks allocated one after another do, so that no implementation meets a placement the
// others do not.
inline constexpr std::size_t kRegionBytes = std::size_t{144} << 20;

inline unsigned char* Region(int k) {
  static unsigned char* const base = [] {
    std::size_t const bytes = 3 * kRegionBytes + 4096;
    unsigned char* b = velsig::utility::Malloc_Byte(static_cast<unsigned int>(bytes));
    std::memset(b, 0, bytes);
    return b;
  }();
  return base + k * (kRegionBytes + 1088);
}

template <typename T>
T* In(int k) {
  return reinterpret_cast<T*>(Region(k));
}

// Uniform values in [low, high], converted to T (a fast generator: large blocks are filled for
// every case).
template <typename T>
T* Filled(int k, std::size_t n, double low, double high) {
  T* p = In<T>(k);
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (std::size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    double const unit = static_cast<double>(x >> 11) * 0x1p-53;
    p[i] = static_cast<T>(low + (high - low) * unit);
  }
  return p;
}

template <typename T>
void Count(benchmark::State& state, std::size_t n, std::size_t bytes_per_element = sizeof(T)) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n * bytes_per_element));
}

}  // namespace bench::block
