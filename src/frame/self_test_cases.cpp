// The cases of the self-test module. Each runs exports on pseudo-random data of a fixed seed
// beside a plain reference of its own, times both with the host's high-precision clock (the
// times go to the case's trace), and reports through the host's failure reporting every output
// that differs from the reference by more than the case's tolerance, counted in machine epsilons
// of the element type. So a host can check, on the user's own processor, that the variant the
// engine selected computes what the plain code does.

#include "frame/self_test.h"

#include "engine/stream.h"

#include <velsig/filter.h>
#include <velsig/transform.h>
#include <velsig/utility.h>

#include <brenlo/clock.h>
#include <qualtor/runner.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace velsig::frame {
namespace {

std::atomic<bool> g_wrong_references{false};

// ---- Data, timing and comparison --------------------------------------------------------------

// Reproducible values (splitmix64).
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  double Uniform(double low, double high) { return low + (high - low) * static_cast<double>(Next() >> 11) * 0x1p-53; }

 private:
  uint64_t state_;
};

// `n` values of T drawn uniformly from [low, high] (integers: every value of the type).
template <typename T>
std::vector<T> Data(std::size_t n, uint64_t seed, double low = -100.0, double high = 100.0) {
  Random random(seed);
  std::vector<T> v(n);
  for (T& x : v) {
    if constexpr (std::is_floating_point_v<T>) {
      x = static_cast<T>(random.Uniform(low, high));
    } else {
      uint64_t const bits = random.Next();
      std::memcpy(&x, &bits, sizeof(T));
    }
  }
  return v;
}

std::string Format(char const* format, double a, double b = 0, double c = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// Runs the export and the reference once each, timed with the host's clock, and traces the times.
// For calls that change their own inputs (in place): the first run of each is the timed one.
template <typename Export, typename Reference>
void RunOnce(Export&& run_export, Reference&& run_reference) {
  uint64_t const start = brenlo::timing::HighPrecisionTicks();
  run_export();
  uint64_t const between = brenlo::timing::HighPrecisionTicks();
  run_reference();
  uint64_t const end = brenlo::timing::HighPrecisionTicks();
  qualtor::Trace(Format("velsig %.1f us, reference %.1f us", 1e6 * brenlo::timing::SecondsBetween(start, between),
                        1e6 * brenlo::timing::SecondsBetween(between, end)));
}

// The same for calls that give the same result every time: each runs once untimed first, so that
// both are timed on data in the caches.
template <typename Export, typename Reference>
void Run(Export&& run_export, Reference&& run_reference) {
  run_export();
  run_reference();
  RunOnce(run_export, run_reference);
}

// How far an output may lie from the reference: `epsilons` machine epsilons of the element
// type, relative to the reference value or to `floor` where that is larger (the scale of a
// result whose small elements carry the rounding of large ones, as a transform's do). 0 asks
// for the reference's bits (any NaN matching any NaN).
struct Tolerance {
  double epsilons = 0;
  double floor = 0;
};
constexpr Tolerance kExact{};

template <typename T>
double Allowed(T reference, Tolerance tolerance) {
  double const scale = std::max(std::fabs(static_cast<double>(reference)), tolerance.floor);
  return tolerance.epsilons * static_cast<double>(std::numeric_limits<T>::epsilon()) * scale;
}

template <typename T>
bool Agrees(T got, T reference, Tolerance tolerance) {
  if constexpr (std::is_floating_point_v<T>) {
    if (std::isnan(got) || std::isnan(reference)) return std::isnan(got) && std::isnan(reference);
    if (tolerance.epsilons == 0 || std::isinf(reference)) return std::memcmp(&got, &reference, sizeof(T)) == 0;
    return std::fabs(static_cast<double>(got) - static_cast<double>(reference)) <= Allowed(reference, tolerance);
  } else {
    return got == reference;
  }
}

// The test seam: a reference made wrong by just more than the tolerance allows.
template <typename T>
T MadeWrong(T reference, Tolerance tolerance) {
  if constexpr (std::is_floating_point_v<T>) {
    double const off = static_cast<double>(reference) + 2 * Allowed(reference, tolerance);
    T const wrong = static_cast<T>(off);
    if (wrong != reference) return wrong;
    return std::isinf(reference) ? std::numeric_limits<T>::quiet_NaN()
                                 : std::nextafter(reference, std::numeric_limits<T>::infinity());
  } else {
    return static_cast<T>(reference ^ 1);
  }
}

// Reports the outputs of `what` that differ from the reference beyond the tolerance: how many,
// and the first of them.
template <typename T>
void Expect(char const* what, std::vector<T> const& got, std::vector<T> reference, Tolerance tolerance = kExact) {
  if (g_wrong_references.load(std::memory_order_relaxed) && !reference.empty()) {
    reference[0] = MadeWrong(reference[0], tolerance);
  }
  std::size_t wrong = 0, first = 0;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    if (Agrees(got[i], reference[i], tolerance)) continue;
    if (wrong++ == 0) first = i;
  }
  if (wrong == 0) return;
  double const g = static_cast<double>(got[first]), r = static_cast<double>(reference[first]);
  double const eps = std::is_floating_point_v<T> ? static_cast<double>(std::numeric_limits<T>::epsilon()) : 1.0;
  double const scale = std::max({std::fabs(r), tolerance.floor, std::numeric_limits<double>::min()});
  qualtor::ReportFailure(std::string(what) + ": " + std::to_string(wrong) + " of " + std::to_string(reference.size()) +
                         " outputs beyond " + Format("%g", tolerance.epsilons) + " epsilons, the first at " +
                         std::to_string(first) + Format(": %.17g, reference %.17g (%.3g epsilons)", g, r,
                                                        std::fabs(g - r) / (eps * scale)));
}

template <typename T>
void Expect(char const* what, T got, T reference, Tolerance tolerance = kExact) {
  Expect(what, std::vector<T>{got}, std::vector<T>{reference}, tolerance);
}

template <typename T>
double Rms(std::vector<T> const& v) {
  long double sum = 0;
  for (T x : v) sum += static_cast<long double>(x) * x;
  return v.empty() ? 0.0 : static_cast<double>(std::sqrt(sum / v.size()));
}

