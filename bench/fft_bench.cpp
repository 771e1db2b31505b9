// Power-of-two FFTs against FFTW 3: real (r2c, c2r), complex interleaved and complex split (the
// guru split interface; its inverse exchanges real and imaginary arrays), forward and inverse,
// single thread. FFTW's plans are made with FFTW_MEASURE before timing, on the same 64-byte
// aligned buffers; its c2r plans are its defaults, which may overwrite their input. Counters:
// MFLOPS = 5 N log2 N / t for complex transforms, half of that for real ones.
#include <velsig/transform.h>
#include <velsig/utility.h>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>

namespace {

using namespace velsig::transform;

enum class Layout { kReal, kComplex, kSplit };

char const* LayoutName(Layout layout) {
  switch (layout) {
    case Layout::kReal: return "real";
    case Layout::kComplex: return "complex";
    default: return "split";
  }
}

// Aligned buffers from the library's allocator, filled with random values.
template <typename T>
struct Data {
  explicit Data(std::size_t count) : p(static_cast<T*>(static_cast<void*>(velsig::utility::Malloc_Byte(
                                          static_cast<unsigned>(count * sizeof(T)))))),
                                     n(count) {}
  ~Data() { velsig::utility::Free(reinterpret_cast<unsigned char*>(p)); }
  Data(Data const&) = delete;
  void Randomise(uint32_t seed) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<T>(dist(engine));
  }
  T* p;
  std::size_t n;
};

template <typename T>
struct Buffers {
  explicit Buffers(std::size_t n) : in_a(2 * n + 2), in_b(n), out_a(2 * n + 2), out_b(n) {
    in_a.Randomise(1);
    in_b.Randomise(2);
  }
  Data<T> in_a, in_b, out_a, out_b;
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
struct StateOf<float, Layout::kSplit> { using type = FFTState_Complex_Float_Deinterleaved; };
template <>
struct StateOf<double, Layout::kSplit> { using type = FFTState_Complex_Double_Deinterleaved; };

template <typename T>
using ComplexOf = std::conditional_t<std::is_same_v<T, float>, velsig::Complex_Float, velsig::Complex_Double>;

template <typename T, Layout L>
void Velsig(benchmark::State& state, int order, bool inverse) {
  using S = typename StateOf<T, L>::type;
  std::size_t const n = std::size_t{1} << order;
  Buffers<T> b(n);
  S* fft = nullptr;
  FFTInit(&fft, static_cast<unsigned>(order));
  unsigned work_size = 0;
  FFTGetBufSize(fft, &work_size);
  unsigned char* work = work_size != 0 ? velsig::utility::Malloc_Byte(work_size) : nullptr;
  if constexpr (L == Layout::kReal) {
    if (inverse) {
      FFTFwd(b.in_a.p, b.in_a.p, fft, work);  // a valid packed spectrum
      for (auto _ : state) {
        FFTInv(b.in_a.p, b.out_a.p, fft, work);
        benchmark::ClobberMemory();
      }
    } else {
      for (auto _ : state) {
        FFTFwd(b.in_a.p, b.out_a.p, fft, work);
        benchmark::ClobberMemory();
      }
    }
  } else if constexpr (L == Layout::kComplex) {
    auto const* src = reinterpret_cast<ComplexOf<T> const*>(b.in_a.p);
    auto* dst = reinterpret_cast<ComplexOf<T>*>(b.out_a.p);
    for (auto _ : state) {
      if (inverse) {
        FFTInv(src, dst, fft, work);
      } else {
        FFTFwd(src, dst, fft, work);
      }
      benchmark::ClobberMemory();
    }
  } else {
    for (auto _ : state) {
      if (inverse) {
        FFTInv(b.in_a.p, b.in_b.p, b.out_a.p, b.out_b.p, fft, work);
      } else {
        FFTFwd(b.in_a.p, b.in_b.p, b.out_a.p, b.out_b.p, fft, work);
      }
      benchmark::ClobberMemory();
    }
  }
  Count(state, L, order);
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
    static Plan Make(Layout layout, bool inverse, int n, T* ia, T* ib, T* oa, T* ob) {              \
      unsigned const flags = FFTW_MEASURE;                                                          \
      switch (layout) {                                                                             \
        case Layout::kReal:                                                                         \
          return inverse ? X##plan_dft_c2r_1d(n, reinterpret_cast<C*>(ia), oa, flags)               \
                         : X##plan_dft_r2c_1d(n, ia, reinterpret_cast<C*>(oa), flags);              \
        case Layout::kComplex:                                                                      \
          return X##plan_dft_1d(n, reinterpret_cast<C*>(ia), reinterpret_cast<C*>(oa),              \
                                inverse ? FFTW_BACKWARD : FFTW_FORWARD, flags);                     \
        default: {                                                                                  \
          X##iodim dim{n, 1, 1};                                                                    \
          return inverse ? X##plan_guru_split_dft(1, &dim, 0, nullptr, ib, ia, ob, oa, flags)       \
                         : X##plan_guru_split_dft(1, &dim, 0, nullptr, ia, ib, oa, ob, flags);      \
        }                                                                                           \
      }                                                                                             \
    }                                                                                               \
    static void Execute(Plan p) { X##execute(p); }                                                  \
    static void Destroy(Plan p) { X##destroy_plan(p); }                                             \
  };
VELSIG_FFTW_API(float, fftwf_, fftwf_complex)
VELSIG_FFTW_API(double, fftw_, fftw_complex)
#undef VELSIG_FFTW_API

template <typename T, Layout L>
void FftwPeer(benchmark::State& state, int order, bool inverse) {
  std::size_t const n = std::size_t{1} << order;
  Buffers<T> b(n);
  auto plan = Fftw<T>::Make(L, inverse, static_cast<int>(n), b.in_a.p, b.in_b.p, b.out_a.p, b.out_b.p);
  b.in_a.Randomise(1);  // planning by measurement overwrites the arrays
  b.in_b.Randomise(2);
  for (auto _ : state) {
    Fftw<T>::Execute(plan);
    benchmark::ClobberMemory();
  }
  Count(state, L, order);
  Fftw<T>::Destroy(plan);
}

// ---- Registration ---------------------------------------------------------------------------

template <typename T, Layout L>
void Register() {
  char const* const type = std::is_same_v<T, float> ? "f32" : "f64";
  for (bool inverse : {false, true}) {
    std::string const op = std::string(inverse ? "inv_" : "fwd_") + LayoutName(L) + "_" + type;
    for (int order = 4; order <= 22; order += 2) {
      std::string const size = std::to_string(1 << order);
      benchmark::RegisterBenchmark(("fft/" + op + "/velsig/" + size).c_str(),
                                   [=](benchmark::State& s) { Velsig<T, L>(s, order, inverse); });
      benchmark::RegisterBenchmark(("fft/" + op + "/fftw/" + size).c_str(),
                                   [=](benchmark::State& s) { FftwPeer<T, L>(s, order, inverse); });
    }
  }
}

int const registered = [] {
  Register<float, Layout::kReal>();
  Register<double, Layout::kReal>();
  Register<float, Layout::kComplex>();
  Register<double, Layout::kComplex>();
  Register<float, Layout::kSplit>();
  Register<double, Layout::kSplit>();
  return 0;
}();

}  // namespace
