// Reductions and complex operations against the plain loop over libm and VOLK.
#include <velsig/utility.h>

#include "plain/reduce_plain.h"

#include <benchmark/benchmark.h>
#include <volk/volk.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace {

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {1024, 65536}) b->Arg(n);
}

// Aligned buffers of reproducible data, made outside the timed loop.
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

// ---- Magnitude --------------------------------------------------------------------------------

void MagnitudeVelsig(benchmark::State& s) {
  Run(s, [](Buffers& b) { velsig::utility::Magnitude(b.count(), b.z(), b.out); });
}
void MagnitudePlain(benchmark::State& s) {
  Run(s, [](Buffers& b) { plain::Magnitude(b.complex, b.out, b.n); });
}
// hypotf does not overflow where the squares do, and is much slower for it.
void MagnitudeHypot(benchmark::State& s) {
  Run(s, [](Buffers& b) { plain::MagnitudeHypot(b.complex, b.out, b.n); });
}
void MagnitudeVolk(benchmark::State& s) {
  Run(s, [](Buffers& b) { volk_32fc_magnitude_32f(b.out, b.lv(), b.count()); });
}
BENCHMARK(MagnitudeVelsig)->Name("complex/magnitude_f32c/velsig")->Apply(Sizes);
BENCHMARK(MagnitudePlain)->Name("complex/magnitude_f32c/plain")->Apply(Sizes);
BENCHMARK(MagnitudeHypot)->Name("complex/magnitude_f32c/plain_hypotf")->Apply(Sizes);
BENCHMARK(MagnitudeVolk)->Name("complex/magnitude_f32c/volk")->Apply(Sizes);

// ---- PowerSpectr ------------------------------------------------------------------------------

void PowerSpectrVelsig(benchmark::State& s) {
  Run(s, [](Buffers& b) { velsig::utility::PowerSpectr(b.count(), b.z(), b.out); });
}
void PowerSpectrPlain(benchmark::State& s) {
  Run(s, [](Buffers& b) { plain::PowerSpectr(b.complex, b.out, b.n); });
}
void PowerSpectrVolk(benchmark::State& s) {
  Run(s, [](Buffers& b) { volk_32fc_magnitude_squared_32f(b.out, b.lv(), b.count()); });
}
BENCHMARK(PowerSpectrVelsig)->Name("complex/power_spectr_f32c/velsig")->Apply(Sizes);
BENCHMARK(PowerSpectrPlain)->Name("complex/power_spectr_f32c/plain")->Apply(Sizes);
BENCHMARK(PowerSpectrVolk)->Name("complex/power_spectr_f32c/volk")->Apply(Sizes);

// ---- CartToPolar ------------------------------------------------------------------------------

void CartToPolarVelsig(benchmark::State& s) {
  Run(s, [](Buffers& b) { velsig::utility::CartToPolar(b.count(), b.complex, b.out, b.tmp1); });
}
void CartToPolarPlain(benchmark::State& s) {
  Run(s, [](Buffers& b) { plain::CartToPolar(b.complex, b.out, b.tmp1, b.n); });
}
// VOLK has the two halves as separate kernels.
void CartToPolarVolk(benchmark::State& s) {
  Run(s, [](Buffers& b) {
    volk_32fc_magnitude_32f(b.out, b.lv(), b.count());
    volk_32fc_s32f_atan2_32f(b.tmp1, b.lv(), 1.0f, b.count());
  });
}
BENCHMARK(CartToPolarVelsig)->Name("complex/cart_to_polar_f32/velsig")->Apply(Sizes);
BENCHMARK(CartToPolarPlain)->Name("complex/cart_to_polar_f32/plain")->Apply(Sizes);
BENCHMARK(CartToPolarVolk)->Name("complex/cart_to_polar_f32/volk")->Apply(Sizes);

// ---- PolarToCart ------------------------------------------------------------------------------

void PolarToCartVelsig(benchmark::State& s) {
  Run(s, [](Buffers& b) { velsig::utility::PolarToCart(b.count(), b.a, b.b, b.out); });
}
void PolarToCartPlain(benchmark::State& s) {
  Run(s, [](Buffers& b) { plain::PolarToCart(b.a, b.b, b.out, b.n); });
}
// VOLK: cosine and sine (accurate only over a limited range of phases), products, interleave.
void PolarToCartVolk(benchmark::State& s) {
  Run(s, [](Buffers& b) {
    volk_32f_cos_32f(b.tmp1, b.b, b.count());
    volk_32f_sin_32f(b.tmp2, b.b, b.count());
    volk_32f_x2_multiply_32f(b.tmp1, b.tmp1, b.a, b.count());
    volk_32f_x2_multiply_32f(b.tmp2, b.tmp2, b.a, b.count());
    volk_32f_x2_interleave_32fc(reinterpret_cast<lv_32fc_t*>(b.out), b.tmp1, b.tmp2, b.count());
  });
}
BENCHMARK(PolarToCartVelsig)->Name("complex/polar_to_cart_f32/velsig")->Apply(Sizes);
BENCHMARK(PolarToCartPlain)->Name("complex/polar_to_cart_f32/plain")->Apply(Sizes);
BENCHMARK(PolarToCartVolk)->Name("complex/polar_to_cart_f32/volk")->Apply(Sizes);

// ---- Sum --------------------------------------------------------------------------------------

void SumVelsig(benchmark::State& s) {
  Run(s, [](Buffers& b) { benchmark::DoNotOptimize(velsig::utility::Sum(b.count(), b.b)); });
}
void SumPlain(benchmark::State& s) {
  Run(s, [](Buffers& b) { benchmark::DoNotOptimize(plain::Sum(b.b, b.n)); });
}
// VOLK accumulates in float: less accurate than ours.
void SumVolk(benchmark::State& s) {
  Run(s, [](Buffers& b) {
    float sum;
    volk_32f_accumulator_s32f(&sum, b.b, b.count());
    benchmark::DoNotOptimize(sum);
  });
}
BENCHMARK(SumVelsig)->Name("reduce/sum_f32/velsig")->Apply(Sizes);
BENCHMARK(SumPlain)->Name("reduce/sum_f32/plain")->Apply(Sizes);
BENCHMARK(SumVolk)->Name("reduce/sum_f32/volk")->Apply(Sizes);

// ---- MaxIndex ---------------------------------------------------------------------------------

void MaxIndexVelsig(benchmark::State& s) {
  Run(s, [](Buffers& b) {
    float value;
    benchmark::DoNotOptimize(velsig::utility::MaxIndex(b.count(), b.b, &value));
  });
}
void MaxIndexPlain(benchmark::State& s) {
  Run(s, [](Buffers& b) { benchmark::DoNotOptimize(plain::MaxIndex(b.b, b.n)); });
}
void MaxIndexVolk(benchmark::State& s) {
  Run(s, [](Buffers& b) {
    uint32_t index;
    volk_32f_index_max_32u(&index, b.b, b.count());
    benchmark::DoNotOptimize(index);
  });
}
BENCHMARK(MaxIndexVelsig)->Name("reduce/max_index_f32/velsig")->Apply(Sizes);
BENCHMARK(MaxIndexPlain)->Name("reduce/max_index_f32/plain")->Apply(Sizes);
BENCHMARK(MaxIndexVolk)->Name("reduce/max_index_f32/volk")->Apply(Sizes);

}  // namespace
