// FIR, IIR and multi-rate filters against liquid-dsp (firfilt, iirfilt of second-order sections,
// firinterp, firdecim, rresamp) and the plain loops, on blocks of 4096 input samples through a
// state that continues from block to block.
//
// Counters: GMAC/s, the multiply-adds the filter's definition needs per second (taps per output
// times outputs for FIR and multi-rate filters; 5 per section and sample for a cascade, 2 N + 1
// per sample for the direct form of order N), the same for every implementation of a case.
#include <velsig/filter.h>
#include <velsig/utility.h>

#include "plain/filter_plain.h"

#include "variants.h"

#include <benchmark/benchmark.h>
#include <liquid/liquid.h>

#include <cmath>
#include <complex>  // liquid.h needs it declared before use in C++
#include <cstddef>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace velsig::filter;

constexpr std::size_t kBlock = 4096;

// The fixed seed gives each implementation of a case the same taps and input, so their times are
// comparable. Values are drawn as double and then cast, so the float and double cases of a filter
// start from the same sequence, apart from rounding.
template <typename T>
std::vector<T> Random(std::size_t n, unsigned seed, double low = -1, double high = 1) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> u(low, high);
  std::vector<T> v(n);
  for (T& x : v) x = static_cast<T>(u(engine));
  return v;
}

template <typename T>
char const* TypeName() {
  return std::is_same_v<T, float> ? "f32" : "f64";
}

// Call this after the timing loop, when state.iterations() holds the final number of passes. Both
// inputs and macs are amounts per pass. The 1e-9 turns multiply-adds into billions, and kIsRate
// divides by the elapsed time. For FIR with 8 taps, macs is 8 * 4096 = 32768.
void Count(benchmark::State& state, double inputs, double macs) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * inputs));
  state.counters["GMAC/s"] =
      benchmark::Counter(macs * static_cast<double>(state.iterations()) * 1e-9, benchmark::Counter::kIsRate);
}

// `name` is family/operation/implementation/sizes; ours is measured on each variant of bench::Register.
template <typename Body>
void Register(std::string const& name, Body body) {
  // Finds the second slash, then the third. In "filter/fir_f32/velsig/8" they are at 14 and 21,
  // which gives the operation "filter/fir_f32", the implementation "velsig" and the sizes "/8". A
  // name needs that third slash: without it the last substr gets npos and throws
  // std::out_of_range.
  std::size_t const operation_end = name.find('/', name.find('/') + 1);
  std::size_t const implementation_end = name.find('/', operation_end + 1);
  bench::Register(name.substr(0, operation_end), name.substr(operation_end + 1, implementation_end - operation_end - 1),
                  body, name.substr(implementation_end))
      .Apply([](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMicrosecond); });
}

// ---- FIR ----------------------------------------------------------------------------------------

void FirCases() {
  for (unsigned taps : {8u, 16u, 32u, 64u, 128u, 256u, 512u, 4096u}) {
    std::string const size = "/" + std::to_string(taps);
    double const macs = static_cast<double>(taps) * kBlock;
    // The benchmark runs this body long after FirCases has returned, so taps and macs are captured
    // by copy; references would dangle. Everything before the loop over state is set-up and is not
    // timed.
    Register("filter/fir_f32/velsig" + size, [taps, macs](benchmark::State& state) {
      std::vector<float> const h = Random<float>(taps, 1);
      std::vector<float> const x = Random<float>(kBlock, 2);
      std::vector<float> y(kBlock);
      FIRState_Float* f = nullptr;
      FIRInit(&f, h.data(), taps, nullptr);
      for (auto _ : state) {
        FIR(f, kBlock, x.data(), y.data());
        // Marks the output as used, so the compiler can't drop the filtering as dead work.
        benchmark::DoNotOptimize(y.data());
      }
      FIRFree(f);
      Count(state, kBlock, macs);
    });
    Register("filter/fir_f32/liquid" + size, [taps, macs](benchmark::State& state) {
      // The vectors are not const here, unlike in the case above, because liquid's C interface
      // takes plain float pointers.
      std::vector<float> h = Random<float>(taps, 1);
      std::vector<float> x = Random<float>(kBlock, 2);
      std::vector<float> y(kBlock);
      firfilt_rrrf q = firfilt_rrrf_create(h.data(), taps);
      for (auto _ : state) {
        firfilt_rrrf_execute_block(q, x.data(), kBlock, y.data());
        benchmark::DoNotOptimize(y.data());
      }
      firfilt_rrrf_destroy(q);
      Count(state, kBlock, macs);
    });
    Register("filter/fir_f32/plain" + size, [taps, macs](benchmark::State& state) {
      std::vector<float> const h = Random<float>(taps, 1);
      // The plain loop keeps no state object, so its history lies in the same buffer as its input.
      // Starting at taps - 1 leaves exactly the taps - 1 older samples that the first output
      // needs. The last input is at index taps + 4094, within the kBlock + taps samples. Each pass
      // filters the same block again.
      std::vector<float> x = Random<float>(kBlock + taps, 2);
      std::vector<float> y(kBlock);
      for (auto _ : state) {
        plain::Fir(h.data(), taps, x.data() + taps - 1, y.data(), kBlock);
        benchmark::DoNotOptimize(y.data());
      }
      Count(state, kBlock, macs);
    });
  }
}

