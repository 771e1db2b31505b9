// Start-up of libvelsig. The static initialisers of this file run in the order they are defined,
// after the run time's own initialisation: the diagnostics report registers with the host's debug
// monitor (its destructor, recorded with the exit list at the same moment, unregisters it at
// unload), the self-test module registers (and unregisters at unload, so that the host's registry
// never keeps a factory of an unloaded copy), and the engine selects its variant. Nothing else is
// set up or torn down.

#include "engine/dispatch.h"
#include "frame/self_test.h"
#include "ipp/debug_monitor_callbacks.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace velsig::frame {
namespace {

ipp::IppDebugMonitorCallbacks g_debug_monitor_callbacks;

struct SelfTestRegistration {
  SelfTestRegistration() : registered(RegisterSelfTestModule()) {}
  ~SelfTestRegistration() {
    if (registered) UnregisterSelfTestModule();
  }
  bool const registered;  // a module of that name from elsewhere is left alone
} const g_self_test_registration;

struct EngineInitialisation {
  EngineInitialisation() { engine::Initialise(); }  // the status (a vendor warning) is dropped
} const g_engine_initialisation;

}  // namespace
}  // namespace velsig::frame

#if defined(_WIN32)
// The library has nothing to do when threads start or end. The run time calls DllMain after the
// static initialisers above have run at process attach, and runs their exit list at detach.
BOOL APIENTRY DllMain(HMODULE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
  return TRUE;
}

// mingw-w64's DLL start-up code reaches the run time's thread-local-storage support through this
// callback, which brings a TLS directory into the DLL; the loader refuses to switch off thread
// notifications for a DLL that has one, and the call above would fail. The library keeps nothing
// per thread (the toolchain's thread_local is emulated and lives in libgcc's DLL), so the callback
// is defined as absent here and the support stays out.
extern "C" PIMAGE_TLS_CALLBACK const __dyn_tls_init_callback = nullptr;
#endif
