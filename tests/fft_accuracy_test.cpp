// FFT accuracy: the RMS relative error of every kind, direction and processor variant against a
// long-double reference at every order up to 20; and at larger orders, where a reference would
// be slow, the checks of FFTW's self-test that need none: linearity, the impulse response and the
// time shift.
#include "support/fft_harness.h"
#include "support/variants.h"
#include "transform/fft_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace velsig::testing::fft {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// (1 + sqrt(log2 N)) times the unit roundoff of the element type.
template <typename T>
double Bound(unsigned order) {
  return (1.0 + std::sqrt(static_cast<double>(order))) * (sizeof(T) == 4 ? 0x1p-24 : 0x1p-53);
}

template <class State>
unsigned OrderFor(unsigned order) {
  return order;
}

// Every state of one class (real, or complex in either precision and layout) is checked against
// one reference: the inputs are floats, which doubles hold exactly as well.
template <bool kReal, class... States>
void CheckAgainstReference(unsigned max_order) {
  for (unsigned order = 0; order <= max_order; ++order) {
    SCOPED_TRACE(::testing::Message() << "order " << order);
    std::size_t const n = std::size_t{1} << order;
    std::vector<CL> const x = RandomSignal<float>(n, 1000 + order, kReal);
    std::vector<CL> const x_ref = ReferenceForward(x, kReal);
    std::vector<CL> const s = RandomSpectrum<float>(n, 2000 + order, kReal);
    std::vector<CL> const s_ref = ReferenceInverse(s, n, kReal);
    std::tuple<Fft<States>...> states(OrderFor<States>(order)...);
    std::apply(
        [&](auto&... fft) {
          (([&](auto& f) {
             using K = typename std::decay_t<decltype(f)>::K;
             SCOPED_TRACE(K::kName);
             double const bound = Bound<typename K::T>(order);
             auto const signal = f.SignalBuffers(x);
             auto const spectrum = f.SpectrumBuffers(s);
             auto out = f.Output();
             ForEachVariant([&](int64_t) {
               f.Run(false, signal, out);
               EXPECT_LE(f.SpectrumError(out, x_ref), bound) << "forward";
               f.Run(true, spectrum, out);
               EXPECT_LE(f.SignalError(out, s_ref), bound) << "inverse";
             });
           }(fft)),
           ...);
        },
        states);
  }
}

TEST(FftAccuracy, Complex) {
  CheckAgainstReference<false, FFTState_Complex_Float_Interleaved, FFTState_Complex_Float_Deinterleaved,
                        FFTState_Complex_Double_Interleaved, FFTState_Complex_Double_Deinterleaved>(20);
}
TEST(FftAccuracy, Real) { CheckAgainstReference<true, FFTState_Float, FFTState_Double>(20); }

// A plan may differ by the variant selected when it was made (the layout of its tables); each
// variant still runs every plan. Plans made under each variant, run under each, at the orders
// where they differ on some machines (strides of the column pass a multiple of 4 KiB).
template <bool kReal, class... States>
void CheckPlansOfEveryVariant(unsigned order) {
  SCOPED_TRACE(::testing::Message() << "order " << order);
  std::size_t const n = std::size_t{1} << order;
  std::vector<CL> const x = RandomSignal<float>(n, 3000 + order, kReal);
  std::vector<CL> const x_ref = ReferenceForward(x, kReal);
  (([&] {
     using K = KindOf<States>;
     SCOPED_TRACE(K::kName);
     ForEachVariant([&](int64_t) {
       Fft<States> f(order);
       auto const signal = f.SignalBuffers(x);
       auto out = f.Output();
       ForEachVariant([&](int64_t) {
         f.Run(false, signal, out);
         EXPECT_LE(f.SpectrumError(out, x_ref), Bound<typename K::T>(order));
       });
     });
   }()),
   ...);
}

