// Element-wise functions and thresholds against the plain libm loops, VOLK and glibc's vector
// maths under -ffast-math (libmvec_fastmath). Measured accuracy of the peers on this machine:
// libmvec logf within 3.9 units in the last place (class 21, not 24), its expf within 2.6; VOLK's
// log2 is accurate in absolute terms only (relative error beyond 100% next to 1, so no class at
// all), its expfast keeps about 4 correct bits (below class 11), its exp is within 1 unit. VOLK's
// log2 also computes the base-2 logarithm, one multiplication short of ours, and its normalize
// scales in place by 1 / divisor without the offset.
#include <velsig/utility.h>

#include "plain/functions_plain.h"

#include <benchmark/benchmark.h>
#include <volk/volk.h>

#include <cmath>
#include <cstddef>
#include <random>

namespace {

using velsig::utility::Free;
using velsig::utility::Malloc_Double;
using velsig::utility::Malloc_Float;

// The argument becomes state.range(0), the number of elements. Per float buffer the two sizes take
// 4 KiB and 256 KiB, per double buffer twice that.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {1024, 65536}) b->Arg(n);
}

// Aligned buffers (as VOLK's aligned kernels want) with reproducible data.
template <typename T>
struct Buffers {
  explicit Buffers(std::size_t n, double low, double high, bool log_spread) : n(n) {
    // The choice must be made at compile time: the two allocators return different pointer types,
    // so the branch for the other type would not compile.
    if constexpr (sizeof(T) == 4) {
      a = Malloc_Float(static_cast<unsigned>(n));
      dst = Malloc_Float(static_cast<unsigned>(n));
    } else {
      a = Malloc_Double(static_cast<unsigned>(n));
      dst = Malloc_Double(static_cast<unsigned>(n));
    }
    // The constant seed gives each implementation the same values at a given size.
    std::mt19937 engine(12345);
    std::uniform_real_distribution<double> dist(low, high);
    for (std::size_t i = 0; i < n; ++i) {
      double const v = dist(engine);
      // With log_spread the range limits are exponents, so small and large magnitudes are equally
      // frequent and each value is positive. Limits of -20 and 20 give about 2e-9 to 4.9e8.
      a[i] = static_cast<T>(log_spread ? std::exp(v) : v);
      // Writing the output once also touches its memory before timing starts.
      dst[i] = 0;
    }
  }
  // The object owns both buffers and releases them through the library's own Free, the counterpart
  // of its Malloc functions. A member-wise copy would release them twice, so pass it by reference,
  // as Finish does.
  ~Buffers() {
    Free(a);
    Free(dst);
  }
  // The library and VOLK calls take an unsigned count, while the plain and libmvec loops are given
  // n itself.
  unsigned count() const { return static_cast<unsigned>(n); }
  std::size_t n;
  T* a;
  T* dst;
};

// Call this after the timing loop, since it reads the final iteration count. Both factors are
// widened to 64 bits before they are multiplied.
template <typename T>
void Finish(benchmark::State& state, Buffers<T> const& b) {
  benchmark::DoNotOptimize(b.dst);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.n));
}

// Logarithm arguments spread over e^-20 .. e^20; exponential arguments over [-80, 80].
template <typename T>
Buffers<T> LogData(benchmark::State& state) {
  return Buffers<T>(static_cast<std::size_t>(state.range(0)), -20, 20, true);
}
// The results stay within normal floats: exp(80) is about 5.5e34, below the maximum of 3.4e38, and
// exp(-80) is about 1.8e-35, above the smallest normal value of 1.2e-38. Overflow and subnormal
// results therefore don't affect the timing.
Buffers<float> ExpData(benchmark::State& state) {
  return Buffers<float>(static_cast<std::size_t>(state.range(0)), -80, 80, false);
}

