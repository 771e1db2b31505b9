#pragma once
// What the complex and reduction benchmarks share: one set of buffers and the timed loop over
// them, at 1024 and 65536 elements.

#include <velsig/utility.h>

#include "variants.h"

#include <benchmark/benchmark.h>
#include <volk/volk.h>

#include <cmath>
#include <cstddef>
#include <random>

namespace bench::signal {

inline void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {1024, 65536}) b->Arg(n);
}

// Aligned buffers of reproducible data, made outside the timed loop: interleaved complex values
// in [-1, 1], magnitudes in [0, 1] (a) and phases in [-pi, pi] (b), and room for the outputs.
struct Buffers {
  explicit Buffers(std::size_t n)
      : n(n),
        complex(velsig::utility::Malloc_Float(static_cast<unsigned>(2 * n))),
        a(velsig::utility::Malloc_Float(static_cast<unsigned>(n))),
        b(velsig::utility::Malloc_Float(static_cast<unsigned>(n))),
        out(velsig::utility::Malloc_Float(static_cast<unsigned>(2 * n))),
        tmp1(velsig::utility::Malloc_Float(static_cast<unsigned>(n))),
        tmp2(velsig::utility::Malloc_Float(static_cast<unsigned>(n))) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), circle(-M_PI, M_PI);
    for (std::size_t i = 0; i < 2 * n; ++i) complex[i] = unit(rng);
    for (std::size_t i = 0; i < n; ++i) {
      a[i] = std::fabs(unit(rng));  // magnitudes
      b[i] = circle(rng);           // phases
    }
  }
  ~Buffers() {
    for (float* p : {complex, a, b, out, tmp1, tmp2}) velsig::utility::Free(p);
  }
  Buffers(Buffers const&) = delete;
  Buffers& operator=(Buffers const&) = delete;

  unsigned count() const { return static_cast<unsigned>(n); }
  velsig::Complex_Float const* z() const { return reinterpret_cast<velsig::Complex_Float const*>(complex); }
  lv_32fc_t const* lv() const { return reinterpret_cast<lv_32fc_t const*>(complex); }

  std::size_t n;
  float* complex;
  float* a;
  float* b;
  float* out;
  float* tmp1;
  float* tmp2;
};

template <typename Body>
void Run(benchmark::State& state, Body body) {
  Buffers buf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    body(buf);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Registers `body(buffers)` under `name` (family/operation/implementation), inlined into the loop.
template <typename Body>
void Case(char const* name, Body body) {
  bench::Register(name, [body](benchmark::State& state) { Run(state, body); }).Apply(Sizes);
}

}  // namespace bench::signal
