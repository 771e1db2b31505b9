#pragma once
// The self-test module and its registration.

#include <qualtor/registry.h>

#include <vector>

namespace velsig::frame {

// The module's seven suites with their cases (self_test_cases.cpp).
std::vector<qualtor::TestSuite> SelfTestSuites();

namespace testing {
// Makes the reference of every comparison the cases make wrong by just more than the comparison
// allows (true), or right again (false), so that tests see each case report the mismatch. Tests
// only.
void MakeReferencesWrong(bool wrong);
}  // namespace testing

// Registers the module's factory under MainTestModule::kSuiteName; false when the name is taken
// or memory ran out.
bool RegisterSelfTestModule();
// Withdraws the factory registered above. The registry outlives the library, so a factory left in
// it after unload would point into unmapped code.
void UnregisterSelfTestModule();

}  // namespace velsig::frame