// ---- IIR ----------------------------------------------------------------------------------------

// Stable sections: poles of radius 0.9, a0 = 1.
template <typename T>
std::vector<T> Sections(unsigned sections) {
  std::vector<T> taps;
  for (unsigned s = 0; s < sections; ++s) {
    // Each section gets its own pole angle, from 0.3 radians for the first to 1.7 for the eighth.
    double const w = 0.3 + 0.2 * s;
    // Six values per section in the order b0, b1, b2, a0, a1, a2. A pole pair of radius r and
    // angle w has a1 = -2 r cos(w) and a2 = r * r, which for r = 0.9 gives -1.8 cos(w) and 0.81.
    // The readers below rely on this order and on the stride of 6.
    for (double v : {0.2, 0.1, 0.05, 1.0, -1.8 * std::cos(w), 0.81}) taps.push_back(static_cast<T>(v));
  }
  return taps;
}

template <typename T>
void CascadeCases() {
  for (unsigned sections : {1u, 2u, 4u, 8u}) {
    std::string const op = std::string("filter/biquad_") + TypeName<T>();
    std::string const size = "/" + std::to_string(sections);
    // Three feed-forward and two feedback products per section; a0 is 1 and costs none. Four
    // sections need 5 * 4 * 4096 = 81920 per block.
    double const macs = 5.0 * sections * kBlock;
    Register(op + "/velsig" + size, [sections, macs](benchmark::State& state) {
      std::vector<T> const taps = Sections<T>(sections);
      std::vector<T> const x = Random<T>(kBlock, 3);
      std::vector<T> y(kBlock);
      // The state type follows T, and the type of f then selects the matching overloads of the
      // library calls below.
      std::conditional_t<std::is_same_v<T, float>, IIRState_Float, IIRState_Double>* f = nullptr;
      IIRInit_BiQuad(&f, taps.data(), sections, static_cast<T const*>(nullptr));
      for (auto _ : state) {
        IIR(kBlock, x.data(), y.data(), f);
        benchmark::DoNotOptimize(y.data());
      }
      IIRFree(f);
      Count(state, kBlock, macs);
    });
    Register(op + "/plain" + size, [sections, macs](benchmark::State& state) {
      std::vector<T> const taps = Sections<T>(sections);
      std::vector<T> coef;
      for (unsigned s = 0; s < sections; ++s) {
        T const* t = taps.data() + 6 * s;
        // Divides by a0, at index 3, and leaves it out, so the plain cascade gets five
        // coefficients per section instead of six. The order b0, b1, b2, a1, a2 is kept.
        for (int c : {0, 1, 2, 4, 5}) coef.push_back(t[c] / t[3]);
      }
      // Two delay values per section, zero at the start. They live outside the timing loop, so the
      // filter runs on from one block to the next.
      std::vector<T> d(2 * sections, T(0));
      std::vector<T> const x = Random<T>(kBlock, 3);
      std::vector<T> y(kBlock);
      for (auto _ : state) {
        plain::BiquadCascade(coef.data(), d.data(), sections, x.data(), y.data(), kBlock);
        benchmark::DoNotOptimize(y.data());
      }
      Count(state, kBlock, macs);
    });
    // The rrrf filters of liquid work in single precision, so the double family has no liquid
    // peer.
    if constexpr (std::is_same_v<T, float>) {
      Register(op + "/liquid" + size, [sections, macs](benchmark::State& state) {
        std::vector<float> const taps = Sections<float>(sections);
        std::vector<float> b, a;
        for (unsigned s = 0; s < sections; ++s) {
          // liquid takes numerators and denominators in separate arrays, three values per section
          // each. For section 1, entries 6 to 8 go to b and 9 to 11 to a, with a0 included.
          b.insert(b.end(), taps.begin() + 6 * s, taps.begin() + 6 * s + 3);
          a.insert(a.end(), taps.begin() + 6 * s + 3, taps.begin() + 6 * s + 6);
        }
        iirfilt_rrrf q = iirfilt_rrrf_create_sos(b.data(), a.data(), sections);
        std::vector<float> x = Random<float>(kBlock, 3);
        std::vector<float> y(kBlock);
        for (auto _ : state) {
          iirfilt_rrrf_execute_block(q, x.data(), kBlock, y.data());
          benchmark::DoNotOptimize(y.data());
        }
        iirfilt_rrrf_destroy(q);
        Count(state, kBlock, macs);
      });
    }
  }
}

