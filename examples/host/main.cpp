// velsig-host: does what the media host does with velsig. It loads the library at run time,
// reads the debug monitor and the test registry, exercises the library through its exported
// functions, and unloads it again, timing every step.

#include <brenlo/debug.h>
#include <qualtor/registry.h>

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

// The library's opaque state type, as its header declares it.
namespace velsig::transform {
struct FFTState_Float;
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
bool WindowedRoad(void* library, std::vector<float> const& block, Forward forward) {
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

}  // namespace

int main() {
  bool ok = true;
  Library library = nullptr;

  ok &= Timed((std::string("load ") + kLibraryName).c_str(), [&] {
    library = Load();
    if (library == nullptr) PrintLoadError();
    return library != nullptr;
  });
  if (library == nullptr) return 1;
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
