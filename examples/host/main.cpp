// velsig-host: does what the media host does with velsig. It loads the library at run time,
// reads the debug monitor and the test registry, exercises the library through its exported
// functions, and unloads it again, timing every step. With --self-test it runs the library's
// self-test module instead and prints each case's verdict and times.

#include <brenlo/clock.h>
#include <brenlo/debug.h>
#include <qualtor/registry.h>
#include <qualtor/runner.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <brenlo/small_block_allocator.h>

// The library's opaque state types, as its header declares them.
namespace velsig::transform {
struct FFTState_Float;
}
namespace velsig::filter {
struct FIRState_Float;
struct IIRState_Float;
struct MRFState_Float;
}

namespace {

using Clock = std::chrono::steady_clock;

std::string Narrow(brenlo::UTF16String const& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Runs one step and prints how long it took.
template <typename Step>
bool Timed(char const* what, Step&& step) {
  auto const start = Clock::now();
  bool const ok = step();
  double const ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("[%s] %s (%.3f ms)\n", ok ? " ok " : "FAIL", what, ms);
  return ok;
}

void ListMonitor() {
  std::printf("  debug monitor entries:");
  for (std::string const& name : brenlo::debug::ListDebugMonitorEntries()) std::printf(" %s", name.c_str());
  std::printf("\n");
}

// The loader's calls on each platform. The library's names are the same on both: mingw-w64 spells
// C++ names as g++ does on Linux.
#if defined(_WIN32)
using Library = HMODULE;
char const kLibraryName[] = "velsig.dll";
Library Load() { return LoadLibraryA(kLibraryName); }
void PrintLoadError() { std::printf("  LoadLibrary failed: error %lu\n", GetLastError()); }
void* Symbol(Library library, char const* name) { return reinterpret_cast<void*>(GetProcAddress(library, name)); }
bool Unload(Library library) { return FreeLibrary(library) != 0; }
#else
using Library = void*;
char const kLibraryName[] = "libvelsig.so";
Library Load() { return dlopen("libvelsig.so.0", RTLD_NOW | RTLD_LOCAL); }
void PrintLoadError() { std::printf("  %s\n", dlerror()); }
void* Symbol(Library library, char const* name) { return dlsym(library, name); }
bool Unload(Library library) { return dlclose(library) == 0; }
#endif

// An exported function, found by its C++ name as the linker spells it.
template <typename Function>
Function* Find(Library library, char const* mangled) {
  return reinterpret_cast<Function*>(Symbol(library, mangled));
}

// The Overview's road through the windows and the convolution: WindowHann on the block before the
// forward transform, then PowerSpectr, whose peak stays at the tone; and the block convolved with
// a 1024-tap impulse response (a delay of 100 samples, halved), timed.
template <typename Forward>
bool WindowedRoad(Library library, std::vector<float> const& block, Forward forward) {
  auto* hann = Find<void(unsigned int, float const*, float*)>(library, "_ZN6velsig7utility10WindowHannEjPKfPf");
  auto* power = Find<void(unsigned int, void const*, float*)>(
      library, "_ZN6velsig7utility11PowerSpectrEjPKNS_13Complex_FloatEPf");
  auto* convolve = Find<void(unsigned int, float const*, unsigned int, float const*, float*)>(
      library, "_ZN6velsig7utility8ConvolveEjPKfjS2_Pf");
  if (!hann || !power || !convolve) return false;
  std::size_t const n = block.size();
  std::vector<float> windowed(n), spectrum(n + 2), powers(n / 2 + 1);
  bool ok = Timed("WindowHann, FFTFwd and PowerSpectr: the power peaks at the tone", [&] {
    hann(static_cast<unsigned>(n), block.data(), windowed.data());
    forward(windowed.data(), spectrum.data());
    power(static_cast<unsigned>(n / 2 + 1), spectrum.data(), powers.data());
    std::size_t peak = 0;
    for (std::size_t k = 0; k < powers.size(); ++k) peak = powers[k] > powers[peak] ? k : peak;
    std::printf("  strongest bin %zu, power %.1f (expected bin 48, about (N/4)^2 = 65536)\n", peak, powers[peak]);
    return peak == 48 && std::fabs(powers[peak] - 65536.0f) < 700.0f;
  });
  std::vector<float> response(1024, 0.0f), out(n + 1023);
  response[100] = 0.5f;
  ok &= Timed("Convolve of the block with a 1024-tap impulse response", [&] {
    convolve(static_cast<unsigned>(n), block.data(), 1024, response.data(), out.data());
    double worst = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      double const want = i >= 100 && i < n + 100 ? 0.5 * block[i - 100] : 0.0;
      worst = std::fmax(worst, std::fabs(out[i] - want));
    }
    std::printf("  largest difference from the delayed, halved block %.2e\n", worst);
    return worst < 1e-5;
  });
  return ok;
}

// The first half of a spectral process on one block of audio: a 1024-point real FFT state, its
// work buffer, the forward transform of a test tone, a change of the spectrum, the inverse, and
// a check that the block comes back as the change says.
bool SpectralRoad(Library library) {
  using State = velsig::transform::FFTState_Float;
  auto* init = Find<void(State**, unsigned int)>(library, "_ZN6velsig9transform7FFTInitEPPNS0_14FFTState_FloatEj");
  auto* buf_size = Find<void(State const*, unsigned int*)>(
      library, "_ZN6velsig9transform13FFTGetBufSizeEPKNS0_14FFTState_FloatEPj");
  auto* forward = Find<void(float const*, float*, State*, unsigned char*)>(
      library, "_ZN6velsig9transform6FFTFwdEPKfPfPNS0_14FFTState_FloatEPh");
  auto* inverse = Find<void(float const*, float*, State*, unsigned char*)>(
      library, "_ZN6velsig9transform6FFTInvEPKfPfPNS0_14FFTState_FloatEPh");
  auto* release = Find<void(State*)>(library, "_ZN6velsig9transform7FFTFreeEPNS0_14FFTState_FloatE");
  auto* malloc_byte = Find<unsigned char*(unsigned int)>(library, "_ZN6velsig7utility11Malloc_ByteEj");
  auto* free_byte = Find<void(unsigned char*)>(library, "_ZN6velsig7utility4FreeEPh");
  if (!init || !buf_size || !forward || !inverse || !release || !malloc_byte || !free_byte) return false;

  constexpr unsigned kOrder = 10;
  constexpr std::size_t kN = std::size_t{1} << kOrder;
  constexpr double kPi = 3.14159265358979323846;
  // A tone at bin 48 and a quieter one at bin 300; the change removes everything above bin 128.
  std::vector<float> block(kN), kept(kN);
  for (std::size_t i = 0; i < kN; ++i) {
    double const low = std::sin(2 * kPi * 48.0 * static_cast<double>(i) / kN);
    double const high = 0.25 * std::sin(2 * kPi * 300.0 * static_cast<double>(i) / kN);
    block[i] = static_cast<float>(low + high);
    kept[i] = static_cast<float>(low);
  }
  std::vector<float> spectrum(kN + 2), back(kN);
  State* state = nullptr;
  unsigned char* work = nullptr;
  unsigned int work_size = 0;
  bool ok = true;
  ok &= Timed("FFTInit, 1024-point real state", [&] {
    init(&state, kOrder);
    return state != nullptr;
  });
  ok &= Timed("FFTGetBufSize and Malloc_Byte for the work buffer", [&] {
    buf_size(state, &work_size);
    work = work_size != 0 ? malloc_byte(work_size) : nullptr;
    std::printf("  work buffer: %u bytes\n", work_size);
    return work_size == 0 || work != nullptr;
  });
  ok &= Timed("FFTFwd of the test tone", [&] {
    forward(block.data(), spectrum.data(), state, work);
    return true;
  });
  ok &= Timed("the spectrum peaks at the tone", [&] {
    std::size_t peak = 0;
    double peak_power = 0;
    for (std::size_t k = 0; k <= kN / 2; ++k) {
      double const power = double{spectrum[2 * k]} * spectrum[2 * k] + double{spectrum[2 * k + 1]} * spectrum[2 * k + 1];
      if (power > peak_power) {
        peak_power = power;
        peak = k;
      }
    }
    std::printf("  strongest bin %zu, |X| = %.1f (expected bin 48, N/2 = 512)\n", peak, std::sqrt(peak_power));
    return peak == 48 && std::fabs(std::sqrt(peak_power) - kN / 2) < 0.01;
  });
  ok &= WindowedRoad(library, block, [&](float const* src, float* dst) { forward(src, dst, state, work); });
  ok &= Timed("spectral change: bins above 128 scaled by 0", [&] {
    for (std::size_t k = 129; k <= kN / 2; ++k) spectrum[2 * k] = spectrum[2 * k + 1] = 0.0f;
    return true;
  });
  ok &= Timed("FFTInv back to the block", [&] {
    inverse(spectrum.data(), back.data(), state, work);
    return true;
  });
  ok &= Timed("the block is the tone without its upper part", [&] {
    double worst = 0;
    for (std::size_t i = 0; i < kN; ++i) worst = std::fmax(worst, std::fabs(double{back[i]} - kept[i]));
    std::printf("  largest difference %.2e\n", worst);
    return worst < 1e-5;
  });
  ok &= Timed("Free and FFTFree", [&] {
    free_byte(work);
    release(state);
    return true;
  });
  return ok;
}

// Runs `step` over the signal in host blocks of `block` input samples, times it and prints the
// throughput in million input samples per second.
template <typename Step>
bool Throughput(char const* what, std::size_t samples, Step&& step) {
  auto const start = Clock::now();
  step();
  double const s = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("[ ok ] %s (%.3f ms, %.1f million samples per second)\n", what, s * 1e3, samples / s * 1e-6);
  return true;
}

// The largest difference between a result and its plain reference, printed; within `bound`?
bool Matches(char const* what, std::vector<float> const& y, std::vector<double> const& ref, double bound) {
  double worst = 0;
  for (std::size_t i = 0; i < y.size() && i < ref.size(); ++i) worst = std::fmax(worst, std::fabs(y[i] - ref[i]));
  bool const ok = y.size() == ref.size() && worst <= bound;
  std::printf("[%s] %s: largest difference from the plain reference %.2e\n", ok ? " ok " : "FAIL", what, worst);
  return ok;
}

// The filter chain of a host on one second of 48 kHz audio in blocks of 10 ms: a 64-tap low-pass
// FIR, an 8-section biquad equaliser, and the conversion to 44.1 kHz (147/160), each checked
// against a plain evaluation in double precision.
bool FilterChain(Library library) {
  using velsig::filter::FIRState_Float;
  using velsig::filter::IIRState_Float;
  using velsig::filter::MRFState_Float;
  using HostVector = brenlo::utility::SmallBlockAllocator::vector<float>;
  auto* fir_init = Find<void(FIRState_Float**, float const*, unsigned, float const*)>(
      library, "_ZN6velsig6filter7FIRInitEPPNS0_14FIRState_FloatEPKfjS5_");
  auto* fir = Find<void(FIRState_Float*, unsigned, float const*, float*)>(
      library, "_ZN6velsig6filter3FIREPNS0_14FIRState_FloatEjPKfPf");
  auto* fir_free = Find<void(FIRState_Float*)>(library, "_ZN6velsig6filter7FIRFreeEPNS0_14FIRState_FloatE");
  auto* iir_init = Find<void(IIRState_Float**, float const*, unsigned, float const*)>(
      library, "_ZN6velsig6filter14IIRInit_BiQuadEPPNS0_14IIRState_FloatEPKfjS5_");
  auto* iir = Find<void(unsigned, float const*, float*, IIRState_Float*)>(
      library, "_ZN6velsig6filter3IIREjPKfPfPNS0_14IIRState_FloatE");
  auto* iir_free = Find<void(IIRState_Float*)>(library, "_ZN6velsig6filter7IIRFreeEPNS0_14IIRState_FloatE");
  auto* mrf_init = Find<void(MRFState_Float**, unsigned, unsigned, float const*, unsigned, HostVector const&,
                             unsigned, unsigned)>(
      library,
      "_ZN6velsig6filter7MRFInitEPPNS0_14MRFState_FloatEjjPKfjRKSt6vectorIfN6brenlo7utility19SmallBlockAllocator12"
      "StlAllocatorIfEEEjj");
  auto* mrf = Find<void(float const*, float*, unsigned, MRFState_Float*)>(
      library, "_ZN6velsig6filter10MRFProcessEPKfPfjPNS0_14MRFState_FloatE");
  auto* mrf_free = Find<void(MRFState_Float*)>(library, "_ZN6velsig6filter7MRFFreeEPNS0_14MRFState_FloatE");
  if (!fir_init || !fir || !fir_free || !iir_init || !iir || !iir_free || !mrf_init || !mrf || !mrf_free) {
    return false;
  }
  constexpr double kPi = 3.14159265358979323846;
  constexpr std::size_t kRate = 48000, kBlock = 480;
  std::vector<float> x(kRate);
  for (std::size_t i = 0; i < kRate; ++i) {
    double const t = static_cast<double>(i) / kRate;
    x[i] = static_cast<float>(0.5 * std::sin(2 * kPi * 440 * t) + 0.25 * std::sin(2 * kPi * 9000 * t) +
                              0.1 * std::sin(2 * kPi * 17000 * t));
  }
  // A windowed sinc of L taps, cutoff fc (cycles per sample), gain g.
  auto const sinc = [&](std::size_t l, double fc, double g) {
    std::vector<float> h(l);
    for (std::size_t k = 0; k < l; ++k) {
      double const m = static_cast<double>(k) - (l - 1) / 2.0;
      double const s = m == 0 ? 2 * fc : std::sin(2 * kPi * fc * m) / (kPi * m);
      h[k] = static_cast<float>(g * s * (0.54 - 0.46 * std::cos(2 * kPi * k / (l - 1))));
    }
    return h;
  };
  bool ok = true;

  // 64-tap low-pass at 4 kHz.
  std::vector<float> const lp = sinc(64, 4000.0 / kRate, 1.0);
  std::vector<float> a(kRate);
  FIRState_Float* f = nullptr;
  fir_init(&f, lp.data(), 64, nullptr);
  if (f == nullptr) return false;
  ok &= Throughput("64-tap low-pass FIR, blocks of 10 ms", kRate, [&] {
    for (std::size_t i = 0; i < kRate; i += kBlock) fir(f, kBlock, x.data() + i, a.data() + i);
  });
  fir_free(f);
  std::vector<double> ref(kRate, 0.0);
  for (std::size_t n = 0; n < kRate; ++n) {
    for (std::size_t k = 0; k < 64 && k <= n; ++k) ref[n] += double{lp[k]} * x[n - k];
  }
  ok &= Matches("FIR", a, ref, 1e-5);

  // 8 peaking sections of +-3 dB from 100 Hz up, Q = 1.
  std::vector<float> eq;
  for (int s = 0; s < 8; ++s) {
    double const w = 2 * kPi * 100.0 * std::pow(2.0, s) / kRate;
    double const gain = std::pow(10.0, (s % 2 ? -3.0 : 3.0) / 40.0), alpha = std::sin(w) / 2.0;
    for (double v : {1 + alpha * gain, -2 * std::cos(w), 1 - alpha * gain, 1 + alpha / gain, -2 * std::cos(w),
                     1 - alpha / gain}) {
      eq.push_back(static_cast<float>(v));
    }
  }
  std::vector<float> b(kRate);
  IIRState_Float* q = nullptr;
  iir_init(&q, eq.data(), 8, nullptr);
  if (q == nullptr) return false;
  ok &= Throughput("8-section biquad equaliser, blocks of 10 ms", kRate, [&] {
    for (std::size_t i = 0; i < kRate; i += kBlock) iir(kBlock, a.data() + i, b.data() + i, q);
  });
  iir_free(q);
  std::vector<double> d(16, 0.0);
  for (std::size_t n = 0; n < kRate; ++n) {
    double v = a[n];
    for (int s = 0; s < 8; ++s) {
      float const* t = eq.data() + 6 * s;
      double const a0 = t[3];
      double const out = t[0] / a0 * v + d[2 * s];
      d[2 * s] = t[1] / a0 * v - t[4] / a0 * out + d[2 * s + 1];
      d[2 * s + 1] = t[2] / a0 * v - t[5] / a0 * out;
      v = out;
    }
    ref[n] = v;
  }
  ok &= Matches("biquad equaliser", b, ref, 1e-3);  // float sections near 100 Hz

  // 48 kHz to 44.1 kHz: up 147, down 160, 16 taps per phase, cutoff below 22.05 kHz.
  constexpr unsigned kUp = 147, kDown = 160, kTaps = 147 * 16;
  std::vector<float> const h = sinc(kTaps, 0.45 / kDown, kUp);
  std::size_t const iterations = kRate / kDown;
  std::vector<float> c(iterations * kUp);
  MRFState_Float* r = nullptr;
  mrf_init(&r, kUp, kDown, h.data(), kTaps, HostVector(16, 0.0f), 0, 0);
  if (r == nullptr) return false;
  ok &= Throughput("48 kHz to 44.1 kHz (147/160), blocks of 10 ms", kRate, [&] {
    for (std::size_t i = 0; i < iterations; i += 3) mrf(b.data() + i * kDown, c.data() + i * kUp, 3, r);
  });
  mrf_free(r);
  std::vector<double> out(c.size(), 0.0);
  for (std::size_t i = 0; i < c.size(); ++i) {
    std::size_t const m = i * kDown, n = m / kUp, p = m % kUp;
    for (std::size_t t = 0; p + t * kUp < kTaps && t <= n; ++t) out[i] += double{h[p + t * kUp]} * b[n - t];
  }
  ok &= Matches("sample-rate conversion", c, out, 1e-5);
  std::printf("  %zu samples at 48 kHz became %zu at 44.1 kHz\n", x.size(), c.size());
  return ok;
}

// Runs every case of the library's self-test module, as a host's test runner does, and prints
// each case's verdict, its time and its trace (the times of the export and of the reference),
// and each failure; true when every case passed.
bool SelfTest(Library library) {
  auto const* name = Find<char const* const>(library, "_ZN6velsig4test14MainTestModule10kSuiteNameE");
  qualtor::TestModule module;
  if (name == nullptr || !qualtor::CreateTestModule(*name, module)) {
    std::printf("[FAIL] no test module registered by the library\n");
    return false;
  }
  uint64_t const start = brenlo::timing::HighPrecisionTicks();
  std::vector<qualtor::CaseResult> const results = qualtor::RunTestModule(module);
  double const seconds = brenlo::timing::SecondsBetween(start, brenlo::timing::HighPrecisionTicks());
  std::size_t failed = 0;
  for (qualtor::CaseResult const& result : results) {
    std::printf("[%s] %s/%s/%s (%.3f ms)\n", result.passed() ? " ok " : "FAIL", module.name.c_str(),
                result.suite.c_str(), result.name.c_str(), 1e3 * result.seconds);
    for (std::string const& line : result.trace) std::printf("         %s\n", line.c_str());
    for (std::string const& failure : result.failures) std::printf("  failure: %s\n", failure.c_str());
    if (!result.passed()) ++failed;
  }
  std::printf("%zu cases in %zu suites, %zu failed, %.3f s in all\n", results.size(), module.suites.size(), failed,
              seconds);
  return failed == 0 && !results.empty();
}

}  // namespace