// A stable direct form: (1 - 0.5 z^-1)^N in the denominator.
template <typename T>
std::vector<T> DirectTaps(unsigned order) {
  // Multiplies out the denominator one factor at a time, in double so that rounding to T happens
  // once, at the end. For order 2, {1} becomes {1, -0.5} and then {1, -1, 0.25}.
  std::vector<double> a = {1.0};
  for (unsigned k = 0; k < order; ++k) {
    // A product with one more factor has one more coefficient. A separate vector is needed because
    // each a[j] contributes to two places of the result.
    std::vector<double> next(a.size() + 1, 0.0);
    for (std::size_t j = 0; j < a.size(); ++j) {
      next[j] += a[j];
      next[j + 1] -= 0.5 * a[j];
    }
    a = next;
  }
  // The numerator fills the first order + 1 entries and the denominator the rest, beginning with
  // a0 = 1. Order 4 gives ten values, with a0 at index 5.
  std::vector<T> taps(2 * (order + 1));
  for (unsigned j = 0; j <= order; ++j) {
    taps[j] = static_cast<T>(0.01 * (j + 1));
    taps[order + 1 + j] = static_cast<T>(a[j]);
  }
  return taps;
}

template <typename T>
void DirectCases() {
  for (unsigned order : {4u, 8u, 16u}) {
    std::string const op = std::string("filter/iir_direct_") + TypeName<T>();
    std::string const size = "/" + std::to_string(order);
    // order + 1 feed-forward and order feedback products per sample; order 4 needs 9 * 4096 =
    // 36864 per block.
    double const macs = (2.0 * order + 1) * kBlock;
    Register(op + "/velsig" + size, [order, macs](benchmark::State& state) {
      std::vector<T> const taps = DirectTaps<T>(order);
      std::vector<T> const x = Random<T>(kBlock, 4);
      std::vector<T> y(kBlock);
      std::conditional_t<std::is_same_v<T, float>, IIRState_Float, IIRState_Double>* f = nullptr;
      IIRInit(&f, taps.data(), order, static_cast<T const*>(nullptr));
      for (auto _ : state) {
        IIR(kBlock, x.data(), y.data(), f);
        benchmark::DoNotOptimize(y.data());
      }
      IIRFree(f);
      Count(state, kBlock, macs);
    });
    Register(op + "/plain" + size, [order, macs](benchmark::State& state) {
      std::vector<T> const taps = DirectTaps<T>(order);
      // a starts at order + 2 to skip a0, which needs no division here because DirectTaps makes it
      // 1. For order 4, b takes entries 0 to 4 and a takes 6 to 9.
      std::vector<T> b(taps.begin(), taps.begin() + order + 1), a(taps.begin() + order + 2, taps.end());
      std::vector<T> d(order, T(0));
      std::vector<T> const x = Random<T>(kBlock, 4);
      std::vector<T> y(kBlock);
      for (auto _ : state) {
        plain::DirectForm(b.data(), a.data(), d.data(), order, x.data(), y.data(), kBlock);
        benchmark::DoNotOptimize(y.data());
      }
      Count(state, kBlock, macs);
    });
  }
}

// ---- Multi-rate -----------------------------------------------------------------------------------

struct Rate {
  char const* name;
  unsigned up, down, taps;
};