constexpr std::size_t kN = 4099;  // not a multiple of any vector: every kernel's tail runs

// ---- VectorUtils: element-wise arithmetic, data movement, conversions --------------------------

void AddCase() {
  auto const a = Data<float>(kN, 1), b = Data<float>(kN, 2);
  std::vector<float> got(kN), want(kN);
  Run([&] { utility::Add(kN, a.data(), b.data(), got.data()); },
      [&] { for (std::size_t i = 0; i < kN; ++i) want[i] = a[i] + b[i]; });
  Expect("Add", got, want);
}

void DivCase() {
  auto const a = Data<float>(kN, 3, 0.5, 100.0), b = Data<float>(kN, 4);
  std::vector<float> got(kN), want(kN);
  Run([&] { utility::Div(kN, a.data(), b.data(), got.data()); },
      [&] { for (std::size_t i = 0; i < kN; ++i) want[i] = b[i] / a[i]; });
  Expect("Div", got, want);
  auto const c = Data<double>(kN, 5, 0.5, 100.0);
  std::vector<double> x = Data<double>(kN, 6), want_x = x;
  RunOnce([&] { utility::Div_InPlace(kN, c.data(), x.data()); },
      [&] { for (std::size_t i = 0; i < kN; ++i) want_x[i] = want_x[i] / c[i]; });
  Expect("Div_InPlace double", x, want_x);
}

void ComplexMulCase() {
  auto const a = Data<float>(2 * kN, 5), b = Data<float>(2 * kN, 6);
  std::vector<float> got(2 * kN), want(2 * kN);
  auto const* ca = reinterpret_cast<Complex_Float const*>(a.data());
  auto const* cb = reinterpret_cast<Complex_Float const*>(b.data());
  Run([&] { utility::Mul(kN, ca, cb, reinterpret_cast<Complex_Float*>(got.data())); },
      [&] {
        for (std::size_t i = 0; i < kN; ++i) {
          float const ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
          float const rr = ar * br, ii = ai * bi, ri = ar * bi, ir = ai * br;
          want[2 * i] = rr - ii;
          want[2 * i + 1] = ri + ir;
        }
      });
  Expect("Mul complex", got, want);
}

void ScaledInt16MulCase() {
  auto const x = Data<short>(kN, 7);
  short const c = -1234;
  int const scale = 5;
  std::vector<short> got = x, want(kN);
  RunOnce([&] { utility::MulConstant_InPlace(kN, got.data(), c, scale); },
      [&] {
        for (std::size_t i = 0; i < kN; ++i) {
          double const product = std::ldexp(static_cast<double>(c) * x[i], -scale);  // exact
          want[i] = static_cast<short>(std::clamp(std::nearbyint(product), -32768.0, 32767.0));
        }
      });
  Expect("MulConstant_InPlace 16-bit, scaled", got, want);
}

void MoveCase() {
  auto const data = Data<double>(kN + 9, 8);
  std::vector<double> got = data, want = data;
  RunOnce([&] { utility::Move(kN, got.data() + 9, got.data()); },  // overlapping, downwards
      [&] { std::memmove(want.data(), want.data() + 9, kN * sizeof(double)); });
  Expect("Move overlapping", got, want);
}

void SwapBytesCase() {
  auto const x = Data<unsigned int>(kN, 9);
  std::vector<unsigned int> got(kN), want(kN);
  Run([&] { utility::SwapBytes(kN, x.data(), got.data()); },
      [&] {
        for (std::size_t i = 0; i < kN; ++i)
          want[i] = (x[i] >> 24) | ((x[i] >> 8) & 0xFF00u) | ((x[i] << 8) & 0xFF0000u) | (x[i] << 24);
      });
  Expect("SwapBytes 32-bit", got, want);
}

void InterleaveCase() {
  auto const left = Data<float>(kN, 10), right = Data<float>(kN, 11);
  std::vector<float> got(2 * kN), want(2 * kN), back_left(kN), back_right(kN);
  Run([&] { utility::Interleave(kN, left.data(), right.data(), got.data()); },
      [&] {
        for (std::size_t i = 0; i < kN; ++i) {
          want[2 * i] = left[i];
          want[2 * i + 1] = right[i];
        }
      });
  Expect("Interleave", got, want);
  std::vector<float> want_left(kN), want_right(kN);
  Run([&] { utility::Deinterleave(kN, want.data(), back_left.data(), back_right.data()); },
      [&] {
        for (std::size_t i = 0; i < kN; ++i) {
          want_left[i] = want[2 * i];
          want_right[i] = want[2 * i + 1];
        }
      });
  Expect("Deinterleave, left", back_left, want_left);
  Expect("Deinterleave, right", back_right, want_right);
}

// Floating to integer with a scale factor and rounding to nearest, ties to even: the scaled
// value saturates at the target's range (values far beyond it are among the data).
void FloatToInt16Case() {
  auto const x = Data<float>(kN, 12, -9000.0, 9000.0);
  int const scale = -3;
  std::vector<short> got(kN), want(kN);
  Run([&] { utility::Convert(kN, x.data(), got.data(), scale, true); },
      [&] {
        for (std::size_t i = 0; i < kN; ++i) {
          float const v = std::clamp(x[i] * 8.0f, -32768.0f, 32767.0f);
          want[i] = static_cast<short>(std::nearbyint(v));
        }
      });
  Expect("Convert float to 16-bit", got, want);
}

void IntToFloatCase() {
  auto const x = Data<int>(kN, 13);
  std::vector<float> got(kN), want(kN);
  Run([&] { utility::Convert(kN, x.data(), got.data(), 5); },
      [&] { for (std::size_t i = 0; i < kN; ++i) want[i] = static_cast<float>(x[i]) * 0.03125f; });
  Expect("Convert 32-bit to float", got, want);
}

