// Start-up and unload of the real shared library as the host does them: load it (dlopen, or
// LoadLibrary on Windows), the monitor and registry entries, the report, unload it.
#include <brenlo/debug.h>
#include <qualtor/registry.h>

#include <gtest/gtest.h>

#include <brenlo/small_block_allocator.h>

#if defined(_WIN32)
#include <windows.h>
#include <winternl.h>
#else
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The loader's calls, as the host makes them on each platform.
#if defined(_WIN32)
using Library = HMODULE;
Library Load() { return LoadLibraryA(VELSIG_LIBRARY_PATH); }
std::string LoadError() { return "LoadLibrary failed: error " + std::to_string(GetLastError()); }
void* Find(Library library, char const* name) { return reinterpret_cast<void*>(GetProcAddress(library, name)); }
bool Unload(Library library) { return FreeLibrary(library) != 0; }
bool Resident() { return GetModuleHandleA(VELSIG_LIBRARY_PATH) != nullptr; }
#else
using Library = void*;
Library Load() { return dlopen(VELSIG_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL); }
std::string LoadError() { return dlerror(); }
void* Find(Library library, char const* name) { return dlsym(library, name); }
bool Unload(Library library) { return dlclose(library) == 0; }
bool Resident() {
  void* const library = dlopen(VELSIG_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (library != nullptr) dlclose(library);
  return library != nullptr;
}
#endif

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
  Library library = Load();
  ASSERT_NE(library, nullptr) << LoadError();
  EXPECT_TRUE(Listed("velsig.IPP"));
  EXPECT_TRUE(qualtor::IsTestModuleRegistered("velsig"));

  auto const* suite_name = static_cast<char const* const*>(Find(library, "_ZN6velsig4test14MainTestModule10kSuiteNameE"));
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

  EXPECT_TRUE(Unload(library));
  EXPECT_FALSE(Listed("velsig.IPP"));
  // Really gone from the process, not kept resident.
  EXPECT_FALSE(Resident());
}

TEST(Startup, LoadingAgainRegistersTheTestModuleOnce) {
  for (int round = 0; round < 2; ++round) {
    Library library = Load();
    ASSERT_NE(library, nullptr) << LoadError();
    auto const modules = qualtor::RegisteredTestModules();
    EXPECT_EQ(std::count(modules.begin(), modules.end(), "velsig"), 1);
    EXPECT_TRUE(Listed("velsig.IPP"));
    // Two handles to one loaded library: still one registration of each kind.
    Library again = Load();
    EXPECT_EQ(again, library);
    Unload(again);
    EXPECT_TRUE(Listed("velsig.IPP"));
    Unload(library);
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
    Library library = Load();
    ASSERT_NE(library, nullptr) << LoadError();
    qualtor::TestModule module;
    ASSERT_TRUE(qualtor::CreateTestModule("velsig", module));
    EXPECT_EQ(module.name, "velsig");
    EXPECT_EQ(module.suites.size(), 7u);
    EXPECT_TRUE(Unload(library));
  }
}

#if defined(_WIN32)
// The loader's record of a loaded module, found in the process's module list.
LDR_DATA_TABLE_ENTRY const* LoaderEntry(HMODULE module) {
  PEB_LDR_DATA const* const loader = NtCurrentTeb()->ProcessEnvironmentBlock->Ldr;
  LIST_ENTRY const* const head = &loader->InMemoryOrderModuleList;
  for (LIST_ENTRY const* link = head->Flink; link != head; link = link->Flink) {
    auto const* entry = CONTAINING_RECORD(link, LDR_DATA_TABLE_ENTRY, InMemoryOrderLinks);
    if (entry->DllBase == module) return entry;
  }
  return nullptr;
}

// At process attach the library asks the loader to leave it out when threads start and end
// (DisableThreadLibraryCalls). The loader records that in the module's flags, at offset 0x68 of
// its record on x86-64, as the bit 0x40000, on Windows and on Wine alike.
TEST(Startup, LoaderLeavesTheLibraryOutOfThreadStartAndEnd) {
  constexpr std::size_t kFlagsOffset = 0x68;
  constexpr ULONG kNoThreadCalls = 0x40000;
  Library library = Load();
  ASSERT_NE(library, nullptr) << LoadError();
  LDR_DATA_TABLE_ENTRY const* const entry = LoaderEntry(library);
  ASSERT_NE(entry, nullptr);
  ULONG flags = 0;
  std::memcpy(&flags, reinterpret_cast<char const*>(entry) + kFlagsOffset, sizeof flags);
  EXPECT_NE(flags & kNoThreadCalls, 0u) << std::hex << flags;

  // A program's own modules keep their thread calls: the bit is not set for every module.
  LDR_DATA_TABLE_ENTRY const* const registry = LoaderEntry(GetModuleHandleA("qualtor.dll"));
  ASSERT_NE(registry, nullptr);
  std::memcpy(&flags, reinterpret_cast<char const*>(registry) + kFlagsOffset, sizeof flags);
  EXPECT_EQ(flags & kNoThreadCalls, 0u) << std::hex << flags;
  EXPECT_TRUE(Unload(library));
}
#else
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
    Library library = Load();
    ASSERT_NE(library, nullptr) << LoadError();
    ASSERT_TRUE(Unload(library));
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
  EXPECT_FALSE(Resident());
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
#endif  // _WIN32

}  // namespace
