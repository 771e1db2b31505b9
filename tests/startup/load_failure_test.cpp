// Loading libvelsig.so while the heap is exhausted: this process's operator new fails at a planned
// allocation, one after another, while the library loads. The load must go through (the host's
// process does not end), the library must work, and unloading must leave no entry behind, in the
// debug monitor or in the test registry, whichever registrations the failure cost.
#include <brenlo/debug.h>
#include <qualtor/registry.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<long long> g_successes_before_failure{-1};
std::atomic<bool> g_failed{false};

bool PlannedFailure() {
  long long left = g_successes_before_failure.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (g_successes_before_failure.compare_exchange_weak(left, left - 1)) {
      if (left == 0) g_failed = true;
      return left == 0;
    }
  }
  return false;
}

}  // namespace

void* operator new(std::size_t size) {
  if (PlannedFailure()) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

bool Listed(char const* name) {
  auto const names = brenlo::debug::ListDebugMonitorEntries();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Loads the library once and keeps every other shared object that came with it loaded for good, so
// that the planned failures meet the library's own start-up, not its dependencies' first load.
void KeepDependenciesLoaded() {
  void* library = dlopen(VELSIG_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  std::vector<std::string> loaded;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* names) {
        if (info->dlpi_name != nullptr && *info->dlpi_name != '\0') {
          static_cast<std::vector<std::string>*>(names)->push_back(info->dlpi_name);
        }
        return 0;
      },
      &loaded);
  for (std::string const& name : loaded) {
    if (name != VELSIG_LIBRARY_PATH) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
  }
  EXPECT_EQ(dlclose(library), 0);
}

TEST(LoadUnderMemoryExhaustion, EveryAllocationAtLoadMayFail) {
  KeepDependenciesLoaded();
  int failures = 0;
  for (long long k = 0;; ++k) {
    SCOPED_TRACE("failure after " + std::to_string(k) + " allocations");
    ASSERT_LT(k, 1000);
    g_failed = false;
    g_successes_before_failure = k;
    void* library = dlopen(VELSIG_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    g_successes_before_failure = -1;
    bool const failed = g_failed;
    ASSERT_NE(library, nullptr) << dlerror();
    auto* const malloc_float = reinterpret_cast<float* (*)(unsigned int)>(dlsym(library, "_ZN6velsig7utility12Malloc_FloatEj"));
    auto* const free_float = reinterpret_cast<void (*)(float*)>(dlsym(library, "_ZN6velsig7utility4FreeEPf"));
    ASSERT_TRUE(malloc_float != nullptr && free_float != nullptr);
    float* const block = malloc_float(16);
    EXPECT_NE(block, nullptr) << "the library does not work";
    free_float(block);
    if (!failed) {  // no allocation left to fail: this load made both registrations
      EXPECT_TRUE(Listed("velsig.IPP"));
      EXPECT_TRUE(qualtor::IsTestModuleRegistered("velsig"));
    }
    EXPECT_EQ(dlclose(library), 0);
    EXPECT_FALSE(Listed("velsig.IPP"));
    EXPECT_FALSE(qualtor::IsTestModuleRegistered("velsig"));
    if (!failed) break;
    ++failures;
  }
  EXPECT_GT(failures, 0) << "the load allocated nothing";
}

}  // namespace