void DoubleToFloatCase() {
  auto const x = Data<double>(kN, 14, -1e39, 1e39);
  std::vector<float> got(kN), want(kN);
  double const largest = std::numeric_limits<float>::max();
  Run([&] { utility::Convert(kN, x.data(), got.data()); },
      [&] { for (std::size_t i = 0; i < kN; ++i) want[i] = static_cast<float>(std::clamp(x[i], -largest, largest)); });
  Expect("Convert double to float", got, want);
}

// ---- BasicMath: functions and reductions -------------------------------------------------------

void LnCase() {
  auto const x = Data<float>(kN, 20, 1e-6, 1e6);
  auto const y = Data<double>(kN, 21, 1e-300, 1e300);
  std::vector<float> got(kN), want(kN);
  std::vector<double> got_d(kN), want_d(kN);
  Run([&] { utility::Ln(kN, x.data(), got.data()); },
      [&] { for (std::size_t i = 0; i < kN; ++i) want[i] = static_cast<float>(std::log(static_cast<double>(x[i]))); });
  Expect("Ln float", got, want, {4});
  Run([&] { utility::Ln(kN, y.data(), got_d.data()); },
      [&] { for (std::size_t i = 0; i < kN; ++i) want_d[i] = static_cast<double>(std::log(static_cast<long double>(y[i]))); });
  Expect("Ln double", got_d, want_d, {100});
}

void ExpCase() {
  auto const x = Data<float>(kN, 22, -80.0, 80.0);
  std::vector<float> got(kN), want(kN);
  Run([&] { utility::Exp_Prec11(kN, x.data(), got.data()); },
      [&] { for (std::size_t i = 0; i < kN; ++i) want[i] = static_cast<float>(std::exp(static_cast<double>(x[i]))); });
  Expect("Exp_Prec11", got, want, {4096});  // 11 correct bits: 2^-11 is 4096 epsilons
}

void SqrAbsCase() {
  auto const x = Data<float>(kN, 23);
  std::vector<float> sqr(kN), abs(kN), want_sqr(kN), want_abs(kN);
  Run([&] {
        utility::Sqr(kN, x.data(), sqr.data());
        utility::Abs(kN, x.data(), abs.data());
      },
      [&] {
        for (std::size_t i = 0; i < kN; ++i) {
          want_sqr[i] = x[i] * x[i];
          want_abs[i] = std::fabs(x[i]);
        }
      });
  Expect("Sqr", sqr, want_sqr);
  Expect("Abs", abs, want_abs);
}

void ReductionsCase() {
  auto const x = Data<float>(kN, 24);
  float sum = 0, norm = 0, max = 0, value = 0;
  unsigned index = 0;
  double want_sum = 0, want_squares = 0;
  float want_max = x[0];
  unsigned want_index = 0;
  RunOnce([&] {
        sum = utility::Sum(kN, x.data());
        norm = utility::NormL2(kN, x.data());
        max = utility::Max(kN, x.data());
        index = utility::MaxIndex(kN, x.data(), &value);
      },
      [&] {
        for (std::size_t i = 0; i < kN; ++i) {
          want_sum += x[i];
          want_squares += static_cast<double>(x[i]) * x[i];
          if (x[i] > want_max) {
            want_max = x[i];
            want_index = static_cast<unsigned>(i);
          }
        }
      });
  // Both accumulate in double, in orders of their own: the float results may differ by a unit.
  Expect("Sum", sum, static_cast<float>(want_sum), {1});
  Expect("NormL2", norm, static_cast<float>(std::sqrt(want_squares)), {1});
  Expect("Max", max, want_max);
  Expect("MaxIndex", index, want_index);
  Expect("MaxIndex value", value, want_max);
}

void NormalizeCase() {
  auto const x = Data<float>(kN, 25);
  float const offset = 3.25f, divisor = -7.5f;
  std::vector<float> got(kN), want(kN);
  Run([&] { utility::Normalize(kN, x.data(), got.data(), offset, divisor); },
      [&] {
        float const reciprocal = 1.0f / divisor;
        for (std::size_t i = 0; i < kN; ++i) want[i] = (x[i] - offset) * reciprocal;
      });
  Expect("Normalize", got, want);
}

// ---- Dsp: transforms and spectra ---------------------------------------------------------------

// The DFT of n complex values (re, im pairs) in long double: forward unscaled, inverse by 1/n.
std::vector<long double> Dft(std::vector<long double> const& x, bool inverse) {
  std::size_t const n = x.size() / 2;
  long double const pi = 3.141592653589793238462643383279502884L;
  std::vector<long double> c(n), s(n), out(2 * n);
  for (std::size_t k = 0; k < n; ++k) {
    c[k] = std::cos(2 * pi * k / n);
    s[k] = (inverse ? 1 : -1) * std::sin(2 * pi * k / n);
  }
  for (std::size_t k = 0; k < n; ++k) {
    long double re = 0, im = 0;
    for (std::size_t j = 0, phase = 0; j < n; ++j, phase = (phase + k) % n) {
      re += x[2 * j] * c[phase] - x[2 * j + 1] * s[phase];
      im += x[2 * j] * s[phase] + x[2 * j + 1] * c[phase];
    }
    out[2 * k] = inverse ? re / n : re;
    out[2 * k + 1] = inverse ? im / n : im;
  }
  return out;
}

template <typename T>
std::vector<long double> Complex(std::vector<T> const& re, std::vector<T> const* im = nullptr) {
  std::vector<long double> z(2 * re.size());
  for (std::size_t i = 0; i < re.size(); ++i) {
    z[2 * i] = re[i];
    z[2 * i + 1] = im != nullptr ? (*im)[i] : 0;
  }
  return z;
}

template <typename T>
std::vector<T> Rounded(std::vector<long double> const& v, std::size_t first = 0, std::size_t step = 1) {
  std::vector<T> out;
  for (std::size_t i = first; i < v.size(); i += step) out.push_back(static_cast<T>(v[i]));
  return out;
}

// A transform's rounding grows with its order; its outputs are judged against the scale of the
// whole result.
template <typename T>
Tolerance TransformTolerance(std::vector<T> const& reference, unsigned order) {
  return {4.0 * (order + 1), Rms(reference)};
}

