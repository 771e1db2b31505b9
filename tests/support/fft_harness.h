#pragma once
// Test harness for the FFT states: one interface over the six kinds (the caller's layouts turned
// into complex values in long double), and a long-double reference transform.

#include <velsig/transform.h>
#include <velsig/utility.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace velsig::testing::fft {

using CL = std::complex<long double>;
using namespace velsig::transform;

// ---- The six kinds ------------------------------------------------------------------------

template <class State>
struct KindOf;

template <>
struct KindOf<FFTState_Float> {
  using T = float;
  static constexpr bool kReal = true, kDeinterleaved = false;
  static constexpr unsigned kMaxOrder = 28;
  static constexpr char const* kName = "real float";
};
template <>
struct KindOf<FFTState_Double> {
  using T = double;
  static constexpr bool kReal = true, kDeinterleaved = false;
  static constexpr unsigned kMaxOrder = 27;
  static constexpr char const* kName = "real double";
};
template <>
struct KindOf<FFTState_Complex_Float_Interleaved> {
  using T = float;
  using C = Complex_Float;
  static constexpr bool kReal = false, kDeinterleaved = false;
  static constexpr unsigned kMaxOrder = 27;
  static constexpr char const* kName = "complex float interleaved";
};
template <>
struct KindOf<FFTState_Complex_Float_Deinterleaved> {
  using T = float;
  static constexpr bool kReal = false, kDeinterleaved = true;
  static constexpr unsigned kMaxOrder = 27;
  static constexpr char const* kName = "complex float deinterleaved";
};
template <>
struct KindOf<FFTState_Complex_Double_Interleaved> {
  using T = double;
  using C = Complex_Double;
  static constexpr bool kReal = false, kDeinterleaved = false;
  static constexpr unsigned kMaxOrder = 26;
  static constexpr char const* kName = "complex double interleaved";
};
template <>
struct KindOf<FFTState_Complex_Double_Deinterleaved> {
  using T = double;
  static constexpr bool kReal = false, kDeinterleaved = true;
  static constexpr unsigned kMaxOrder = 26;
  static constexpr char const* kName = "complex double deinterleaved";
};

// The data of one call in the caller's layout: `a` is the interleaved or real array (or the real
// parts), `b` the imaginary parts of deinterleaved data.
template <typename T>
struct Buffers {
  std::vector<T> a;
  std::vector<T> b;
};

// Runs one transform on raw buffers of the state's layout (src may be dst).
template <class State, typename T = typename KindOf<State>::T>
void Transform(State* state, bool inverse, T const* src_a, T const* src_b, T* dst_a, T* dst_b, unsigned char* work) {
  using K = KindOf<State>;
  if constexpr (K::kReal) {
    (void)src_b;
    (void)dst_b;
    if (inverse) {
      FFTInv(src_a, dst_a, state, work);
    } else {
      FFTFwd(src_a, dst_a, state, work);
    }
  } else if constexpr (K::kDeinterleaved) {
    if (inverse) {
      FFTInv(src_a, src_b, dst_a, dst_b, state, work);
    } else {
      FFTFwd(src_a, src_b, dst_a, dst_b, state, work);
    }
  } else {
    using C = typename K::C;
    (void)src_b;
    (void)dst_b;
    auto const* s = reinterpret_cast<C const*>(src_a);
    auto* d = reinterpret_cast<C*>(dst_a);
    if (inverse) {
      FFTInv(s, d, state, work);
    } else {
      FFTFwd(s, d, state, work);
    }
  }
}

// A state of one kind and order with a work buffer, and conversions between long-double complex
// values and the kind's layouts. For real kinds the time signal is real (imaginary parts are
// dropped on the way in) and the spectrum is X[0] ... X[N/2].
template <class State>
class Fft {
 public:
  using K = KindOf<State>;
  using T = typename K::T;

  explicit Fft(unsigned order, std::size_t work_misalign = 0) : order_(order) {
    FFTInit(&state_, order);
    FFTGetBufSize(state_, &work_size_);
    work_storage_.assign(work_size_ + 64 + work_misalign, 0);
    auto const base = reinterpret_cast<uintptr_t>(work_storage_.data());
    work_ = work_storage_.data() + ((64 - base % 64) % 64) + work_misalign;
  }
  ~Fft() { FFTFree(state_); }
  Fft(Fft const&) = delete;
  Fft& operator=(Fft const&) = delete;

