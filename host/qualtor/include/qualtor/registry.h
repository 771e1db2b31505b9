#pragma once
// The host's unit-test registry: libraries register a factory for their test module by name; the
// host lists the names and creates a module to run its suites.

#include <string>
#include <vector>

#if defined(_WIN32)
#  if defined(QUALTOR_BUILDING)
#    define QUALTOR_API __declspec(dllexport)
#  else
#    define QUALTOR_API __declspec(dllimport)
#  endif
#else
#  define QUALTOR_API __attribute__((visibility("default")))
#endif

namespace qualtor {

struct TestCase {
  std::string name;
  void (*run)();  // raises the framework's failure through the host's reporting on a mismatch
};

struct TestSuite {
  std::string name;
  std::vector<TestCase> cases;
};

struct TestModule {
  std::string name;
  std::vector<TestSuite> suites;
};

using TestModuleFactory = TestModule (*)();

// Registers `factory` under `name`; false when the name is taken or an argument is empty.
QUALTOR_API bool RegisterTestModule(char const* name, TestModuleFactory factory);
// Removes the registration of `factory` under `name`, so that a library that goes away takes its
// factory with it; false when that factory is not registered under that name.
QUALTOR_API bool UnregisterTestModule(char const* name, TestModuleFactory factory);
QUALTOR_API bool IsTestModuleRegistered(char const* name);
// The registered names, in order of registration.
QUALTOR_API std::vector<std::string> RegisteredTestModules();
// Builds the module registered under `name`; false when there is none.
QUALTOR_API bool CreateTestModule(char const* name, TestModule& module);

}  // namespace qualtor
