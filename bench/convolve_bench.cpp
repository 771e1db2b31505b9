// Convolution against a convolution written with FFTW (real plans made once with FFTW_MEASURE at the
// next power of two; per call two forward transforms, the complex product and one inverse) and,
// for the short kernels, the plain direct loop; dot products against the plain loop, VOLK and
// liquid-dsp; down- and up-sampling against plain loops.
#include <velsig/utility.h>

#include "plain/convolve_plain.h"
#include "signal_buffers.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <liquid/liquid.h>
#include <volk/volk.h>

#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace u = velsig::utility;

// The long input, the short one, the output and our work buffer, of reproducible data in [-1, 1].
struct Inputs {
  Inputs(std::size_t nl, std::size_t ns) : nl(nl), ns(ns), l(nl), s(ns), dst(nl + ns - 1) {
    // The fixed seed gives each implementation of a pair the same two signals.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (float& x : l) x = unit(rng);
    for (float& x : s) x = unit(rng);
    // The work buffer is counted in floats and allocated here, so the timed calls are handed ready
    // memory.
    work.resize(u::ConvolutionWorkBufferSize(static_cast<unsigned>(nl), static_cast<unsigned>(ns)));
  }
  std::size_t nl, ns;
  std::vector<float> l, s, dst, work;
};

// Convolves by multiplying spectra. The object owns its four arrays and three plans, and the plans
// are bound to those arrays, so Run has to copy its inputs in and its result out.
class FftwConvolution {
 public:
  explicit FftwConvolution(std::size_t out) : points_(1) {
    while (points_ < out) points_ *= 2;
    a_ = fftwf_alloc_real(points_);
    b_ = fftwf_alloc_real(points_);
    // A real signal's spectrum is conjugate-symmetric, so points_ / 2 + 1 bins hold all of it.
    fa_ = fftwf_alloc_complex(points_ / 2 + 1);
    fb_ = fftwf_alloc_complex(points_ / 2 + 1);
    int const n = static_cast<int>(points_);
    // Planning with FFTW_MEASURE overwrites the arrays, so it has to come before any data is
    // loaded.
    forward_a_ = fftwf_plan_dft_r2c_1d(n, a_, fa_, FFTW_MEASURE);
    forward_b_ = fftwf_plan_dft_r2c_1d(n, b_, fb_, FFTW_MEASURE);
    // The inverse reads fa_ and writes a_, which is why Run leaves the product in fa_.
    inverse_ = fftwf_plan_dft_c2r_1d(n, fa_, a_, FFTW_MEASURE);
  }
  ~FftwConvolution() {
    for (fftwf_plan p : {forward_a_, forward_b_, inverse_}) fftwf_destroy_plan(p);
    fftwf_free(a_);
    fftwf_free(b_);
    fftwf_free(fa_);
    fftwf_free(fb_);
  }
  // A copy would destroy the same plans and free the same arrays a second time.
  FftwConvolution(FftwConvolution const&) = delete;
  FftwConvolution& operator=(FftwConvolution const&) = delete;

  // Requires nx + ny - 1 to be no more than the `out` given to the constructor, which also keeps
  // each input within points_.
  void Run(float const* x, std::size_t nx, float const* y, std::size_t ny, float* dst) {
    std::memcpy(a_, x, nx * sizeof(float));
    // The previous call's inverse left its output in a_, so the padding must be cleared again on
    // every call.
    std::fill(a_ + nx, a_ + points_, 0.0f);
    std::memcpy(b_, y, ny * sizeof(float));
    std::fill(b_ + ny, b_ + points_, 0.0f);
    fftwf_execute(forward_a_);
    fftwf_execute(forward_b_);
    // FFTW's transforms are unscaled, and a forward and inverse pair multiplies by points_.
    // Folding the factor into the product saves a separate pass.
    float const scale = 1.0f / static_cast<float>(points_);
    for (std::size_t k = 0; k < points_ / 2 + 1; ++k) {
      // All four parts are read first because the product overwrites fa_ in place.
      float const ar = fa_[k][0], ai = fa_[k][1], br = fb_[k][0], bi = fb_[k][1];
      fa_[k][0] = (ar * br - ai * bi) * scale;
      fa_[k][1] = (ar * bi + ai * br) * scale;
    }
    // This c2r transform may destroy fa_, which does no harm because forward_a_ rewrites it on the
    // next call.
    fftwf_execute(inverse_);
    std::memcpy(dst, a_, (nx + ny - 1) * sizeof(float));
  }

 private:
  std::size_t points_;
  float* a_;
  float* b_;
  fftwf_complex* fa_;
  fftwf_complex* fb_;
  fftwf_plan forward_a_, forward_b_, inverse_;
};

struct Pair {
  std::size_t nl, ns;
  char const* name;
};

// Output lengths fall on both sides of the power-of-two steps: 4096x4096 gives 8191 samples and
// nearly fills 8192 points, while 65536x64 gives 65599 and needs 131072.
std::vector<Pair> Pairs() {
  return {{4096, 16, "4096x16"},       {65536, 31, "65536x31"},         {65536, 64, "65536x64"},
          {4096, 4096, "4096x4096"},   {65536, 1024, "65536x1024"},     {1 << 20, 4096, "1048576x4096"},
          {1 << 18, 1 << 18, "262144x262144"}};
}

