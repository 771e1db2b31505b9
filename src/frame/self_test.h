#pragma once
// The self-test module and its registration.

namespace velsig::frame {

// Registers the module under MainTestModule::kSuiteName unless a module of that name is already
// registered in this process (the registry outlives loads and unloads of the library).
void RegisterSelfTestModuleOnce();

}  // namespace velsig::frame
