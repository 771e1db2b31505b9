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
  for (char const* suite : {"filter", "filter", "VectorUtils", "Dsp", "BasicMath", "Window", "ipp"}) {
    module.suites.push_back(qualtor::TestSuite{suite, {}});
  }
  return module;
}

}  // namespace

bool RegisterSelfTestModule() {
  return qualtor::RegisterTestModule(test::MainTestModule::kSuiteName, &CreateSelfTestModule);
}

void UnregisterSelfTestModule() {
  qualtor::UnregisterTestModule(test::MainTestModule::kSuiteName, &CreateSelfTestModule);
}

}  // namespace frame
}  // namespace velsig