// ---- float logarithms ----
template <void (*Fn)(unsigned int, float const*, float*)>
void LnVelsig(benchmark::State& state) {
  auto b = LogData<float>(state);
  for (auto _ : state) {
    // Fn is a template argument, so each precision class becomes a benchmark function of its own
    // and the call needs no run-time function pointer. Input and output are separate buffers, so
    // each pass sees the same arguments.
    Fn(b.count(), b.a, b.dst);
    // Forces the pending writes to memory to be treated as visible, so no pass can be removed or
    // merged with the next.
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

void LnF32Plain(benchmark::State& state) {
  auto b = LogData<float>(state);
  for (auto _ : state) {
    plain::LnF32(b.n, b.a, b.dst);
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

void LnF32Libmvec(benchmark::State& state) {
  auto b = LogData<float>(state);
  for (auto _ : state) {
    libmvec_fastmath::LnF32(b.n, b.a, b.dst);
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

void Log2F32Volk(benchmark::State& state) {
  auto b = LogData<float>(state);
  for (auto _ : state) {
    // VOLK takes the destination first, the reverse of the other calls here.
    volk_32f_log2_32f(b.dst, b.a, b.count());
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

// Registers the same three peers again under each precision class, so each class can be compared
// within its own group. OP must be a string literal because it is joined to its neighbours at
// compile time. The last line has no semicolon, as the place of use supplies it.
#define VELSIG_LOG_PEERS(OP)                                                                            \
  BENCHMARK(LnF32Plain)->Name("functions/" OP "/plain")->Apply(Sizes);                              \
  BENCHMARK(Log2F32Volk)->Name("functions/" OP "/volk")->Apply(Sizes);                              \
  BENCHMARK(LnF32Libmvec)->Name("functions/" OP "/libmvec_fastmath")->Apply(Sizes)

// Names follow family/operation/implementation, and Apply(Sizes) makes the framework append the
// size, as in functions/ln_prec11_f32/velsig/1024.
BENCHMARK(LnVelsig<velsig::utility::Ln_Prec11>)->Name("functions/ln_prec11_f32/velsig")->Apply(Sizes);
VELSIG_LOG_PEERS("ln_prec11_f32");
BENCHMARK(LnVelsig<velsig::utility::Ln_Prec21>)->Name("functions/ln_prec21_f32/velsig")->Apply(Sizes);
VELSIG_LOG_PEERS("ln_prec21_f32");
BENCHMARK(LnVelsig<velsig::utility::Ln_Prec24>)->Name("functions/ln_prec24_f32/velsig")->Apply(Sizes);
VELSIG_LOG_PEERS("ln_prec24_f32");

// ---- double logarithm ----
void LnF64Velsig(benchmark::State& state) {
  auto b = LogData<double>(state);
  for (auto _ : state) {
    // The double pointers select the double overload of Ln, which has no precision class in its
    // name.
    velsig::utility::Ln(b.count(), b.a, b.dst);
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

void LnF64Plain(benchmark::State& state) {
  auto b = LogData<double>(state);
  for (auto _ : state) {
    plain::LnF64(b.n, b.a, b.dst);
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

void LnF64Libmvec(benchmark::State& state) {
  auto b = LogData<double>(state);
  for (auto _ : state) {
    libmvec_fastmath::LnF64(b.n, b.a, b.dst);
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

BENCHMARK(LnF64Velsig)->Name("functions/ln_f64/velsig")->Apply(Sizes);
BENCHMARK(LnF64Plain)->Name("functions/ln_f64/plain")->Apply(Sizes);
BENCHMARK(LnF64Libmvec)->Name("functions/ln_f64/libmvec_fastmath")->Apply(Sizes);

// ---- float exponential ----
void ExpVelsig(benchmark::State& state) {
  auto b = ExpData(state);
  for (auto _ : state) {
    velsig::utility::Exp_Prec11(b.count(), b.a, b.dst);
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

void ExpPlain(benchmark::State& state) {
  auto b = ExpData(state);
  for (auto _ : state) {
    plain::ExpF32(b.n, b.a, b.dst);
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

void ExpLibmvec(benchmark::State& state) {
  auto b = ExpData(state);
  for (auto _ : state) {
    libmvec_fastmath::ExpF32(b.n, b.a, b.dst);
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

void ExpVolkFast(benchmark::State& state) {
  auto b = ExpData(state);
  for (auto _ : state) {
    volk_32f_expfast_32f(b.dst, b.a, b.count());
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

void ExpVolk(benchmark::State& state) {
  auto b = ExpData(state);
  for (auto _ : state) {
    volk_32f_exp_32f(b.dst, b.a, b.count());
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

// All five share one operation name so that they are listed as peers. The two VOLK functions need
// separate implementation names to be told apart.
BENCHMARK(ExpVelsig)->Name("functions/exp_prec11_f32/velsig")->Apply(Sizes);
BENCHMARK(ExpPlain)->Name("functions/exp_prec11_f32/plain")->Apply(Sizes);
BENCHMARK(ExpVolkFast)->Name("functions/exp_prec11_f32/volk_expfast")->Apply(Sizes);
BENCHMARK(ExpVolk)->Name("functions/exp_prec11_f32/volk_exp")->Apply(Sizes);
BENCHMARK(ExpLibmvec)->Name("functions/exp_prec11_f32/libmvec_fastmath")->Apply(Sizes);

// ---- threshold and normalisation ----
Buffers<float> SignedData(benchmark::State& state) {
  // The range is symmetric about zero, so about half the values lie below the threshold of 0 used
  // next.
  return Buffers<float>(static_cast<std::size_t>(state.range(0)), -1, 1, false);
}

void ThresholdVelsig(benchmark::State& state) {
  auto b = SignedData(state);
  for (auto _ : state) {
    // b.a is both input and output, so only the first pass sees the random data; later passes read
    // what the one before left.
    velsig::utility::Threshold_LT_InPlace(b.count(), b.a, 0.0f);
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

void ThresholdPlain(benchmark::State& state) {
  auto b = SignedData(state);
  for (auto _ : state) {
    plain::ThresholdLT(b.n, b.a, 0.0f);
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

BENCHMARK(ThresholdVelsig)->Name("functions/threshold_lt_inplace_f32/velsig")->Apply(Sizes);
BENCHMARK(ThresholdPlain)->Name("functions/threshold_lt_inplace_f32/plain")->Apply(Sizes);

void NormalizeVelsig(benchmark::State& state) {
  auto b = SignedData(state);
  for (auto _ : state) {
    // The result goes to b.dst, so the input survives and the offset and divisor can be
    // non-trivial: an input of 1 gives (1 - 0.25) / 3 = 0.25 on each pass.
    velsig::utility::Normalize(b.count(), b.a, b.dst, 0.25f, 3.0f);
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

void NormalizePlain(benchmark::State& state) {
  auto b = SignedData(state);
  for (auto _ : state) {
    plain::Normalize(b.n, b.a, b.dst, 0.25f, 3.0f);
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

BENCHMARK(NormalizeVelsig)->Name("functions/normalize_f32/velsig")->Apply(Sizes);
BENCHMARK(NormalizePlain)->Name("functions/normalize_f32/plain")->Apply(Sizes);

// In place, as VOLK's normalize works, with offset 0 and divisor 1 so that repeated calls leave the
// data as it is (VOLK subtracts no offset, so it does one operation less).
void NormalizeInPlaceVelsig(benchmark::State& state) {
  auto b = SignedData(state);
  for (auto _ : state) {
    // The same pointer is source and destination. With a divisor of 3 instead of 1, a value of 1
    // would drop below the smallest normal float after 80 passes, and the loop would then time
    // subnormal arithmetic.
    velsig::utility::Normalize(b.count(), b.a, b.a, 0.0f, 1.0f);
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

void NormalizeInPlacePlain(benchmark::State& state) {
  auto b = SignedData(state);
  for (auto _ : state) {
    plain::Normalize(b.n, b.a, b.a, 0.0f, 1.0f);
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

void NormalizeInPlaceVolk(benchmark::State& state) {
  auto b = SignedData(state);
  for (auto _ : state) {
    // This call has a single buffer argument, so it can only work in place.
    volk_32f_s32f_normalize(b.a, 1.0f, b.count());
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

// The in-place runs have an operation name of their own, which keeps VOLK's figures apart from the
// two-buffer runs above with their different constants.
BENCHMARK(NormalizeInPlaceVelsig)->Name("functions/normalize_inplace_f32/velsig")->Apply(Sizes);
BENCHMARK(NormalizeInPlacePlain)->Name("functions/normalize_inplace_f32/plain")->Apply(Sizes);
BENCHMARK(NormalizeInPlaceVolk)->Name("functions/normalize_inplace_f32/volk")->Apply(Sizes);

}  // namespace