template <class State>
struct FftState {
  explicit FftState(unsigned order) {
    transform::FFTInit(&state, order);
    transform::FFTGetBufSize(state, &size);
    work.resize(size);
  }
  ~FftState() { transform::FFTFree(state); }
  unsigned char* Work() { return size == 0 ? nullptr : work.data(); }
  State* state = nullptr;
  unsigned size = 0;
  std::vector<unsigned char> work;
};

void RealFftCase() {
  constexpr unsigned kOrder = 10;
  constexpr std::size_t n = std::size_t{1} << kOrder;
  auto const x = Data<float>(n, 30, -1.0, 1.0);
  FftState<transform::FFTState_Float> fft(kOrder);
  std::vector<float> got(n + 2), want;
  Run([&] { transform::FFTFwd(x.data(), got.data(), fft.state, fft.Work()); },
      [&] {
        want = Rounded<float>(Dft(Complex(x), false));
        want.resize(n + 2);
      });
  Expect("FFTFwd real float", got, want, TransformTolerance(want, kOrder));
}

void ComplexFftCase() {
  constexpr unsigned kOrder = 9;
  constexpr std::size_t n = std::size_t{1} << kOrder;
  auto const x = Data<double>(2 * n, 31, -1.0, 1.0);
  FftState<transform::FFTState_Complex_Double_Interleaved> fft(kOrder);
  std::vector<double> got(2 * n), want;
  Run([&] {
        transform::FFTInv(reinterpret_cast<Complex_Double const*>(x.data()), reinterpret_cast<Complex_Double*>(got.data()),
                          fft.state, fft.Work());
      },
      [&] { want = Rounded<double>(Dft(std::vector<long double>(x.begin(), x.end()), true)); });
  Expect("FFTInv complex double", got, want, TransformTolerance(want, kOrder));
}

void DeinterleavedFftCase() {
  constexpr unsigned kOrder = 8;
  constexpr std::size_t n = std::size_t{1} << kOrder;
  auto const re = Data<float>(n, 32, -1.0, 1.0), im = Data<float>(n, 33, -1.0, 1.0);
  FftState<transform::FFTState_Complex_Float_Deinterleaved> fft(kOrder);
  std::vector<float> got_re(n), got_im(n), want_re, want_im;
  Run([&] { transform::FFTFwd(re.data(), im.data(), got_re.data(), got_im.data(), fft.state, fft.Work()); },
      [&] {
        std::vector<long double> const X = Dft(Complex(re, &im), false);
        want_re = Rounded<float>(X, 0, 2);
        want_im = Rounded<float>(X, 1, 2);
      });
  Tolerance const tolerance{4.0 * (kOrder + 1), std::hypot(Rms(want_re), Rms(want_im))};
  Expect("FFTFwd complex float deinterleaved, real parts", got_re, want_re, tolerance);
  Expect("FFTFwd complex float deinterleaved, imaginary parts", got_im, want_im, tolerance);
}

void SpectraCase() {
  auto const z = Data<float>(2 * kN, 34);
  auto const* c = reinterpret_cast<Complex_Float const*>(z.data());
  std::vector<float> power(kN), magnitude(kN), phase(kN), want_power(kN), want_magnitude(kN), want_phase(kN);
  Run([&] {
        utility::PowerSpectr(kN, c, power.data());
        utility::CartToPolar(kN, z.data(), magnitude.data(), phase.data());
      },
      [&] {
        for (std::size_t i = 0; i < kN; ++i) {
          double const re = z[2 * i], im = z[2 * i + 1];
          want_power[i] = static_cast<float>(re * re + im * im);
          want_magnitude[i] = static_cast<float>(std::sqrt(re * re + im * im));
          want_phase[i] = static_cast<float>(std::atan2(im, re));
        }
      });
  Expect("PowerSpectr", power, want_power, {2});
  Expect("CartToPolar magnitude", magnitude, want_magnitude, {2});
  Expect("CartToPolar phase", phase, want_phase, {4});
}

// The sum is taken in partial sums of the engine's own order: it lies within an epsilon of the
// exact sum at the scale of the sum of the products' magnitudes.
void DotProductCase() {
  auto const a = Data<float>(kN, 35, -1.0, 1.0), b = Data<float>(kN, 36, -1.0, 1.0);
  auto const c = Data<double>(kN, 37, -1.0, 1.0), d = Data<double>(kN, 38, -1.0, 1.0);
  float got = 0, want = 0;
  double got_d = 0, want_d = 0;
  long double magnitude = 0, magnitude_d = 0;
  Run([&] {
        got = utility::DotProduct(kN, a.data(), b.data());
        got_d = utility::DotProduct(kN, c.data(), d.data());
      },
      [&] {
        long double sum = 0, sum_d = 0;
        magnitude = magnitude_d = 0;
        for (std::size_t i = 0; i < kN; ++i) {
          sum += static_cast<long double>(a[i]) * b[i];
          magnitude += std::fabs(static_cast<long double>(a[i]) * b[i]);
          sum_d += static_cast<long double>(c[i]) * d[i];
          magnitude_d += std::fabs(static_cast<long double>(c[i]) * d[i]);
        }
        want = static_cast<float>(sum);
        want_d = static_cast<double>(sum_d);
      });
  Expect("DotProduct float", got, want, {1, static_cast<double>(magnitude)});
  Expect("DotProduct double", got_d, want_d, {1, static_cast<double>(magnitude_d)});
}

