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
// The library has nothing to do when threads start or end.
BOOL APIENTRY DllMain(HMODULE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
  return TRUE;
}
#endif