void MultirateCases() {
  // In each row taps is a multiple of up, so all branches are equally long: 64 taps for 3_2 and
  // 147_160. In those two rows it is also a multiple of 2 * up, which the division for liquid's
  // resampler below depends on. Keep both properties when adding a row.
  Rate const rates[] = {{"2_1", 2, 1, 128}, {"4_1", 4, 1, 128}, {"1_4", 1, 4, 128}, {"3_2", 3, 2, 192},
                        {"147_160", 147, 160, 9408}};
  for (Rate const r : rates) {
    // Each iteration consumes down inputs and yields up outputs. The integer division drops an
    // incomplete one: 147_160 runs 25 iterations, so it reads 4000 samples rather than 4096 and
    // writes 3675.
    std::size_t const count = kBlock / r.down;  // iterations per call
    std::size_t const outputs = count * r.up;
    // Taps per output: the branch lengths, on average taps / up.
    double const macs = static_cast<double>(outputs) * r.taps / r.up;
    std::string const size = std::string("/") + r.name;
    Register("filter/mrf_f32/velsig" + size, [r, count, outputs, macs](benchmark::State& state) {
      std::vector<float> const h = Random<float>(r.taps, 5);
      std::vector<float> const x = Random<float>(count * r.down, 6);
      std::vector<float> y(outputs);
      // The delay line holds one branch of history, taps / up rounded up, all zero: 128 values for
      // 1_4 and 64 for 147_160.
      brenlo::utility::SmallBlockAllocator::vector<float> dly((r.taps + r.up - 1) / r.up, 0.0f);
      MRFState_Float* f = nullptr;
      MRFInit(&f, r.up, r.down, h.data(), r.taps, dly, 0, 0);
      for (auto _ : state) {
        MRFProcess(x.data(), y.data(), static_cast<unsigned>(count), f);
        benchmark::DoNotOptimize(y.data());
      }
      MRFFree(f);
      Count(state, static_cast<double>(count * r.down), macs);
    });
    Register("filter/mrf_f32/plain" + size, [r, count, outputs, macs](benchmark::State& state) {
      std::vector<float> const h = Random<float>(r.taps, 5);
      std::size_t const history = (r.taps + r.up - 1) / r.up;
      // The history is placed in front of the input, as in the plain FIR case, so the loop can
      // read back from x.data() + history without leaving the buffer.
      std::vector<float> x = Random<float>(count * r.down + history, 6);
      std::vector<float> y(outputs);
      for (auto _ : state) {
        plain::Polyphase(h.data(), r.taps, r.up, r.down, x.data() + history, y.data(), count);
        benchmark::DoNotOptimize(y.data());
      }
      Count(state, static_cast<double>(count * r.down), macs);
    });
    Register("filter/mrf_f32/liquid" + size, [r, count, outputs, macs](benchmark::State& state) {
      std::vector<float> h = Random<float>(r.taps, 5);
      std::vector<float> x = Random<float>(count * r.down, 6);
      std::vector<float> y(outputs);
      // count fits all three liquid calls although they count different things: inputs for the
      // interpolator, outputs for the decimator, and blocks of down inputs for the resampler. For
      // 1_4 it is 1024 outputs from 4096 inputs.
      if (r.down == 1) {
        firinterp_rrrf q = firinterp_rrrf_create(r.up, h.data(), r.taps);
        for (auto _ : state) {
          firinterp_rrrf_execute_block(q, x.data(), static_cast<unsigned>(count), y.data());
          benchmark::DoNotOptimize(y.data());
        }
        firinterp_rrrf_destroy(q);
      } else if (r.up == 1) {
        firdecim_rrrf q = firdecim_rrrf_create(r.down, h.data(), r.taps);
        for (auto _ : state) {
          firdecim_rrrf_execute_block(q, x.data(), static_cast<unsigned>(count), y.data());
          benchmark::DoNotOptimize(y.data());
        }
        firdecim_rrrf_destroy(q);
      } else {
        // 2 up m taps: m = taps / (2 up).
        rresamp_rrrf q = rresamp_rrrf_create(r.up, r.down, r.taps / (2 * r.up), h.data());
        for (auto _ : state) {
          rresamp_rrrf_execute_block(q, x.data(), static_cast<unsigned>(count), y.data());
          benchmark::DoNotOptimize(y.data());
        }
        rresamp_rrrf_destroy(q);
      }
      Count(state, static_cast<double>(count * r.down), macs);
    });
  }
}

// Initialising this constant registers the cases before main runs; its value carries no
// information.
int const registered = [] {
  FirCases();
  CascadeCases<float>();
  CascadeCases<double>();
  DirectCases<float>();
  DirectCases<double>();
  MultirateCases();
  return 0;
}();

}  // namespace
