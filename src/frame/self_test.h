#pragma once
// The self-test module and its registration.

namespace velsig::frame {

// Registers the module's factory under MainTestModule::kSuiteName; false when the name is taken
// or memory ran out.
bool RegisterSelfTestModule();
// Withdraws the factory registered above. The registry outlives the library, so a factory left in
// it after unload would point into unmapped code.
void UnregisterSelfTestModule();

}  // namespace velsig::frame
