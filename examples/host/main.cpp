// velsig-host: does what the media host does with libvelsig. It loads the library at run time,
// reads the debug monitor and the test registry, exercises the library through its exported
// functions, and unloads it again, timing every step.

#include <brenlo/debug.h>
#include <qualtor/registry.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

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

}  // namespace

int main() {
  bool ok = true;
  void* library = nullptr;

  ok &= Timed("load libvelsig.so", [&] {
    library = dlopen("libvelsig.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) std::printf("  %s\n", dlerror());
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
