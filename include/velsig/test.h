#pragma once
// The built-in self-test module, registered with the host's unit-test registry at load.

#include <velsig/export.h>

namespace velsig::test {

class MainTestModule {
 public:
  // "velsig": the name the module is registered under.
  VELSIG_API static char const* const kSuiteName;
};

}  // namespace velsig::test
