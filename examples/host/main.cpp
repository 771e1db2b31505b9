// velsig-host: does what the media host does with libvelsig. It loads the library at run time,
// reads the debug monitor and the test registry, exercises the library through its exported
// functions, and unloads it again, timing every step. With --self-test it runs the library's
// self-test module instead and prints each case's verdict and times.

#include <brenlo/clock.h>
#include <brenlo/debug.h>
#include <qualtor/registry.h>
#include <qualtor/runner.h>

#include <dlfcn.h>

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

// An exported function, found by its C++ name as the linker spells it.
template <typename Function>
Function* Find(void* library, char const* mangled) {
  return reinterpret_cast<Function*>(dlsym(library, mangled));
}

// The first half of a spectral process on one block of audio: a 1024-point real FFT state, its
// work buffer, the forward transform of a test tone, a change of the spectrum, the inverse, and
// a check that the block comes back as the change says.
bool SpectralRoad(void* library) {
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

// Runs every case of the library's self-test module, as a host's test runner does, and prints
// each case's verdict, its time and its trace (the times of the export and of the reference),
// and each failure; true when every case passed.
bool SelfTest(void* library) {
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
  void* library = nullptr;

  ok &= Timed("load libvelsig.so", [&] {
    library = dlopen("libvelsig.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) std::printf("  %s\n", dlerror());
    return library != nullptr;
  });
  if (library == nullptr) return 1;
  if (self_test) {
    ok &= SelfTest(library);
    ok &= Timed("unload libvelsig.so", [&] { return dlclose(library) == 0; });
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

  ok &= Timed("unload libvelsig.so", [&] { return dlclose(library) == 0; });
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