TEST(FftAccuracy, PlansOfEveryVariantServeEveryVariant) {
  for (unsigned order : {12u, 14u}) {
    CheckPlansOfEveryVariant<false, FFTState_Complex_Double_Interleaved, FFTState_Complex_Float_Deinterleaved>(order);
    CheckPlansOfEveryVariant<true, FFTState_Double>(order + 1);
  }
  // 1024 and 2048 float points, whose chunks are padded on some machines and whose transforms
  // there run from the plan's lane-order tables alone, the real transforms of 2048 and 4096
  // through them.
  for (unsigned order : {10u, 11u}) {
    CheckPlansOfEveryVariant<false, FFTState_Complex_Float_Interleaved, FFTState_Complex_Float_Deinterleaved>(order);
    CheckPlansOfEveryVariant<true, FFTState_Float>(order + 1);
  }
  // 2048 double points the same (AVX2 runs them over the stack), and the real transform of 4096.
  CheckPlansOfEveryVariant<false, FFTState_Complex_Double_Interleaved, FFTState_Complex_Double_Deinterleaved>(11);
  CheckPlansOfEveryVariant<true, FFTState_Double>(12);
}

// ---- Self-test without a reference ----------------------------------------------------------

template <class State>
class FftSelfTest : public ::testing::Test {};
using AllKinds = ::testing::Types<FFTState_Float, FFTState_Double, FFTState_Complex_Float_Interleaved,
                                  FFTState_Complex_Float_Deinterleaved, FFTState_Complex_Double_Interleaved,
                                  FFTState_Complex_Double_Deinterleaved>;
TYPED_TEST_SUITE(FftSelfTest, AllKinds);

// Setting values of a kind's buffers, signal side (N values, real for real kinds) and spectrum
// side; reading them is the harness's.
template <class State>
struct Access {
  using K = KindOf<State>;
  using T = typename K::T;
  static CL Signal(Buffers<T> const& b, std::size_t i) { return Fft<State>::SignalValue(b, i); }
  static CL Spectrum(Buffers<T> const& b, std::size_t k) { return Fft<State>::SpectrumValue(b, k); }
  static void SetSignal(Buffers<T>& b, std::size_t i, CL v) {
    if constexpr (K::kReal) {
      b.a[i] = static_cast<T>(v.real());
    } else {
      SetComplex(b, i, v);
    }
  }
  static void SetSpectrum(Buffers<T>& b, std::size_t k, CL v) {
    if constexpr (K::kReal) {
      b.a[2 * k] = static_cast<T>(v.real());
      b.a[2 * k + 1] = static_cast<T>(v.imag());
    } else {
      SetComplex(b, k, v);
    }
  }
  static void SetComplex(Buffers<T>& b, std::size_t i, CL v) {
    if (K::kDeinterleaved) {
      b.a[i] = static_cast<T>(v.real());
      b.b[i] = static_cast<T>(v.imag());
    } else {
      b.a[2 * i] = static_cast<T>(v.real());
      b.a[2 * i + 1] = static_cast<T>(v.imag());
    }
  }
};

// RMS relative difference of got(i) from want(i), i < count.
template <class Get, class Want>
double Rms(std::size_t count, Get&& got, Want&& want) {
  long double num = 0;
  long double den = 0;
  for (std::size_t i = 0; i < count; ++i) {
    CL const w = want(i);
    num += std::norm(got(i) - w);
    den += std::norm(w);
  }
  return static_cast<double>(sqrtl(num / den));
}