// Down-sampling by 5 in two blocks of lengths that are not multiples of 5 (the phase carries the
// position across), and up-sampling by 3 at phase 1: copies and zeros, to the bit.
void SampleRateCase() {
  constexpr unsigned kDown = 5, kUp = 3, kFirst = 1237;
  auto const x = Data<double>(kN, 39);
  auto const y = Data<float>(kN, 40);
  std::vector<double> down(kN / kDown + 2, -1.0), want_down(down.size(), -1.0);
  std::vector<float> up(kUp * kN), want_up(kUp * kN);
  unsigned phase = 2, up_phase = 1, want_phase = 0;
  RunOnce([&] {
        utility::DownSample(kFirst, x.data(), down.data(), kDown, &phase);
        unsigned const written = (kFirst - 2 + kDown - 1) / kDown;
        utility::DownSample(kN - kFirst, x.data() + kFirst, down.data() + written, kDown, &phase);
        utility::UpSample(kN, y.data(), up.data(), kUp, &up_phase);
      },
      [&] {
        std::size_t j = 0;
        for (std::size_t i = 2; i < kN; i += kDown) want_down[j++] = x[i];
        want_phase = static_cast<unsigned>((2 + kDown - kN % kDown) % kDown);
        for (std::size_t i = 0; i < kN; ++i) {
          for (unsigned k = 0; k < kUp; ++k) want_up[kUp * i + k] = k == 1 ? y[i] : 0.0f;
        }
      });
  Expect("DownSample in two blocks", down, want_down);
  Expect("DownSample phase after the blocks", phase, want_phase);
  Expect("UpSample", up, want_up);
}

// ---- Window: a windowed block and its spectrum -------------------------------------------------

// A tone between two bins under a Hann window, applied with Mul, then the power spectrum of its
// transform: the reference applies the same window in plain code and transforms in long double.
void HannWindowedSpectrumCase() {
  constexpr unsigned kOrder = 9;
  constexpr std::size_t n = std::size_t{1} << kOrder;
  double const pi = 3.14159265358979323846;
  std::vector<float> tone(n), window(n);
  for (std::size_t i = 0; i < n; ++i) {
    tone[i] = static_cast<float>(std::sin(2 * pi * 37.5 * static_cast<double>(i) / n));
    window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(i) / (n - 1)));
  }
  FftState<transform::FFTState_Float> fft(kOrder);
  std::vector<float> windowed(n), spectrum(n + 2), power(n / 2 + 1), want(n / 2 + 1);
  Run([&] {
        utility::Mul(n, tone.data(), window.data(), windowed.data());
        transform::FFTFwd(windowed.data(), spectrum.data(), fft.state, fft.Work());
        utility::PowerSpectr(n / 2 + 1, reinterpret_cast<Complex_Float const*>(spectrum.data()), power.data());
      },
      [&] {
        std::vector<float> plain(n);
        for (std::size_t i = 0; i < n; ++i) plain[i] = tone[i] * window[i];
        std::vector<long double> const X = Dft(Complex(plain), false);
        for (std::size_t k = 0; k <= n / 2; ++k) want[k] = static_cast<float>(X[2 * k] * X[2 * k] + X[2 * k + 1] * X[2 * k + 1]);
      });
  // The power is a square: twice the transform's relative rounding, against the peak.
  Expect("Hann-windowed power spectrum", power, want, {8.0 * (kOrder + 1), *std::max_element(want.begin(), want.end())});
}

// I0 by its power series in long double: the terms fall off once k exceeds x / 2.
long double BesselI0(long double x) {
  long double const q = x * x / 4;
  long double sum = 1, term = 1;
  for (int k = 1; k < 500 && term > sum * 1e-21L; ++k) {
    term *= q / (static_cast<long double>(k) * k);
    sum += term;
  }
  return sum;
}

// The Hann window on a block of odd length, in place (the centre is copied), against its weights
// 0.5 - 0.5 cos(2 pi n / (N - 1)) in double, rounded once.
void HannWindowCase() {
  auto const x = Data<float>(kN, 45);
  std::vector<float> got = x, want(kN);
  RunOnce([&] { utility::WindowHann(kN, got.data(), got.data()); },
          [&] {
            double const pi = 3.14159265358979323846;
            for (std::size_t i = 0; i < kN; ++i) {
              double const weight = 0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(i) / (kN - 1));
              want[i] = static_cast<float>(static_cast<double>(x[i]) * weight);
            }
            want[kN / 2] = x[kN / 2];
          });
  Expect("WindowHann", got, want, {1});
}

// The Kaiser window I0(alpha sqrt(n (N - 1 - n))) / I0(alpha (N - 1) / 2), float and double,
// against the power series of I0 in long double.
void KaiserWindowCase() {
  constexpr std::size_t n = 1001;
  constexpr float kAlpha = 0.07f;  // the shape alpha (N - 1) / 2 = 35
  auto const x = Data<float>(n, 46);
  auto const y = Data<double>(n, 47);
  std::vector<float> got(n), want(n);
  std::vector<double> got_d(n), want_d(n);
  Run([&] {
        utility::WindowKaiser(n, x.data(), got.data(), kAlpha);
        utility::WindowKaiser(n, y.data(), got_d.data(), kAlpha);
      },
      [&] {
        long double const alpha = kAlpha;
        long double const peak = BesselI0(alpha * (n - 1) / 2);
        for (std::size_t i = 0; i < n; ++i) {
          long double const weight = BesselI0(alpha * std::sqrt(static_cast<long double>(i) * (n - 1 - i))) / peak;
          want[i] = static_cast<float>(x[i] * weight);
          want_d[i] = static_cast<double>(y[i] * weight);
        }
      });
  Expect("WindowKaiser float", got, want, {1});
  Expect("WindowKaiser double", got_d, want_d, {4});
}

// ---- filter: fast convolution, running extremes, clipping --------------------------------------

// A 63-tap filter applied to 1986 samples as the product of their spectra (a 2048-point real
// transform each, complex Mul on the packed spectra, the inverse), against the direct sum.
void FastConvolutionCase() {
  constexpr unsigned kOrder = 11;
  constexpr std::size_t n = std::size_t{1} << kOrder, taps = 63, samples = n - taps + 1;
  auto const x = Data<float>(samples, 40, -1.0, 1.0), h = Data<float>(taps, 41, -1.0, 1.0);
  FftState<transform::FFTState_Float> fft(kOrder);
  std::vector<float> got(n), want(n);
  Run([&] {
        std::vector<float> xp(n + 2, 0.0f), hp(n + 2, 0.0f);
        utility::Copy(static_cast<unsigned>(samples), x.data(), xp.data());
        utility::Copy(static_cast<unsigned>(taps), h.data(), hp.data());
        transform::FFTFwd(xp.data(), xp.data(), fft.state, fft.Work());
        transform::FFTFwd(hp.data(), hp.data(), fft.state, fft.Work());
        utility::Mul_InPlace(n / 2 + 1, reinterpret_cast<Complex_Float const*>(hp.data()),
                             reinterpret_cast<Complex_Float*>(xp.data()));
        transform::FFTInv(xp.data(), got.data(), fft.state, fft.Work());
      },
      [&] {
        for (std::size_t i = 0; i < n; ++i) {
          double sum = 0;
          for (std::size_t k = 0; k < taps && k <= i; ++k) {
            if (i - k < samples) sum += static_cast<double>(h[k]) * x[i - k];
          }
          want[i] = static_cast<float>(sum);
        }
      });
  Expect("Fast convolution", got, want, {8.0 * (kOrder + 1), Rms(want)});
}

