// Power-of-two FFTs against FFTW 3: real (r2c, c2r), complex interleaved and complex split (the
// guru split interface; its inverse exchanges real and imaginary arrays), forward and inverse,
// single thread. Our cases run on the variant the library selected and again on AVX2 as
// velsig_avx2 where that is another (variants.h). FFTW's plans are made with FFTW_MEASURE before
// timing, on the same 64-byte aligned buffers; its c2r plans are its defaults, which may
// overwrite their input.
//
// Counters of the fft/ cases: MFLOPS = 5 N log2 N / t for complex transforms, half of that for
// real ones, and rms_err = ||y - y_ref||_2 / ||y_ref||_2 of one transform of the timed input,
// against a long-double reference of that same input (scaled by 1/N for our inverse, unscaled
// for FFTW's).
//
// The fft_init/ cases time the set-up of a transform: FFTInit and FFTFree for us, plan creation
// and destruction for FFTW (FFTW_ESTIMATE, and FFTW_MEASURE with its wisdom forgotten before
// every plan so that each one plans afresh), on the same buffers. Counters: spec_bytes, the
// plan memory the state owns, and work_bytes, the work buffer every transform needs.
#include <velsig/transform.h>
#include <velsig/utility.h>

#include "transform/fft_state.h"  // the record's plan, for the size of its memory
#include "engine/fft/layout.h"
#include "variants.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using namespace velsig::transform;

enum class Layout { kReal, kComplex, kDeinterleaved };

char const* LayoutName(Layout layout) {
  switch (layout) {
    case Layout::kReal: return "real";
    case Layout::kComplex: return "complex";
    default: return "split";
  }
}

template <typename T>
char const* TypeName() {
  return std::is_same_v<T, float> ? "f32" : "f64";
}

// ---- Long-double reference ------------------------------------------------------------------

using Wide = long double;

// cos and sin of 2 pi k / n for a power of two n, reduced exactly (k and n are integers) to an
// angle of at most pi / 4 before cosl and sinl see it.
void CosSin(uint64_t k, uint64_t n, Wide& c, Wide& s) {
  constexpr Wide kTwoPi = 6.283185307179586476925286766559005768L;
  k %= n;
  bool neg_s = false, neg_c = false, swap = false;
  if (2 * k > n) k = n - k, neg_s = true;      // 2 pi - a
  if (4 * k > n) k = n / 2 - k, neg_c = true;  // pi - a
  if (8 * k > n) k = n / 4 - k, swap = true;   // pi / 2 - a
  Wide const a = kTwoPi * (static_cast<Wide>(k) / static_cast<Wide>(n));
  c = cosl(a);
  s = sinl(a);
  if (swap) std::swap(c, s);
  if (neg_c) c = -c;
  if (neg_s) s = -s;
}

// e^(-2 pi i k / n) for k < n / 2 as (re, im) pairs; the table of the last n asked for is kept,
// since every case of one size needs it.
std::vector<Wide> const& WideTwiddles(std::size_t n) {
  static std::vector<Wide> table;
  static std::size_t table_n = 0;
  if (table_n != n) {
    table.assign(n < 2 ? 2 : n, 0);
    for (std::size_t k = 0; k < n / 2; ++k) {
      CosSin(k, n, table[2 * k], table[2 * k + 1]);
      table[2 * k + 1] = -table[2 * k + 1];
    }
    table_n = n;
  }
  return table;
}

// In-place radix-2 FFT of interleaved (re, im) pairs: sign -1 forward, +1 inverse, unscaled. The
// stages up to blocks of 4096 points (128 KiB) run block by block, in cache; only the longer ones
// sweep the whole array.
void WideFft(std::vector<Wide>& z, std::size_t n, int sign) {
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) {
      std::swap(z[2 * i], z[2 * j]);
      std::swap(z[2 * i + 1], z[2 * j + 1]);
    }
  }
  std::vector<Wide> const& w = WideTwiddles(n);
  Wide const conj = sign > 0 ? -1 : 1;
  auto stage = [&](std::size_t len, std::size_t begin, std::size_t end) {
    std::size_t const half = len / 2, step = n / len;
    for (std::size_t base = begin; base < end; base += len) {
      for (std::size_t j = 0; j < half; ++j) {
        Wide const wr = w[2 * j * step], wi = conj * w[2 * j * step + 1];
        Wide* const a = &z[2 * (base + j)];
        Wide* const b = &z[2 * (base + j + half)];
        Wide const tr = b[0] * wr - b[1] * wi, ti = b[0] * wi + b[1] * wr;
        b[0] = a[0] - tr, b[1] = a[1] - ti;
        a[0] += tr, a[1] += ti;
      }
    }
  };
  std::size_t const block = std::min<std::size_t>(n, 4096);
  for (std::size_t begin = 0; begin < n; begin += block) {
    for (std::size_t len = 2; len <= block; len <<= 1) stage(len, begin, begin + block);
  }
  for (std::size_t len = 2 * block; len <= n; len <<= 1) stage(len, 0, n);
}

