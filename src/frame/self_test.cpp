#include "frame/self_test.h"

#include <velsig/test.h>

#include <qualtor/registry.h>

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

void RegisterSelfTestModuleOnce() {
  // The registry itself is the process-wide flag: it keeps the name after the library unloads.
  if (!qualtor::IsTestModuleRegistered(test::MainTestModule::kSuiteName)) {
    qualtor::RegisterTestModule(test::MainTestModule::kSuiteName, &CreateSelfTestModule);
  }
}

}  // namespace frame
}  // namespace velsig