// y[i] = the largest (smallest) of x[i .. i + 7], by MaxEvery (MinEvery) over shifted blocks.
template <bool kMax>
void RunningExtremeCase() {
  constexpr std::size_t kWidth = 8, n = kN - kWidth + 1;
  auto const x = Data<float>(kN, kMax ? 42 : 43);
  std::vector<float> got(x.begin(), x.begin() + n), want(n);
  Run([&] {
        for (std::size_t shift = 1; shift < kWidth; ++shift) {
          if (kMax) {
            utility::MaxEvery(n, x.data() + shift, got.data());
          } else {
            utility::MinEvery(n, x.data() + shift, got.data());
          }
        }
      },
      [&] {
        for (std::size_t i = 0; i < n; ++i) {
          want[i] = kMax ? *std::max_element(&x[i], &x[i] + kWidth) : *std::min_element(&x[i], &x[i] + kWidth);
        }
      });
  Expect(kMax ? "Running maximum" : "Running minimum", got, want);
}

void ClippingCase() {
  auto const x = Data<double>(kN, 44);
  std::vector<double> got = x, want(kN);
  std::vector<float> clipped(x.begin(), x.end()), want_clipped(kN);
  Run([&] {
        utility::Threshold_LT_InPlace(kN, got.data(), -50.0);
        utility::Threshold_GT_InPlace(kN, got.data(), 60.0);
        utility::Trim(kN, clipped.data(), -20.0f, 30.0f);
      },
      [&] {
        for (std::size_t i = 0; i < kN; ++i) {
          want[i] = std::clamp(x[i], -50.0, 60.0);
          want_clipped[i] = std::clamp(static_cast<float>(x[i]), -20.0f, 30.0f);
        }
      });
  Expect("Threshold_LT and Threshold_GT", got, want);
  Expect("Trim", clipped, want_clipped);
}

// The full linear convolution of 1500 and 301 samples, float without a work buffer and double
// with one (the shorter signal given first), against the direct sums in long double. The export may take the product of spectra:
// its outputs are judged at the scale of the whole result.
void ConvolveCase() {
  constexpr unsigned kLong = 1500, kShort = 301, kOut = kLong + kShort - 1;
  auto const a = Data<float>(kLong, 48, -1.0, 1.0), b = Data<float>(kShort, 49, -1.0, 1.0);
  auto const c = Data<double>(kLong, 50, -1.0, 1.0), d = Data<double>(kShort, 51, -1.0, 1.0);
  std::vector<float> got(kOut), want(kOut);
  std::vector<double> got_d(kOut), want_d(kOut);
  std::vector<double> work(static_cast<std::size_t>(utility::ConvolutionWorkBufferSize(kLong, kShort)));
  Run([&] {
        utility::Convolve(kLong, a.data(), kShort, b.data(), got.data());
        utility::Convolve(kShort, d.data(), kLong, c.data(), got_d.data(), work.data());
      },
      [&] {
        for (std::size_t i = 0; i < kOut; ++i) {
          long double sum = 0, sum_d = 0;
          for (std::size_t k = i < kLong ? 0 : i - kLong + 1; k < kShort && k <= i; ++k) {
            sum += static_cast<long double>(b[k]) * a[i - k];
            sum_d += static_cast<long double>(d[k]) * c[i - k];
          }
          want[i] = static_cast<float>(sum);
          want_d[i] = static_cast<double>(sum_d);
        }
      });
  Expect("Convolve float", got, want, {24, Rms(want)});
  Expect("Convolve double", got_d, want_d, {24, Rms(want_d)});
}

// y[n] = sum_k taps[k] x[n - k], with a history of its own in the delay line: the first part in
// one block, the rest sample by sample, then the delay line read back, against the direct sum in
// double. A split signal gives the bits of one block.
void FirCase() {
  constexpr std::size_t kTaps = 47, kBlock = 3001;
  auto const taps = Data<float>(kTaps, 52, -1.0, 1.0), history = Data<float>(kTaps - 1, 53, -1.0, 1.0);
  auto const x = Data<float>(kN, 54, -1.0, 1.0);
  std::vector<float> got(kN), whole(kN), line(kTaps - 1), want(kN), want_line(x.end() - (kTaps - 1), x.end());
  RunOnce([&] {
        filter::FIRState_Float* state = nullptr;
        filter::FIRInit(&state, taps.data(), kTaps, history.data());
        filter::FIR(state, kBlock, x.data(), got.data());
        for (std::size_t i = kBlock; i < kN; ++i) got[i] = filter::FIR(state, x[i]);
        filter::FIRGetDlyLine(state, line.data());
        filter::FIRSetDlyLine(state, history.data());
        filter::FIR(state, kN, x.data(), whole.data());
        filter::FIRFree(state);
      },
      [&] {
        for (std::size_t i = 0; i < kN; ++i) {
          double sum = 0;
          for (std::size_t k = 0; k < kTaps; ++k) {
            float const input = i >= k ? x[i - k] : history[kTaps - 1 + i - k];
            sum += static_cast<double>(taps[k]) * input;
          }
          want[i] = static_cast<float>(sum);
        }
      });
  Expect("FIR in a block and sample by sample", got, want, {16, Rms(want)});
  Expect("FIR delay line after the run", line, want_line);
  Expect("FIR in one block", whole, got);
}

