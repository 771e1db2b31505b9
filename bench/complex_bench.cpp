// Complex and polar operations against the plain loop over libm and VOLK.
#include <velsig/utility.h>

#include "plain/complex_plain.h"
#include "signal_buffers.h"

#include <benchmark/benchmark.h>
#include <volk/volk.h>

namespace {

using bench::signal::Buffers;
using bench::signal::Case;
namespace u = velsig::utility;

int const registered = [] {
  Case("complex/magnitude_f32c/velsig", [](Buffers& b) { u::Magnitude(b.count(), b.z(), b.out); });
  Case("complex/magnitude_f32c/plain", [](Buffers& b) { plain::Magnitude(b.complex, b.out, b.n); });
  // hypotf does not overflow where the squares do, and is much slower for it.
  Case("complex/magnitude_f32c/plain_hypotf", [](Buffers& b) { plain::MagnitudeHypot(b.complex, b.out, b.n); });
  Case("complex/magnitude_f32c/volk", [](Buffers& b) { volk_32fc_magnitude_32f(b.out, b.lv(), b.count()); });

  Case("complex/power_spectr_f32c/velsig", [](Buffers& b) { u::PowerSpectr(b.count(), b.z(), b.out); });
  Case("complex/power_spectr_f32c/plain", [](Buffers& b) { plain::PowerSpectr(b.complex, b.out, b.n); });
  Case("complex/power_spectr_f32c/volk", [](Buffers& b) { volk_32fc_magnitude_squared_32f(b.out, b.lv(), b.count()); });

  Case("complex/cart_to_polar_f32/velsig", [](Buffers& b) { u::CartToPolar(b.count(), b.complex, b.out, b.tmp1); });
  Case("complex/cart_to_polar_f32/plain", [](Buffers& b) { plain::CartToPolar(b.complex, b.out, b.tmp1, b.n); });
  // VOLK has the two halves as separate kernels.
  Case("complex/cart_to_polar_f32/volk", [](Buffers& b) {
    volk_32fc_magnitude_32f(b.out, b.lv(), b.count());
    volk_32fc_s32f_atan2_32f(b.tmp1, b.lv(), 1.0f, b.count());
  });

  Case("complex/polar_to_cart_f32/velsig", [](Buffers& b) { u::PolarToCart(b.count(), b.a, b.b, b.out); });
  Case("complex/polar_to_cart_f32/plain", [](Buffers& b) { plain::PolarToCart(b.a, b.b, b.out, b.n); });
  // VOLK: cosine and sine (accurate only over a limited range of phases), products, interleave.
  Case("complex/polar_to_cart_f32/volk", [](Buffers& b) {
    volk_32f_cos_32f(b.tmp1, b.b, b.count());
    volk_32f_sin_32f(b.tmp2, b.b, b.count());
    volk_32f_x2_multiply_32f(b.tmp1, b.tmp1, b.a, b.count());
    volk_32f_x2_multiply_32f(b.tmp2, b.tmp2, b.a, b.count());
    volk_32f_x2_interleave_32fc(reinterpret_cast<lv_32fc_t*>(b.out), b.tmp1, b.tmp2, b.count());
  });
  return 0;
}();

}  // namespace