template <class State>
void SelfTest(unsigned order) {
  using A = Access<State>;
  using K = typename A::K;
  using T = typename A::T;
  Fft<State> fft(order);
  std::size_t const n = fft.n();
  Roots const root(n);
  std::size_t const sn = fft.spectrum_size();
  double const bound = Bound<T>(order);
  Uniform dist(order);
  CL const a(dist(), K::kReal ? 0.0 : dist());
  CL const b(dist(), K::kReal ? 0.0 : dist());
  auto transform = [&](bool inverse, Buffers<T> const& in) {
    Buffers<T> out = fft.Output();
    fft.Run(inverse, in, out);
    return out;
  };
  auto random_buffers = [&](bool spectrum, uint32_t seed) {
    Buffers<T> buf = fft.Output();
    Uniform e(seed);
    for (std::size_t i = 0; i < (spectrum ? sn : n); ++i) {
      CL const v(static_cast<T>(e()), K::kReal && !spectrum ? T(0) : static_cast<T>(e()));
      spectrum ? A::SetSpectrum(buf, i, v) : A::SetSignal(buf, i, v);
    }
    if (K::kReal && spectrum) {
      A::SetSpectrum(buf, 0, CL(A::Spectrum(buf, 0).real(), 0));
      A::SetSpectrum(buf, n / 2, CL(A::Spectrum(buf, n / 2).real(), 0));
    }
    return buf;
  };

  {
    SCOPED_TRACE("forward");
    Buffers<T> const x = random_buffers(false, 1);
    Buffers<T> const y = random_buffers(false, 2);
    Buffers<T> z = fft.Output();
    for (std::size_t i = 0; i < n; ++i) A::SetSignal(z, i, Mul(a, A::Signal(x, i)) + Mul(b, A::Signal(y, i)));
    Buffers<T> const fx = transform(false, x);
    Buffers<T> const fy = transform(false, y);
    Buffers<T> const fz = transform(false, z);
    EXPECT_LE(Rms(
                  sn, [&](std::size_t k) { return A::Spectrum(fz, k); },
                  [&](std::size_t k) { return Mul(a, A::Spectrum(fx, k)) + Mul(b, A::Spectrum(fy, k)); }),
              3 * bound)
        << "linearity";
    Buffers<T> impulse = fft.Output();
    A::SetSignal(impulse, 1, 1);
    Buffers<T> const fi = transform(false, impulse);
    EXPECT_LE(Rms(
                  sn, [&](std::size_t k) { return A::Spectrum(fi, k); },
                  [&](std::size_t k) { return root(k); }),
              bound)
        << "impulse response";
    Buffers<T> shifted = fft.Output();
    for (std::size_t i = 0; i < n; ++i) A::SetSignal(shifted, i, A::Signal(x, (i + n - 1) % n));
    Buffers<T> const fs = transform(false, shifted);
    EXPECT_LE(Rms(
                  sn, [&](std::size_t k) { return A::Spectrum(fs, k); },
                  [&](std::size_t k) { return Mul(root(k), A::Spectrum(fx, k)); }),
              3 * bound)
        << "time shift";
  }
  {
    SCOPED_TRACE("inverse");
    Buffers<T> const x = random_buffers(true, 3);
    Buffers<T> const y = random_buffers(true, 4);
    Buffers<T> z = fft.Output();
    for (std::size_t k = 0; k < sn; ++k) A::SetSpectrum(z, k, Mul(a, A::Spectrum(x, k)) + Mul(b, A::Spectrum(y, k)));
    Buffers<T> const fx = transform(true, x);
    Buffers<T> const fy = transform(true, y);
    Buffers<T> const fz = transform(true, z);
    EXPECT_LE(Rms(
                  n, [&](std::size_t i) { return A::Signal(fz, i); },
                  [&](std::size_t i) { return Mul(a, A::Signal(fx, i)) + Mul(b, A::Signal(fy, i)); }),
              3 * bound)
        << "linearity";
    Buffers<T> impulse = fft.Output();
    A::SetSpectrum(impulse, 1, 1);
    Buffers<T> const fi = transform(true, impulse);
    long double const scale = 1.0L / static_cast<long double>(n);
    EXPECT_LE(Rms(
                  n, [&](std::size_t i) { return A::Signal(fi, i); },
                  [&](std::size_t i) {
                    // For real kinds with N > 2 the spectrum is Hermitian: X[1] = X[N - 1] = 1.
                    CL const e = std::conj(root(i)) * scale;
                    return K::kReal && n > 2 ? CL(2 * e.real(), 0) : (K::kReal ? CL(e.real(), 0) : e);
                  }),
              bound)
        << "impulse response";
    // A spectrum times w^k is the signal delayed by one sample.
    Buffers<T> delayed = fft.Output();
    for (std::size_t k = 0; k < sn; ++k) A::SetSpectrum(delayed, k, Mul(root(k), A::Spectrum(x, k)));
    if (K::kReal) A::SetSpectrum(delayed, n / 2, CL(A::Spectrum(delayed, n / 2).real(), 0));
    Buffers<T> const fd = transform(true, delayed);
    EXPECT_LE(Rms(
                  n, [&](std::size_t i) { return A::Signal(fd, i); },
                  [&](std::size_t i) { return A::Signal(fx, (i + n - 1) % n); }),
              3 * bound)
        << "time shift";
  }
}

// Small orders check the checks; the large ones are beyond the reference comparison.
TYPED_TEST(FftSelfTest, LinearityImpulseAndShift) {
  std::vector<unsigned> orders = {1, 2, 5, 9, 14};
  if (!kSanitized) orders.push_back(22);
  for (unsigned order : orders) {
    SCOPED_TRACE(::testing::Message() << "order " << order);
    SelfTest<TypeParam>(order);
  }
}

}  // namespace
}  // namespace velsig::testing::fft