// The product (1 - p z^-1) over the poles, times a0: the denominator of a stable direct form.
template <typename T>
std::vector<T> DirectTaps(std::vector<double> const& poles, std::vector<double> const& numerator, double a0) {
  std::vector<double> a = {1.0};
  for (double pole : poles) {
    std::vector<double> next(a.size() + 1, 0.0);
    for (std::size_t j = 0; j < a.size(); ++j) {
      next[j] += a[j];
      next[j + 1] -= pole * a[j];
    }
    a = next;
  }
  std::vector<T> taps;
  for (double b : numerator) taps.push_back(static_cast<T>(b * a0));
  for (double c : a) taps.push_back(static_cast<T>(c * a0));
  return taps;
}

// The transposed direct form II of the header, in long double: `taps` b0 .. bN, a0 .. aN, the
// history in `d`.
template <typename T>
std::vector<T> PlainIir(std::vector<T> const& taps, std::size_t order, std::vector<long double> d,
                        std::vector<T> const& x) {
  long double const a0 = taps[order + 1];
  std::vector<T> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    long double const in = x[i], out = taps[0] / a0 * in + d[0];
    for (std::size_t j = 0; j + 1 < order; ++j) d[j] = taps[j + 1] / a0 * in - taps[order + 2 + j] / a0 * out + d[j + 1];
    d[order - 1] = taps[order] / a0 * in - taps[2 * order + 1] / a0 * out;
    y[i] = static_cast<T>(out);
  }
  return y;
}

// A direct form of order 5 in double, in place, and of order 3 in float, out of place, both with a
// history and a0 away from 1, against the recursion in long double. Poles inside 0.8 keep the
// rounding's echo short.
void DirectIirCase() {
  auto const taps = DirectTaps<double>({0.8, -0.7, 0.5, 0.3, -0.2}, {0.3, -0.5, 0.25, 0.7, -0.1, 0.4}, 1.5);
  auto const taps_f = DirectTaps<float>({0.75, -0.6, 0.4}, {0.6, -0.2, 0.3, 0.1}, 2.0);
  auto const history = Data<double>(5, 55, -1.0, 1.0);
  auto const history_f = Data<float>(3, 56, -1.0, 1.0);
  auto const x = Data<double>(kN, 57, -1.0, 1.0);
  auto const x_f = Data<float>(kN, 58, -1.0, 1.0);
  std::vector<double> got = x, want;
  std::vector<float> got_f(kN), want_f;
  RunOnce([&] {
        filter::IIRState_Double* state = nullptr;
        filter::IIRInit(&state, taps.data(), 5, history.data());
        filter::IIR_InPlace(kN, got.data(), state);
        filter::IIRFree(state);
        filter::IIRState_Float* state_f = nullptr;
        filter::IIRInit(&state_f, taps_f.data(), 3, history_f.data());
        filter::IIR(kN, x_f.data(), got_f.data(), state_f);
        filter::IIRFree(state_f);
      },
      [&] {
        want = PlainIir(taps, 5, std::vector<long double>(history.begin(), history.end()), x);
        want_f = PlainIir(taps_f, 3, std::vector<long double>(history_f.begin(), history_f.end()), x_f);
      });
  Expect("IIR direct form double", got, want, {16, Rms(want)});
  Expect("IIR direct form float", got_f, want_f, {16, Rms(want_f)});
}

// A cascade of three biquads (poles of radius 0.9 and below, each a0 away from 1) in float, the
// first part in a block and the rest sample by sample, against the sections in long double.
void BiquadCascadeCase() {
  constexpr std::size_t kSections = 3, kBlock = 2050;
  double const pi = 3.14159265358979323846;
  std::vector<float> taps;
  double const radius[kSections] = {0.9, 0.7, 0.5}, angle[kSections] = {0.2 * pi, 0.55 * pi, 0.8 * pi};
  double const numerator[kSections][3] = {{0.4, 0.3, -0.2}, {1.0, -0.6, 0.5}, {0.7, 0.2, 0.1}};
  for (std::size_t s = 0; s < kSections; ++s) {
    double const a0 = 1.25 + 0.5 * s;
    for (double b : numerator[s]) taps.push_back(static_cast<float>(b * a0));
    taps.push_back(static_cast<float>(a0));
    taps.push_back(static_cast<float>(-2 * radius[s] * std::cos(angle[s]) * a0));
    taps.push_back(static_cast<float>(radius[s] * radius[s] * a0));
  }
  auto const history = Data<float>(2 * kSections, 59, -1.0, 1.0);
  auto const x = Data<float>(kN, 60, -1.0, 1.0);
  std::vector<float> got(kN), want(kN);
  RunOnce([&] {
        filter::IIRState_Float* state = nullptr;
        filter::IIRInit_BiQuad(&state, taps.data(), kSections, history.data());
        filter::IIR(kBlock, x.data(), got.data(), state);
        for (std::size_t i = kBlock; i < kN; ++i) got[i] = filter::IIR(x[i], state);
        filter::IIRFree(state);
      },
      [&] {
        std::vector<long double> d(history.begin(), history.end());
        for (std::size_t i = 0; i < kN; ++i) {
          long double v = x[i];
          for (std::size_t s = 0; s < kSections; ++s) {
            float const* t = taps.data() + 6 * s;
            long double const a0 = t[3], out = t[0] / a0 * v + d[2 * s];
            d[2 * s] = t[1] / a0 * v - t[4] / a0 * out + d[2 * s + 1];
            d[2 * s + 1] = t[2] / a0 * v - t[5] / a0 * out;
            v = out;
          }
          want[i] = static_cast<float>(v);
        }
      });
  Expect("IIR biquad cascade", got, want, {32, Rms(want)});
}