int main(int argc, char** argv) {
  bool const self_test = argc == 2 && std::strcmp(argv[1], "--self-test") == 0;
  if (argc > 1 && !self_test) {
    std::fprintf(stderr, "usage: %s [--self-test]\n", argv[0]);
    return 2;
  }
  bool ok = true;
  Library library = nullptr;

  ok &= Timed((std::string("load ") + kLibraryName).c_str(), [&] {
    library = Load();
    if (library == nullptr) PrintLoadError();
    return library != nullptr;
  });
  if (library == nullptr) return 1;
  if (self_test) {
    ok &= SelfTest(library);
    ok &= Timed((std::string("unload ") + kLibraryName).c_str(), [&] { return Unload(library); });
    return ok ? 0 : 1;
  }
  ListMonitor();

  ok &= Timed("first report request (measures the clock)", [&] {
    brenlo::UTF16StringStream stream;
    if (!brenlo::debug::WriteDebugMonitorEntry("velsig.IPP", stream)) return false;
    std::printf("----- velsig.IPP -----\n%s----------------------\n", Narrow(stream.str()).c_str());
    return true;
  });
  ok &= Timed("second report request (cached)", [&] {
    brenlo::UTF16StringStream stream;
    return brenlo::debug::WriteDebugMonitorEntry("velsig.IPP", stream) && !stream.str().empty();
  });

  ok &= Timed("test module in the registry", [&] {
    auto const* name = Find<char const* const>(library, "_ZN6velsig4test14MainTestModule10kSuiteNameE");
    qualtor::TestModule module;
    if (name == nullptr || !qualtor::CreateTestModule(*name, module)) return false;
    std::printf("  module \"%s\", suites:", module.name.c_str());
    for (auto const& suite : module.suites) std::printf(" %s", suite.name.c_str());
    std::printf("\n");
    return module.suites.size() == 7;
  });

  ok &= Timed("aligned buffers: allocate, fill and release 1 MiB", [&] {
    auto* malloc_float = Find<float*(unsigned int)>(library, "_ZN6velsig7utility12Malloc_FloatEj");
    auto* free_float = Find<void(float*)>(library, "_ZN6velsig7utility4FreeEPf");
    if (malloc_float == nullptr || free_float == nullptr) return false;
    float* block = malloc_float(262144);
    if (block == nullptr) return false;
    std::printf("  block at %p, address mod 64 = %u\n", static_cast<void*>(block),
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(block) % 64));
    std::memset(block, 0, 262144 * sizeof(float));
    bool const aligned = reinterpret_cast<std::uintptr_t>(block) % 64 == 0;
    free_float(block);
    return aligned && malloc_float(0) == nullptr;
  });

  ok &= SpectralRoad(library);
  ok &= FilterChain(library);

  ok &= Timed((std::string("unload ") + kLibraryName).c_str(), [&] { return Unload(library); });
  ListMonitor();
  bool const gone = [] {
    for (std::string const& name : brenlo::debug::ListDebugMonitorEntries()) {
      if (name == "velsig.IPP") return false;
    }
    return true;
  }();
  std::printf("[%s] \"velsig.IPP\" is gone from the monitor\n", gone ? " ok " : "FAIL");
  return ok && gone ? 0 : 1;
}
