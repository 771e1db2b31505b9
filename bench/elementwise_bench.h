#pragma once
// What the element-wise function benchmarks share: two aligned buffers (as VOLK's aligned kernels
// want) with reproducible data, and a table of cases registered at 1024 and 65536 elements.

#include <velsig/utility.h>

#include "variants.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace bench::elementwise {

// The arguments an operation is measured on.
enum class Data {
  kLog,     // logarithm arguments spread over e^-20 .. e^20
  kExp,     // exponential arguments over [-80, 80]
  kSigned,  // values in [-1, 1]
};

template <typename T>
struct Buffers {
  Buffers(std::size_t n, Data data) : n(n) {
    if constexpr (sizeof(T) == 4) {
      a = velsig::utility::Malloc_Float(count());
      dst = velsig::utility::Malloc_Float(count());
    } else {
      a = velsig::utility::Malloc_Double(count());
      dst = velsig::utility::Malloc_Double(count());
    }
    double const low = data == Data::kLog ? -20 : data == Data::kExp ? -80 : -1;
    double const high = -low;
    std::mt19937 engine(12345);
    std::uniform_real_distribution<double> dist(low, high);
    for (std::size_t i = 0; i < n; ++i) {
      double const v = dist(engine);
      a[i] = static_cast<T>(data == Data::kLog ? std::exp(v) : v);
      dst[i] = 0;
    }
  }
  ~Buffers() {
    velsig::utility::Free(a);
    velsig::utility::Free(dst);
  }
  Buffers(Buffers const&) = delete;
  Buffers& operator=(Buffers const&) = delete;
  unsigned count() const { return static_cast<unsigned>(n); }

  std::size_t n;
  T* a;
  T* dst;
};

template <typename T>
struct Case {
  char const* name;  // family/operation/implementation
  Data data;
  void (*kernel)(Buffers<T> const& b);
};

template <typename T>
void Run(benchmark::State& state, Case<T> const& c) {
  Buffers<T> const b(static_cast<std::size_t>(state.range(0)), c.data);
  for (auto _ : state) {
    c.kernel(b);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(b.dst);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.n));
}

template <typename T>
int Register(std::vector<Case<T>> const& cases) {
  for (Case<T> const& c : cases) {
    bench::Register(c.name, [c](benchmark::State& state) { Run(state, c); }).Apply([](benchmark::internal::Benchmark* b) {
      b->Arg(1024)->Arg(65536);
    });
  }
  return 0;
}

}  // namespace bench::elementwise