// The radix-2 reference against the direct sum at small sizes, once, before any case uses it.
bool WideFftChecked() {
  std::mt19937 engine(7);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  for (std::size_t n = 1; n <= 128; n *= 2) {
    std::vector<Wide> x(2 * n);
    for (auto& v : x) v = dist(engine);
    for (int sign : {-1, 1}) {
      std::vector<Wide> fast = x;
      WideFft(fast, n, sign);
      Wide err = 0, norm = 0;
      for (std::size_t k = 0; k < n; ++k) {
        Wide re = 0, im = 0;
        for (std::size_t j = 0; j < n; ++j) {
          Wide c, s;
          CosSin((j * k) % n, n, c, s);
          s *= sign;
          re += x[2 * j] * c - x[2 * j + 1] * s;
          im += x[2 * j] * s + x[2 * j + 1] * c;
        }
        err += (fast[2 * k] - re) * (fast[2 * k] - re) + (fast[2 * k + 1] - im) * (fast[2 * k + 1] - im);
        norm += re * re + im * im;
      }
      if (!(std::sqrt(err / norm) < 1e-17L)) {
        std::fprintf(stderr, "fft_bench: long-double reference off at n = %zu: %Lg\n", n, std::sqrt(err / norm));
        std::abort();
      }
    }
  }
  return true;
}

// The input of one case (kind, order, direction) in the element type, laid out as the transform
// reads it (in_b only for split data), and its exact transform, unscaled, laid out as the
// transform writes it.
template <typename T>
struct Reference {
  Layout layout;
  bool inverse;
  int order;
  std::vector<T> in_a, in_b;
  std::vector<Wide> out_a, out_b;
};

std::vector<double> Random(std::size_t count, uint32_t seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> v(count);
  for (auto& x : v) x = dist(engine);
  return v;
}

template <typename T>
std::vector<T> Narrow(std::vector<double> const& v) {
  return std::vector<T>(v.begin(), v.end());
}

template <typename T>
void MakeReference(Reference<T>& r) {
  std::size_t const n = std::size_t{1} << r.order;
  int const sign = r.inverse ? 1 : -1;
  std::vector<Wide> z(2 * n);
  if (r.layout == Layout::kReal && !r.inverse) {
    r.in_a = Narrow<T>(Random(n, 1));
    for (std::size_t i = 0; i < n; ++i) z[2 * i] = r.in_a[i];
    WideFft(z, n, sign);
    r.out_a.assign(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(n + 2));
    r.out_a[1] = 0;
    r.out_a[n + 1] = 0;
  } else if (r.layout == Layout::kReal) {
    // Any packed array with zero imaginary parts at 0 and N/2 is the spectrum of a real signal.
    r.in_a = Narrow<T>(Random(n + 2, 1));
    r.in_a[1] = 0;
    r.in_a[n + 1] = 0;
    for (std::size_t k = 0; k <= n / 2; ++k) {
      z[2 * k] = r.in_a[2 * k];
      z[2 * k + 1] = r.in_a[2 * k + 1];
    }
    for (std::size_t k = n / 2 + 1; k < n; ++k) {
      z[2 * k] = r.in_a[2 * (n - k)];
      z[2 * k + 1] = -Wide{r.in_a[2 * (n - k) + 1]};
    }
    if (n == 1) z[1] = 0;
    WideFft(z, n, sign);
    r.out_a.resize(n);
    for (std::size_t i = 0; i < n; ++i) r.out_a[i] = z[2 * i];
  } else if (r.layout == Layout::kComplex) {
    r.in_a = Narrow<T>(Random(2 * n, 1));
    z.assign(r.in_a.begin(), r.in_a.end());
    WideFft(z, n, sign);
    r.out_a = std::move(z);
  } else {
    r.in_a = Narrow<T>(Random(n, 1));
    r.in_b = Narrow<T>(Random(n, 2));
    for (std::size_t i = 0; i < n; ++i) z[2 * i] = r.in_a[i], z[2 * i + 1] = r.in_b[i];
    WideFft(z, n, sign);
    r.out_a.resize(n);
    r.out_b.resize(n);
    for (std::size_t i = 0; i < n; ++i) r.out_a[i] = z[2 * i], r.out_b[i] = z[2 * i + 1];
  }
}

