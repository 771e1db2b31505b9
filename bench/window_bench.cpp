// Windows against the plain loop (each weight from the C library in double) and liquid-dsp's
// window functions (a weight per call, in float).
#include <velsig/utility.h>

#include "plain/window_plain.h"
#include "signal_buffers.h"

#include <benchmark/benchmark.h>
#include <liquid/liquid.h>

namespace {

using bench::signal::Buffers;
using bench::signal::Case;
namespace u = velsig::utility;

// A Kaiser shape of beta = 8 at every length.
float Alpha(Buffers const& b) { return 16.0f / static_cast<float>(b.n - 1); }

int const registered = [] {
  Case("window/hann_f32/velsig", [](Buffers& b) { u::WindowHann(b.count(), b.a, b.out); });
  Case("window/hann_f32/plain", [](Buffers& b) { plain::WindowHann(b.a, b.out, b.n); });
  Case("window/hann_f32/liquid", [](Buffers& b) {
    for (unsigned i = 0; i < b.count(); ++i) b.out[i] = b.a[i] * liquid_hann(i, b.count());
  });
  Case("window/kaiser_f32/velsig", [](Buffers& b) { u::WindowKaiser(b.count(), b.a, b.out, Alpha(b)); });
  Case("window/kaiser_f32/plain", [](Buffers& b) { plain::WindowKaiser(b.a, b.out, b.n, Alpha(b)); });
  Case("window/kaiser_f32/liquid", [](Buffers& b) {
    for (unsigned i = 0; i < b.count(); ++i) b.out[i] = b.a[i] * liquid_kaiser(i, b.count(), 8.0f);
  });
  return 0;
}();

}  // namespace