  State* state() { return state_; }
  unsigned char* work() { return work_size_ == 0 ? nullptr : work_; }
  unsigned work_size() const { return work_size_; }
  std::size_t n() const { return std::size_t{1} << order_; }
  // Complex values in the spectrum (forward output) and in the signal (forward input).
  std::size_t spectrum_size() const { return K::kReal ? n() / 2 + 1 : n(); }

  Buffers<T> SignalBuffers(std::vector<CL> const& x) const {
    Buffers<T> b;
    if constexpr (K::kReal) {
      b.a.resize(n() + 2);
      for (std::size_t i = 0; i < n(); ++i) b.a[i] = static_cast<T>(x[i].real());
    } else {
      ToComplexLayout(x, b);
    }
    return b;
  }
  Buffers<T> SpectrumBuffers(std::vector<CL> const& X) const {
    Buffers<T> b;
    if constexpr (K::kReal) {
      b.a.resize(n() + 2);
      if (n() == 1) {
        b.a[0] = static_cast<T>(X[0].real());
        return b;
      }
      for (std::size_t k = 0; k <= n() / 2; ++k) {
        b.a[2 * k] = static_cast<T>(X[k].real());
        b.a[2 * k + 1] = static_cast<T>(X[k].imag());
      }
    } else {
      ToComplexLayout(X, b);
    }
    return b;
  }
  std::vector<CL> SpectrumFrom(Buffers<T> const& b) const {
    if constexpr (K::kReal) {
      std::vector<CL> X(spectrum_size());
      for (std::size_t k = 0; k < X.size(); ++k) X[k] = CL(b.a[2 * k], b.a[2 * k + 1]);
      return X;
    } else {
      return FromComplexLayout(b);
    }
  }
  std::vector<CL> SignalFrom(Buffers<T> const& b) const {
    if constexpr (K::kReal) {
      std::vector<CL> x(n());
      for (std::size_t i = 0; i < n(); ++i) x[i] = CL(b.a[i], 0);
      return x;
    } else {
      return FromComplexLayout(b);
    }
  }

  // Values one direction writes into `a`: a real signal of n values, a real spectrum of
  // n / 2 + 1 pairs (two values for one point), or all of a complex layout's `a`.
  std::size_t OutputValues(bool inverse) const {
    if constexpr (K::kReal) return inverse ? n() : (n() == 1 ? 2 : n() + 2);
    return K::kDeinterleaved ? n() : 2 * n();
  }

  // Output buffers sized for the direction.
  Buffers<T> Output() const {
    Buffers<T> b;
    b.a.assign(K::kReal ? n() + 2 : (K::kDeinterleaved ? n() : 2 * n()), T(0));
    if constexpr (K::kDeinterleaved) b.b.assign(n(), T(0));
    return b;
  }

  // Values of the buffers: the signal (real for real kinds) and the spectrum.
  static CL SignalValue(Buffers<T> const& b, std::size_t i) {
    if constexpr (K::kReal) return CL(b.a[i], 0);
    return K::kDeinterleaved ? CL(b.a[i], b.b[i]) : CL(b.a[2 * i], b.a[2 * i + 1]);
  }
  static CL SpectrumValue(Buffers<T> const& b, std::size_t k) {
    if constexpr (K::kReal) return CL(b.a[2 * k], b.a[2 * k + 1]);
    return K::kDeinterleaved ? CL(b.a[k], b.b[k]) : CL(b.a[2 * k], b.a[2 * k + 1]);
  }

  // RMS relative error of a forward output against its reference, and of an inverse output.
  double SpectrumError(Buffers<T> const& b, std::vector<CL> const& ref) const {
    return Error(ref, [&](std::size_t k) { return SpectrumValue(b, k); });
  }
  double SignalError(Buffers<T> const& b, std::vector<CL> const& ref) const {
    return Error(ref, [&](std::size_t i) { return SignalValue(b, i); });
  }

  void Run(bool inverse, Buffers<T> const& src, Buffers<T>& dst) {
    Transform(state_, inverse, src.a.data(), src.b.empty() ? nullptr : src.b.data(), dst.a.data(),
              dst.b.empty() ? nullptr : dst.b.data(), work());
  }