// The reference of the case being run. Our case and FFTW's run one after the other, each several
// times, so one cached reference per element type serves them all.
template <typename T>
Reference<T> const& ReferenceFor(Layout layout, bool inverse, int order) {
  static bool const checked = WideFftChecked();
  (void)checked;
  static Reference<T> cached{Layout::kReal, false, -1, {}, {}, {}, {}};
  if (cached.layout != layout || cached.inverse != inverse || cached.order != order) {
    cached = Reference<T>{layout, inverse, order, {}, {}, {}, {}};
    MakeReference(cached);
  }
  return cached;
}

// ||y - scale y_ref|| / ||scale y_ref|| over the output arrays.
template <typename T>
double RmsError(Reference<T> const& r, T const* out_a, T const* out_b, Wide scale) {
  Wide err = 0, norm = 0;
  auto add = [&](T const* y, std::vector<Wide> const& ref) {
    for (std::size_t i = 0; i < ref.size(); ++i) {
      Wide const want = ref[i] * scale;
      Wide const d = Wide{y[i]} - want;
      err += d * d;
      norm += want * want;
    }
  };
  add(out_a, r.out_a);
  if (!r.out_b.empty()) add(out_b, r.out_b);
  return static_cast<double>(std::sqrt(err / norm));
}

// ---- Buffers --------------------------------------------------------------------------------

// The four arrays of a case in one block of the library's allocator, each 64-byte aligned and
// each at its own offset modulo 4096: arrays that all start at the same offset in their pages
// make the loads of one array and the stores of another alias in the processor's 4 KiB
// store-forwarding check, which costs one direction more than the other.
template <typename T>
struct Buffers {
  explicit Buffers(std::size_t n) {
    std::size_t const counts[4] = {2 * n + 2, n, 2 * n + 2, n};  // in_a, in_b, out_a, out_b
    std::size_t offsets[4];
    std::size_t total = 0;
    for (int i = 0; i < 4; ++i) {
      total = (total + 4095) / 4096 * 4096 + static_cast<std::size_t>(i) * 1088;  // 17 lines apart
      offsets[i] = total;
      total += counts[i] * sizeof(T);
    }
    block = velsig::utility::Malloc_Byte(static_cast<unsigned>(total));
    T* p[4];
    for (int i = 0; i < 4; ++i) p[i] = reinterpret_cast<T*>(block + offsets[i]);
    in_a = p[0], in_b = p[1], out_a = p[2], out_b = p[3];
    size = n;
  }
  ~Buffers() { velsig::utility::Free(block); }
  Buffers(Buffers const&) = delete;
  Buffers& operator=(Buffers const&) = delete;

  void Load(Reference<T> const& r) {
    std::memcpy(in_a, r.in_a.data(), r.in_a.size() * sizeof(T));
    if (!r.in_b.empty()) std::memcpy(in_b, r.in_b.data(), r.in_b.size() * sizeof(T));
  }

  unsigned char* block;
  T *in_a, *in_b, *out_a, *out_b;
  std::size_t size;
};

