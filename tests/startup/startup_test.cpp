// Start-up and unload of libvelsig.so as the host does them: dlopen, the monitor and registry
// entries, the report, dlclose.
#include <brenlo/debug.h>
#include <qualtor/registry.h>

#include <gtest/gtest.h>

#include <brenlo/small_block_allocator.h>

#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

bool Listed(char const* name) {
  auto const names = brenlo::debug::ListDebugMonitorEntries();
  return std::find(names.begin(), names.end(), name) != names.end();
}

brenlo::UTF16String Report() {
  brenlo::UTF16StringStream stream;
  EXPECT_TRUE(brenlo::debug::WriteDebugMonitorEntry("velsig.IPP", stream));
  return stream.str();
}

std::string Narrow(brenlo::UTF16String const& text) { return std::string(text.begin(), text.end()); }

TEST(Startup, LoadRegistersAndUnloadUnregisters) {
  ASSERT_FALSE(Listed("velsig.IPP"));
  void* library = dlopen(VELSIG_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  EXPECT_TRUE(Listed("velsig.IPP"));
  EXPECT_TRUE(qualtor::IsTestModuleRegistered("velsig"));

  auto const* suite_name = static_cast<char const* const*>(dlsym(library, "_ZN6velsig4test14MainTestModule10kSuiteNameE"));
  ASSERT_NE(suite_name, nullptr);
  EXPECT_STREQ(*suite_name, "velsig");

  qualtor::TestModule module;
  ASSERT_TRUE(qualtor::CreateTestModule("velsig", module));
  std::vector<std::string> suites;
  for (auto const& suite : module.suites) suites.push_back(suite.name);
  EXPECT_EQ(suites, (std::vector<std::string>{"filter", "filter", "VectorUtils", "Dsp", "BasicMath", "Window", "ipp"}));

  auto const start = std::chrono::steady_clock::now();
  brenlo::UTF16String const first = Report();
  auto const built = std::chrono::steady_clock::now();
  brenlo::UTF16String const second = Report();
  auto const cached = std::chrono::steady_clock::now();
  EXPECT_GE(built - start, std::chrono::seconds(2));  // the clock is measured over two seconds
  // Measuring again would take two seconds more; the cached text comes back without it, however
  // loaded the machine is.
  EXPECT_LT(cached - built, std::chrono::seconds(2));
  EXPECT_EQ(first, second);
  std::string const text = Narrow(first);
  EXPECT_EQ(text.rfind("IPP Target CPU:  ", 0), 0u) << text;
  EXPECT_NE(text.find("\r\nCPU Frequency:  "), std::string::npos);
  EXPECT_NE(text.find("\r\nCPUID:  \r\n\tEAX:  0x"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

  EXPECT_EQ(dlclose(library), 0);
  EXPECT_FALSE(Listed("velsig.IPP"));
  // Really gone from the process, not kept resident.
  EXPECT_EQ(dlopen(VELSIG_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(Startup, LoadingAgainRegistersTheTestModuleOnce) {
  for (int round = 0; round < 2; ++round) {
    void* library = dlopen(VELSIG_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto const modules = qualtor::RegisteredTestModules();
    EXPECT_EQ(std::count(modules.begin(), modules.end(), "velsig"), 1);
    EXPECT_TRUE(Listed("velsig.IPP"));
    // Two handles to one loaded library: still one registration of each kind.
    void* again = dlopen(VELSIG_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    EXPECT_EQ(again, library);
    dlclose(again);
    EXPECT_TRUE(Listed("velsig.IPP"));
    dlclose(library);
    EXPECT_FALSE(Listed("velsig.IPP"));
    EXPECT_FALSE(qualtor::IsTestModuleRegistered("velsig"));
  }
  // The factory went with the library: asking for the module finds none instead of calling into
  // unmapped code.
  qualtor::TestModule module;
  EXPECT_FALSE(qualtor::CreateTestModule("velsig", module));
  EXPECT_TRUE(module.suites.empty());
}

// Each load registers afresh: the module made after a reload comes from the library loaded now.
TEST(Startup, ModuleOfAReloadedLibraryIsItsOwn) {
  for (int round = 0; round < 2; ++round) {
    void* library = dlopen(VELSIG_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    qualtor::TestModule module;
    ASSERT_TRUE(qualtor::CreateTestModule("velsig", module));
    EXPECT_EQ(module.name, "velsig");
    EXPECT_EQ(module.suites.size(), 7u);
    EXPECT_EQ(dlclose(library), 0);
  }
}

// The resident size of this process, in bytes.
long long ResidentBytes() {
  long long pages = 0, resident = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  int const read = std::fscanf(statm, "%lld %lld", &pages, &resident);
  std::fclose(statm);
  return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

// Loading and unloading again and again leaves nothing behind: no registration, no small block,
// no heap in use and no growth of the process. (Under AddressSanitizer the heap is its own and
// freed blocks wait in quarantine, so there LeakSanitizer does the counting.)
TEST(Startup, AThousandLoadsLeaveNothingBehind) {
  auto const load_and_unload = [] {
    void* library = dlopen(VELSIG_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    ASSERT_EQ(dlclose(library), 0);
  };
  for (int i = 0; i < 20; ++i) load_and_unload();  // the loader's and the run time's first-use caches
  auto const entries = brenlo::debug::ListDebugMonitorEntries();
  auto const modules = qualtor::RegisteredTestModules();
  unsigned long long const small_blocks = brenlo::utility::SmallBlockAllocator::OutstandingBytes();
  std::size_t const heap = mallinfo2().uordblks;
  long long const resident = ResidentBytes();
  for (int i = 0; i < 1000; ++i) {
    load_and_unload();
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_EQ(brenlo::debug::ListDebugMonitorEntries(), entries);
  EXPECT_EQ(qualtor::RegisteredTestModules(), modules);
  EXPECT_EQ(brenlo::utility::SmallBlockAllocator::OutstandingBytes(), small_blocks);
  EXPECT_EQ(dlopen(VELSIG_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
#if !defined(__SANITIZE_ADDRESS__)
  // A block of 16 bytes kept per load would be 16,000 bytes by now; a mapping kept per load, the
  // library's size each time.
  EXPECT_LT(static_cast<long long>(mallinfo2().uordblks) - static_cast<long long>(heap), 16000);
  ASSERT_GT(resident, 0);
  EXPECT_LT(ResidentBytes() - resident, 1 << 20);
#else
  (void)heap;
  (void)resident;
#endif
}

}  // namespace