  std::vector<CL> Forward(std::vector<CL> const& x) {
    Buffers<T> const src = SignalBuffers(x);
    Buffers<T> dst = Output();
    Run(false, src, dst);
    return SpectrumFrom(dst);
  }
  std::vector<CL> Inverse(std::vector<CL> const& X) {
    Buffers<T> const src = SpectrumBuffers(X);
    Buffers<T> dst = Output();
    Run(true, src, dst);
    return SignalFrom(dst);
  }

 private:
  template <class Get>
  static double Error(std::vector<CL> const& ref, Get&& get) {
    long double num = 0;
    long double den = 0;
    for (std::size_t i = 0; i < ref.size(); ++i) {
      CL const v = get(i);
      long double const dr = v.real() - ref[i].real(), di = v.imag() - ref[i].imag();
      num += dr * dr + di * di;
      den += ref[i].real() * ref[i].real() + ref[i].imag() * ref[i].imag();
    }
    return static_cast<double>(den == 0 ? sqrtl(num) : sqrtl(num / den));
  }

  void ToComplexLayout(std::vector<CL> const& x, Buffers<T>& b) const {
    if constexpr (K::kDeinterleaved) {
      b.a.resize(n());
      b.b.resize(n());
      for (std::size_t i = 0; i < n(); ++i) {
        b.a[i] = static_cast<T>(x[i].real());
        b.b[i] = static_cast<T>(x[i].imag());
      }
    } else {
      b.a.resize(2 * n());
      for (std::size_t i = 0; i < n(); ++i) {
        b.a[2 * i] = static_cast<T>(x[i].real());
        b.a[2 * i + 1] = static_cast<T>(x[i].imag());
      }
    }
  }
  std::vector<CL> FromComplexLayout(Buffers<T> const& b) const {
    std::vector<CL> x(n());
    for (std::size_t i = 0; i < n(); ++i) {
      x[i] = K::kDeinterleaved ? CL(b.a[i], b.b[i]) : CL(b.a[2 * i], b.a[2 * i + 1]);
    }
    return x;
  }

  unsigned order_;
  State* state_ = nullptr;
  unsigned work_size_ = 0;
  std::vector<unsigned char> work_storage_;
  unsigned char* work_ = nullptr;
};

// ---- Data ---------------------------------------------------------------------------------

// Reproducible uniform values in [-1, 1) (splitmix64: fast enough for millions of them).
class Uniform {
 public:
  explicit Uniform(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15u + 1) {}
  double operator()() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1p-52 - 1.0;
  }

 private:
  uint64_t state_;
};

// Random complex values that the kind's element type holds exactly (real for real kinds).
template <typename T>
std::vector<CL> RandomSignal(std::size_t n, uint32_t seed, bool real) {
  Uniform uniform(seed);
  std::vector<CL> x(n);
  for (CL& v : x) {
    T const re = static_cast<T>(uniform());
    T const im = real ? T(0) : static_cast<T>(uniform());
    v = CL(re, im);
  }
  return x;
}

// A random spectrum of a real signal: X[0] and X[N/2] real (N/2 + 1 values), or of a complex one.
template <typename T>
std::vector<CL> RandomSpectrum(std::size_t n, uint32_t seed, bool real) {
  if (!real) return RandomSignal<T>(n, seed, false);
  std::vector<CL> X = RandomSignal<T>(n / 2 + 1, seed, false);
  X[0] = CL(X[0].real(), 0);
  X[n / 2] = CL(X[n / 2].real(), 0);
  return X;
}

// Random input of one direction in the state's layout: a signal for the forward transform, a
// spectrum (of a real signal for real kinds) for the inverse.
template <class State>
Buffers<typename KindOf<State>::T> RandomInput(Fft<State> const& fft, bool inverse, uint32_t seed) {
  using K = KindOf<State>;
  using T = typename K::T;
  return inverse ? fft.SpectrumBuffers(RandomSpectrum<T>(fft.n(), seed, K::kReal))
                 : fft.SignalBuffers(RandomSignal<T>(fft.n(), seed, K::kReal));
}

// The full conjugate-symmetric spectrum of N points from X[0] ... X[N/2].
inline std::vector<CL> HermitianExtension(std::vector<CL> const& half, std::size_t n) {
  std::vector<CL> full(n);
  for (std::size_t k = 0; k < half.size() && k < n; ++k) full[k] = half[k];
  for (std::size_t k = n / 2 + 1; k < n; ++k) full[k] = std::conj(half[n - k]);
  return full;
}