void Count(benchmark::State& state, Layout layout, int order) {
  double const n = std::ldexp(1.0, order);
  double flops = 5.0 * n * order;
  if (layout == Layout::kReal) flops /= 2;
  state.counters["MFLOPS"] = benchmark::Counter(flops * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// ---- velsig ---------------------------------------------------------------------------------

template <typename T, Layout L>
struct StateOf;
template <>
struct StateOf<float, Layout::kReal> { using type = FFTState_Float; };
template <>
struct StateOf<double, Layout::kReal> { using type = FFTState_Double; };
template <>
struct StateOf<float, Layout::kComplex> { using type = FFTState_Complex_Float_Interleaved; };
template <>
struct StateOf<double, Layout::kComplex> { using type = FFTState_Complex_Double_Interleaved; };
template <>
struct StateOf<float, Layout::kDeinterleaved> { using type = FFTState_Complex_Float_Deinterleaved; };
template <>
struct StateOf<double, Layout::kDeinterleaved> { using type = FFTState_Complex_Double_Deinterleaved; };

template <typename T>
using ComplexOf = std::conditional_t<std::is_same_v<T, float>, velsig::Complex_Float, velsig::Complex_Double>;

template <typename T, Layout L, typename S>
void Transform(S* fft, unsigned char* work, Buffers<T>& b, bool inverse) {
  if constexpr (L == Layout::kReal) {
    if (inverse) {
      FFTInv(b.in_a, b.out_a, fft, work);
    } else {
      FFTFwd(b.in_a, b.out_a, fft, work);
    }
  } else if constexpr (L == Layout::kComplex) {
    auto const* src = reinterpret_cast<ComplexOf<T> const*>(b.in_a);
    auto* dst = reinterpret_cast<ComplexOf<T>*>(b.out_a);
    if (inverse) {
      FFTInv(src, dst, fft, work);
    } else {
      FFTFwd(src, dst, fft, work);
    }
  } else {
    if (inverse) {
      FFTInv(b.in_a, b.in_b, b.out_a, b.out_b, fft, work);
    } else {
      FFTFwd(b.in_a, b.in_b, b.out_a, b.out_b, fft, work);
    }
  }
}

template <typename T, Layout L>
void Velsig(benchmark::State& state, int order, bool inverse) {
  using S = typename StateOf<T, L>::type;
  std::size_t const n = std::size_t{1} << order;
  Reference<T> const& ref = ReferenceFor<T>(L, inverse, order);
  Buffers<T> b(n);
  b.Load(ref);
  S* fft = nullptr;
  FFTInit(&fft, static_cast<unsigned>(order));
  unsigned work_size = 0;
  FFTGetBufSize(fft, &work_size);
  unsigned char* work = work_size != 0 ? velsig::utility::Malloc_Byte(work_size) : nullptr;
  Transform<T, L>(fft, work, b, inverse);
  double const err = RmsError(ref, b.out_a, b.out_b, inverse ? 1.0L / static_cast<Wide>(n) : 1.0L);
  for (auto _ : state) {
    Transform<T, L>(fft, work, b, inverse);
    benchmark::ClobberMemory();
  }
  Count(state, L, order);
  state.counters["rms_err"] = err;
  velsig::utility::Free(work);
  FFTFree(fft);
}

// ---- FFTW -----------------------------------------------------------------------------------

template <typename T>
struct Fftw;

#define VELSIG_FFTW_API(T, X, C)                                                                     \
  template <>                                                                                       \
  struct Fftw<T> {                                                                                  \
    using Plan = X##plan;                                                                           \
    static Plan Make(Layout layout, bool inverse, int n, Buffers<T>& b, unsigned flags) {           \
      switch (layout) {                                                                             \
        case Layout::kReal:                                                                         \
          return inverse ? X##plan_dft_c2r_1d(n, reinterpret_cast<C*>(b.in_a), b.out_a, flags)     \
                         : X##plan_dft_r2c_1d(n, b.in_a, reinterpret_cast<C*>(b.out_a), flags);    \
        case Layout::kComplex:                                                                      \
          return X##plan_dft_1d(n, reinterpret_cast<C*>(b.in_a), reinterpret_cast<C*>(b.out_a),    \
                                inverse ? FFTW_BACKWARD : FFTW_FORWARD, flags);                     \
        default: {                                                                                  \
          X##iodim dim{n, 1, 1};                                                                    \
          return inverse ? X##plan_guru_split_dft(1, &dim, 0, nullptr, b.in_b, b.in_a, b.out_b,     \
                                                  b.out_a, flags)                                   \
                         : X##plan_guru_split_dft(1, &dim, 0, nullptr, b.in_a, b.in_b, b.out_a,     \
                                                  b.out_b, flags);                                  \
        }                                                                                           \
      }                                                                                             \
    }                                                                                               \
    static void Execute(Plan p) { X##execute(p); }                                                  \
    static void Destroy(Plan p) { X##destroy_plan(p); }                                             \
    static void ForgetWisdom() { X##forget_wisdom(); }                                              \
  };
VELSIG_FFTW_API(float, fftwf_, fftwf_complex)
VELSIG_FFTW_API(double, fftw_, fftw_complex)
#undef VELSIG_FFTW_API

template <typename T, Layout L>
void FftwPeer(benchmark::State& state, int order, bool inverse) {
  std::size_t const n = std::size_t{1} << order;
  Reference<T> const& ref = ReferenceFor<T>(L, inverse, order);
  Buffers<T> b(n);
  auto plan = Fftw<T>::Make(L, inverse, static_cast<int>(n), b, FFTW_MEASURE);
  b.Load(ref);  // planning by measurement overwrites the arrays, and c2r its input
  Fftw<T>::Execute(plan);
  double const err = RmsError(ref, b.out_a, b.out_b, 1.0L);
  b.Load(ref);
  for (auto _ : state) {
    Fftw<T>::Execute(plan);
    benchmark::ClobberMemory();
  }
  Count(state, L, order);
  state.counters["rms_err"] = err;
  Fftw<T>::Destroy(plan);
}

// ---- Set-up ---------------------------------------------------------------------------------

template <typename S>
void SizeCounters(benchmark::State& state, S* fft) {
  auto const* record = static_cast<FFTStateRecord const*>(fft);
  unsigned work_size = 0;
  FFTGetBufSize(fft, &work_size);
  state.counters["spec_bytes"] = record->spec != nullptr ? static_cast<double>(record->spec->spec_bytes) : 0.0;
  state.counters["work_bytes"] = work_size;
}

template <typename T, Layout L>
void VelsigInit(benchmark::State& state, int order) {
  using S = typename StateOf<T, L>::type;
  for (auto _ : state) {
    S* fft = nullptr;
    FFTInit(&fft, static_cast<unsigned>(order));
    unsigned work_size = 0;
    FFTGetBufSize(fft, &work_size);
    benchmark::DoNotOptimize(work_size);
    FFTFree(fft);
  }
  S* fft = nullptr;
  FFTInit(&fft, static_cast<unsigned>(order));
  SizeCounters(state, fft);
  FFTFree(fft);
}

template <typename T, Layout L>
void FftwInit(benchmark::State& state, int order, unsigned flags) {
  std::size_t const n = std::size_t{1} << order;
  Buffers<T> b(n);
  for (auto _ : state) {
    state.PauseTiming();
    Fftw<T>::ForgetWisdom();
    state.ResumeTiming();
    auto plan = Fftw<T>::Make(L, false, static_cast<int>(n), b, flags);
    benchmark::DoNotOptimize(plan);
    Fftw<T>::Destroy(plan);
  }
}

// ---- Registration ---------------------------------------------------------------------------

template <typename T, Layout L>
void Register(int largest_order) {
  std::string const kind = std::string(LayoutName(L)) + "_" + TypeName<T>();
  for (bool inverse : {false, true}) {
    std::string const op = std::string(inverse ? "inv_" : "fwd_") + kind;
    for (int order = 4; order <= 22; ++order) {
      // Every order: the plans of odd orders differ in shape from their neighbours'.
      std::string const size = std::to_string(1 << order);
      bench::Register("fft/" + op, bench::kOurs, [=](benchmark::State& s) { Velsig<T, L>(s, order, inverse); },
                      "/" + size);
      benchmark::RegisterBenchmark(("fft/" + op + "/fftw/" + size).c_str(),
                                   [=](benchmark::State& s) { FftwPeer<T, L>(s, order, inverse); });
    }
  }
  for (int order : {10, 16, 20}) {
    std::string const size = std::to_string(1 << order);
    bench::Register("fft_init/" + kind, bench::kOurs, [=](benchmark::State& s) { VelsigInit<T, L>(s, order); },
                    "/" + size);
    benchmark::RegisterBenchmark(("fft_init/" + kind + "/fftw_estimate/" + size).c_str(),
                                 [=](benchmark::State& s) { FftwInit<T, L>(s, order, FFTW_ESTIMATE); });
    // Planning by measurement takes tens of milliseconds at 2^10 and up to tens of seconds at
    // 2^20: a few plans say enough, and one at the larger sizes.
    auto* measure = benchmark::RegisterBenchmark(("fft_init/" + kind + "/fftw_measure/" + size).c_str(),
                                                 [=](benchmark::State& s) { FftwInit<T, L>(s, order, FFTW_MEASURE); });
    if (order <= 10) {
      measure->Iterations(5);
    } else {
      measure->Iterations(1)->Repetitions(1);
    }
  }
  // The largest order: one set-up, for its sizes (the work buffer is only counted).
  bench::Register("fft_init/" + kind, bench::kOurs, [=](benchmark::State& s) { VelsigInit<T, L>(s, largest_order); },
                  "/" + std::to_string(uint64_t{1} << largest_order))
      .Apply([](benchmark::internal::Benchmark* b) { b->Iterations(1); });
}

int const registered = [] {
  Register<float, Layout::kReal>(28);
  Register<double, Layout::kReal>(27);
  Register<float, Layout::kComplex>(27);
  Register<double, Layout::kComplex>(26);
  Register<float, Layout::kDeinterleaved>(27);
  Register<double, Layout::kDeinterleaved>(26);
  return 0;
}();

}  // namespace
