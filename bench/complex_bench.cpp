// Complex and polar operations against the plain loop over libm and VOLK.
#include <velsig/utility.h>

#include "signal_buffers.h"
#include "plain/complex_plain.h"

#include <benchmark/benchmark.h>
#include <volk/volk.h>

namespace {

using namespace bench::signal;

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

}  // namespace