// `body` is a factory: called once per run with the inputs, it does any set-up, such as FFTW
// planning, and returns the closure that alone is timed.
template <typename Body>
void ConvolveCase(std::string const& name, Pair pair, Body body) {
  // Splits "convolve/f32/fftw" into the operation "convolve/f32" and the implementation "fftw";
  // the pair's name follows as a suffix.
  std::size_t const last = name.rfind('/');
  bench::Register(name.substr(0, last), name.substr(last + 1), [pair, body](benchmark::State& state) {
    // Must outlive `run`, whose closure holds a reference to it.
    Inputs in(pair.nl, pair.ns);
    auto run = body(in);
    for (auto _ : state) {
      run();
      benchmark::ClobberMemory();
    }
    // Items are output samples, so rates of different pairs compare per sample produced, not per
    // multiplication.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pair.nl + pair.ns - 1));
  }, std::string("/") + pair.name).Apply([](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMicrosecond); });
}

using bench::signal::Buffers;
using bench::signal::Case;

int const registered = [] {
  for (Pair const pair : Pairs()) {
    ConvolveCase("convolve/f32/velsig", pair, [](Inputs& in) {
      return [&in] {
        u::Convolve(static_cast<unsigned>(in.nl), in.l.data(), static_cast<unsigned>(in.ns), in.s.data(), in.dst.data(),
                    in.work.data());
      };
    });
    ConvolveCase("convolve/f32/fftw", pair, [](Inputs& in) {
      // Held by shared_ptr because the class cannot be copied, while the closure that keeps it
      // alive must be returned from the factory.
      auto fftw = std::make_shared<FftwConvolution>(in.nl + in.ns - 1);
      return [&in, fftw] { fftw->Run(in.l.data(), in.nl, in.s.data(), in.ns, in.dst.data()); };
    });
    // Direct convolution costs nl * ns products: about 4.2 million for 65536x64, but 69 billion
    // for 262144x262144.
    if (pair.ns <= 64) {
      ConvolveCase("convolve/f32/plain", pair, [](Inputs& in) {
        return [&in] { plain::Convolve(in.l.data(), in.nl, in.s.data(), in.ns, in.dst.data()); };
      });
    }
  }

  // The result is used nowhere else, so without DoNotOptimize the compiler could drop the
  // computation.
  Case("dot/f32/velsig", [](Buffers& b) { benchmark::DoNotOptimize(u::DotProduct(b.count(), b.a, b.b)); });
  Case("dot/f32/plain", [](Buffers& b) { benchmark::DoNotOptimize(plain::DotProduct(b.a, b.b, b.n)); });
  Case("dot/f32/volk", [](Buffers& b) {
    float result;
    volk_32f_x2_dot_prod_32f(&result, b.a, b.b, b.count());
    benchmark::DoNotOptimize(result);
  });
  Case("dot/f32/liquid", [](Buffers& b) {
    float result;
    dotprod_rrrf_run(b.a, b.b, b.count(), &result);
    benchmark::DoNotOptimize(result);
  });
  Case("dot/c32/volk", [](Buffers& b) {
    lv_32fc_t result;
    // Both operands are the same array, and half the count is used because each complex element
    // holds two floats.
    volk_32fc_x2_dot_prod_32fc(&result, b.lv(), b.lv(), b.count() / 2);
    benchmark::DoNotOptimize(result);
  });

  // Down by 2, 3 and 4 at phase 1 (the factors the engine deinterleaves, each its own way), up by
  // 4; the up-sampled output has 4 n elements, so half-length inputs keep it in the buffers (out
  // holds 2 n).
  for (unsigned factor : {2u, 3u, 4u}) {
    // Factor 4 carries no digit in its name: the cases are down2_f32, down3_f32 and down_f32.
    std::string const name = factor == 4 ? "sample/down_f32" : "sample/down" + std::to_string(factor) + "_f32";
    Case((name + "/velsig").c_str(), [factor](Buffers& b) {
      // The phase is passed by address, so it is set afresh on each call to start every iteration
      // at 1.
      unsigned phase = 1;
      u::DownSample(b.count(), b.a, b.out, factor, &phase);
    });
    Case((name + "/plain").c_str(),
         [factor](Buffers& b) { benchmark::DoNotOptimize(plain::DownSample(b.a, b.n, b.out, factor, 1)); });
  }
  Case("sample/up_f32/velsig", [](Buffers& b) {
    unsigned phase = 1;
    // With n = 1024, 512 inputs become 2048 outputs, exactly the 2 n that out holds.
    u::UpSample(b.count() / 2, b.a, b.out, 4, &phase);
  });
  Case("sample/up_f32/plain", [](Buffers& b) { plain::UpSample(b.a, b.n / 2, b.out, 4, 1); });
  return 0;
}();

}  // namespace
