#include "frame/self_test.h"

#include <velsig/test.h>

#include <qualtor/registry.h>

#include <new>

namespace velsig {

char const* const test::MainTestModule::kSuiteName = "velsig";

namespace frame {
namespace {

qualtor::TestModule CreateSelfTestModule() {
  qualtor::TestModule module;
  module.name = test::MainTestModule::kSuiteName;
  module.suites = SelfTestSuites();
  return module;
}

}  // namespace

// Runs at load, where an exception would end the host's process: without memory for the entry the
// library goes on unregistered.
bool RegisterSelfTestModule() {
  try {
    return qualtor::RegisterTestModule(test::MainTestModule::kSuiteName, &CreateSelfTestModule);
  } catch (std::bad_alloc const&) {
    return false;
  }
}

void UnregisterSelfTestModule() {
  qualtor::UnregisterTestModule(test::MainTestModule::kSuiteName, &CreateSelfTestModule);
}

}  // namespace frame
}  // namespace velsig
