// Loading libvelsig.so while the heap is exhausted: this process's operator new fails at a planned
// allocation, one after another, while the library loads. The load must go through (the host's
// process does not end), the library must work, and unloading must leave no entry behind, in the
// debug monitor or in the test registry, whichever registrations the failure cost. Each load is
// the first of the library in a child process of its own, as a host's first load is; the
// libraries it depends on are this executable's own and already initialised.
#include <brenlo/debug.h>
#include <qualtor/registry.h>

#include <hwy/targets.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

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

// What a child's load ended in.
enum Outcome {
  kLoadedWithoutFailure = 0,  // the plan was not reached: every allocation succeeded
  kLoadedDespiteFailure = 1,
  kNotLoaded = 2,
  kNotWorking = 3,
  kRegistrationMissing = 4,  // no allocation failed, yet an entry is missing
  kEntryLeft = 5,  // an entry outlived the unload
};

[[noreturn]] void LoadWithFailureAfter(long long successes) {
  g_successes_before_failure = successes;
  void* library = dlopen(VELSIG_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  g_successes_before_failure = -1;
  bool const failed = g_failed;
  if (library == nullptr) _exit(kNotLoaded);
  auto* const malloc_float = reinterpret_cast<float* (*)(unsigned int)>(dlsym(library, "_ZN6velsig7utility12Malloc_FloatEj"));
  auto* const free_float = reinterpret_cast<void (*)(float*)>(dlsym(library, "_ZN6velsig7utility4FreeEPf"));
  if (malloc_float == nullptr || free_float == nullptr) _exit(kNotWorking);
  float* const block = malloc_float(16);
  if (block == nullptr) _exit(kNotWorking);
  free_float(block);
  if (!failed && !(Listed("velsig.IPP") && qualtor::IsTestModuleRegistered("velsig"))) _exit(kRegistrationMissing);
  if (dlclose(library) != 0) _exit(kNotWorking);
  if (Listed("velsig.IPP") || qualtor::IsTestModuleRegistered("velsig")) _exit(kEntryLeft);
  _exit(failed ? kLoadedDespiteFailure : kLoadedWithoutFailure);
}

TEST(LoadUnderMemoryExhaustion, EveryAllocationAtLoadMayFail) {
  ASSERT_NE(hwy::SupportedTargets(), 0);  // the engine's Highway, loaded and initialised with this process
  int failures = 0;
  for (long long k = 0;; ++k) {
    ASSERT_LT(k, 1000);
    pid_t const child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) LoadWithFailureAfter(k);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the load with a failure after " << k << " allocations ended the process, signal "
                                   << WTERMSIG(status);
    int const outcome = WEXITSTATUS(status);
    ASSERT_LE(outcome, kLoadedDespiteFailure) << "failure after " << k << " allocations: outcome " << outcome;
    if (outcome == kLoadedWithoutFailure) break;
    ++failures;
  }
  EXPECT_GT(failures, 0) << "the load allocated nothing";
  std::printf("%d allocations at load, each failed in turn\n", failures);
}

}  // namespace