// Resampling by 147/160 (48 kHz to 44.1 kHz) with 1470 taps, phases 5 and 17 and a history, in
// two calls that carry it across: output i is the sum over the taps of its branch, the input
// up-sampled with its sample at position upPhase of each block of 147 and the output kept at
// position downPhase of each block of 160.
void ResampleCase() {
  constexpr unsigned kUp = 147, kDown = 160, kTaps = 1470, kUpPhase = 5, kDownPhase = 17, kIterations = 24;
  constexpr std::size_t kDelay = (kTaps + kUp - 1) / kUp;
  auto const taps = Data<float>(kTaps, 61, -0.1, 0.1), x = Data<float>(kIterations * kDown, 62, -1.0, 1.0);
  auto const history = Data<float>(kDelay, 63, -1.0, 1.0);
  std::vector<float> got(kIterations * kUp), want(kIterations * kUp);
  RunOnce([&] {
        brenlo::utility::SmallBlockAllocator::vector<float> const dly(history.begin(), history.end());
        filter::MRFState_Float* state = nullptr;
        filter::MRFInit(&state, kUp, kDown, taps.data(), kTaps, dly, kUpPhase, kDownPhase);
        filter::MRFProcess(x.data(), got.data(), kIterations / 2, state);
        filter::MRFProcess(x.data() + kIterations / 2 * kDown, got.data() + kIterations / 2 * kUp, kIterations / 2,
                           state);
        filter::MRFFree(state);
      },
      [&] {
        auto const input = [&](long long k) -> double {
          return k >= 0 ? x[k] : history[static_cast<std::size_t>(static_cast<long long>(kDelay) + k)];
        };
        for (std::size_t i = 0; i < want.size(); ++i) {
          long long const m = static_cast<long long>(i * kDown + kDownPhase) - kUpPhase;  // >= 0 here
          long long const n = m / kUp, p = m % kUp;
          double sum = 0;
          for (long long t = 0; p + t * kUp < kTaps; ++t) sum += static_cast<double>(taps[p + t * kUp]) * input(n - t);
          want[i] = static_cast<float>(sum);
        }
      });
  Expect("MRF 147/160", got, want, {8, Rms(want)});
}

// ---- ipp: the engine's allocator and its block operations past the streaming size ---------------

void AlignedBlocksCase() {
  std::vector<unsigned char*> blocks;
  std::vector<unsigned> misaligned, want_misaligned;
  std::vector<unsigned char> got, want;
  RunOnce([&] {
        for (unsigned size = 1; size <= 4096; size = size * 3 + 1) {
          unsigned char* const block = utility::Malloc_Byte(size);
          misaligned.push_back(static_cast<unsigned>(reinterpret_cast<uintptr_t>(block) % 64));
          if (block != nullptr) utility::Set(size, block, static_cast<unsigned char>(size));
          blocks.push_back(block);
        }
        for (unsigned char* block : blocks) got.push_back(block != nullptr ? block[0] : 0);
        for (unsigned char* block : blocks) utility::Free(block);
      },
      [&] {
        for (unsigned size = 1; size <= 4096; size = size * 3 + 1) {
          want_misaligned.push_back(0);
          want.push_back(static_cast<unsigned char>(size));
        }
      });
  Expect("Malloc_Byte address modulo 64", misaligned, want_misaligned);
  Expect("Malloc_Byte blocks kept apart", got, want);
}

// A copy and a fill long enough to be streamed past the caches (up to 32 MiB; a processor whose
// caches make the streaming size larger checks the cached path instead).
void LongBlocksCase() {
  std::size_t const bytes = std::min<std::size_t>(engine::StreamBytes(), std::size_t{32} << 20) + 4099 * 4;
  auto const n = static_cast<unsigned>(bytes / sizeof(float));
  std::vector<float> const x = Data<float>(n, 50);
  std::vector<float> got(n), want(n), filled(n), want_filled(n);
  Run([&] {
        utility::Copy(n, x.data(), got.data());
        utility::Set(n, filled.data(), -0.5f);
      },
      [&] {
        std::memcpy(want.data(), x.data(), bytes / sizeof(float) * sizeof(float));
        std::fill(want_filled.begin(), want_filled.end(), -0.5f);
      });
  Expect("Copy of a long block", got, want);
  Expect("Set of a long block", filled, want_filled);
}

}  // namespace

std::vector<qualtor::TestSuite> SelfTestSuites() {
  return {
      {"filter",
       {{"FastConvolution", &FastConvolutionCase}, {"Convolve", &ConvolveCase}, {"FIR", &FirCase},
        {"Resample147to160", &ResampleCase}}},
      {"filter",
       {{"RunningMaximum", &RunningExtremeCase<true>}, {"RunningMinimum", &RunningExtremeCase<false>},
        {"Clipping", &ClippingCase}, {"DirectIIR", &DirectIirCase}, {"BiquadCascade", &BiquadCascadeCase}}},
      {"VectorUtils",
       {{"Add", &AddCase}, {"Div", &DivCase}, {"ComplexMul", &ComplexMulCase}, {"ScaledInt16Mul", &ScaledInt16MulCase},
        {"Move", &MoveCase}, {"SwapBytes", &SwapBytesCase}, {"Interleave", &InterleaveCase},
        {"FloatToInt16", &FloatToInt16Case}, {"IntToFloat", &IntToFloatCase}, {"DoubleToFloat", &DoubleToFloatCase}}},
      {"Dsp",
       {{"RealFFT", &RealFftCase}, {"ComplexFFT", &ComplexFftCase}, {"DeinterleavedFFT", &DeinterleavedFftCase},
        {"Spectra", &SpectraCase}, {"DotProduct", &DotProductCase}, {"SampleRate", &SampleRateCase}}},
      {"BasicMath",
       {{"Ln", &LnCase}, {"Exp", &ExpCase}, {"SqrAbs", &SqrAbsCase}, {"Reductions", &ReductionsCase},
        {"Normalize", &NormalizeCase}}},
      {"Window",
       {{"HannWindowedSpectrum", &HannWindowedSpectrumCase}, {"Hann", &HannWindowCase},
        {"Kaiser", &KaiserWindowCase}}},
      {"ipp", {{"AlignedBlocks", &AlignedBlocksCase}, {"LongBlocks", &LongBlocksCase}}},
  };
}

namespace testing {
void MakeReferencesWrong(bool wrong) { g_wrong_references.store(wrong, std::memory_order_relaxed); }
}  // namespace testing

}  // namespace velsig::frame