// ---- Reference ----------------------------------------------------------------------------

// e^(-2 pi i k / n) in long double, straight from cosl and sinl.
inline CL Root(std::size_t k, std::size_t n) {
  long double const pi = 3.141592653589793238462643383279502884L;
  long double const angle = -2 * pi * static_cast<long double>(k % n) / static_cast<long double>(n);
  return CL(cosl(angle), sinl(angle));
}

// e^(-2 pi i k / n) for every k < n, each as the product of two values from cosl and sinl (an
// error of a few units of the long double's last place).
class Roots {
 public:
  explicit Roots(std::size_t n) : n_(n) {
    while ((std::size_t{1} << fine_bits_) * (std::size_t{1} << fine_bits_) < n) ++fine_bits_;
    for (std::size_t j = 0; j < (std::size_t{1} << fine_bits_); ++j) {
      fine_.push_back(Root(j, n));
      coarse_.push_back(Root(j << fine_bits_, n));
    }
  }
  CL operator()(std::size_t k) const {
    k %= n_;
    CL const a = coarse_[k >> fine_bits_];
    CL const b = fine_[k & ((std::size_t{1} << fine_bits_) - 1)];
    return CL(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
  }

 private:
  std::size_t n_;
  int fine_bits_ = 0;
  std::vector<CL> fine_, coarse_;
};

// Radix-2 transform in long double: forward unscaled, inverse scaled by 1/N.
inline std::vector<CL> Reference(std::vector<CL> const& input, bool inverse) {
  std::size_t const n = input.size();
  std::vector<long double> re(n), im(n);
  for (std::size_t i = 0, j = 0; i < n; ++i) {
    re[j] = input[i].real();
    im[j] = input[i].imag();
    // j = bit reversal of i + 1
    std::size_t bit = n >> 1;
    for (; bit != 0 && (j & bit); bit >>= 1) j ^= bit;
    j |= bit;
  }
  Roots const roots(n);
  std::vector<long double> wr(n / 2 + 1), wi(n / 2 + 1);
  for (std::size_t k = 0; k < wr.size(); ++k) {
    CL const w = roots(k);
    wr[k] = w.real();
    wi[k] = inverse ? -w.imag() : w.imag();
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    std::size_t const step = n / len;
    std::size_t const half = len / 2;
    for (std::size_t i = 0; i < n; i += len) {
      for (std::size_t j = 0; j < half; ++j) {
        long double const cr = wr[j * step], ci = wi[j * step];
        std::size_t const a = i + j, b = i + j + half;
        long double const vr = re[b] * cr - im[b] * ci;
        long double const vi = re[b] * ci + im[b] * cr;
        re[b] = re[a] - vr;
        im[b] = im[a] - vi;
        re[a] += vr;
        im[a] += vi;
      }
    }
  }
  std::vector<CL> out(n);
  long double const scale = inverse ? 1.0L / static_cast<long double>(n) : 1.0L;
  for (std::size_t i = 0; i < n; ++i) out[i] = CL(re[i] * scale, im[i] * scale);
  return out;
}

// The reference for a kind: forward of the signal (first N/2 + 1 values for real kinds), inverse
// of the spectrum (its Hermitian extension for real kinds).
inline std::vector<CL> ReferenceForward(std::vector<CL> const& x, bool real) {
  std::vector<CL> X = Reference(x, false);
  if (real) X.resize(x.size() / 2 + 1);
  return X;
}
inline std::vector<CL> ReferenceInverse(std::vector<CL> const& X, std::size_t n, bool real) {
  return Reference(real ? HermitianExtension(X, n) : X, true);
}

// Complex product without the library's special-value handling (which is slow in long double).
inline CL Mul(CL a, CL b) {
  return CL(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
}

// sqrt(sum |a - r|^2 / sum |r|^2).
inline double RmsRelativeError(std::vector<CL> const& a, std::vector<CL> const& r) {
  long double num = 0;
  long double den = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    long double const dr = a[i].real() - r[i].real(), di = a[i].imag() - r[i].imag();
    num += dr * dr + di * di;
    den += r[i].real() * r[i].real() + r[i].imag() * r[i].imag();
  }
  return den == 0 ? static_cast<double>(sqrtl(num)) : static_cast<double>(sqrtl(num / den));
}

}  // namespace velsig::testing::fft
