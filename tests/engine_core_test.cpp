/*
 * Checks the engine's foundations: the argument rule, the CPUID feature mask, cache sizes, choice
 * of SIMD target and version record. Real-processor answers are compared with libgcc and Highway,
 * while the decoders are also fed hand-made registers, so their expected results don't depend on
 * the host. The cache cases pass through one global table that FakeCpuid reads. The dispatch and
 * version tests share the engine's selected target, so a test that forces another one has to put
 * the old one back.
 */
#include "engine/check.h"
#include "engine/cpu.h"
#include "engine/dispatch.h"
#include "engine/version.h"

#include <hwy/targets.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace velsig::engine {
namespace {

TEST(ArgumentRule, NullPointerBeforeLength) {
  float const a = 0;
  float b = 0;
  EXPECT_EQ(CheckArguments(1, &a, &b), kNoErr);
  EXPECT_EQ(CheckArguments(0, &a, &b), kSizeErr);
  EXPECT_EQ(CheckArguments(-1, &a, &b), kSizeErr);
  EXPECT_EQ(CheckArguments(1, &a, static_cast<float*>(nullptr)), kNullPtrErr);
  // Both arguments are bad here, and the null pointer must win; this case pins the order of the
  // two checks.
  EXPECT_EQ(CheckArguments(0, static_cast<float const*>(nullptr), &b), kNullPtrErr);
}

// Reads extended control register 0, the register-state components the OS has enabled. The
// instruction faults where the OS has not turned on XSAVE, so call it only after the mask has
// shown kCpuEnabledByOs.
uint64_t Xcr0() {
  uint32_t eax, edx;
  __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
  return (uint64_t{edx} << 32) | eax;
}

// libgcc decodes CPUID itself, independently of the engine, so it is the reference here, never
// the kernel's flag list: a kernel or hypervisor may hide flags that CPUID reports. libgcc names
// the AVX features only where the OS saves their registers, while the mask follows CPUID alone;
// for those the mask must hold at least what libgcc says, and exactly that once the OS saves
// the state they need.
TEST(CpuFeatures, MaskAgreesWithAnIndependentDecoding) {
  __builtin_cpu_init();
  uint64_t mask = 0;
  uint32_t leaf1[4] = {};
  EXPECT_EQ(GetCpuFeatures(&mask, leaf1), kNoErr);
  bool const ymm_saved = (mask & kCpuEnabledByOs) != 0;
  // The && keeps Xcr0() from running without OS support. All three bits are needed: 0xE7 & 0xE0 is
  // 0xE0 and passes, while 0x07 gives 0.
  bool const zmm_saved = ymm_saved && (Xcr0() & 0xE0) == 0xE0;  // opmask and both ZMM halves
  enum class Os { kAny, kYmm, kZmm };
  struct Named {
    char const* name;
    bool reference;
    uint64_t bit;
    Os state;
  };
// A macro, because __builtin_cpu_supports accepts only a string literal; a loop over the names
// could not call it.
#define VELSIG_FEATURE(name, bit, state) Named{name, __builtin_cpu_supports(name) != 0, bit, state}
  Named const named[] = {
      VELSIG_FEATURE("mmx", kCpuMmx, Os::kAny),          VELSIG_FEATURE("sse", kCpuSse, Os::kAny),
      VELSIG_FEATURE("sse2", kCpuSse2, Os::kAny),        VELSIG_FEATURE("sse3", kCpuSse3, Os::kAny),
      VELSIG_FEATURE("ssse3", kCpuSsse3, Os::kAny),      VELSIG_FEATURE("movbe", kCpuMovbe, Os::kAny),
      VELSIG_FEATURE("sse4.1", kCpuSse41, Os::kAny),     VELSIG_FEATURE("sse4.2", kCpuSse42, Os::kAny),
      VELSIG_FEATURE("aes", kCpuAes, Os::kAny),          VELSIG_FEATURE("pclmul", kCpuClmul, Os::kAny),
      VELSIG_FEATURE("rdrnd", kCpuRdrand, Os::kAny),     VELSIG_FEATURE("adx", kCpuAdcox, Os::kAny),
      VELSIG_FEATURE("rdseed", kCpuRdseed, Os::kAny),    VELSIG_FEATURE("prfchw", kCpuPrefetchw, Os::kAny),
      VELSIG_FEATURE("sha", kCpuSha, Os::kAny),          VELSIG_FEATURE("avx", kCpuAvx, Os::kYmm),
      VELSIG_FEATURE("f16c", kCpuF16c, Os::kYmm),        VELSIG_FEATURE("avx2", kCpuAvx2, Os::kYmm),
      VELSIG_FEATURE("avx512f", kCpuAvx512f, Os::kZmm),  VELSIG_FEATURE("avx512cd", kCpuAvx512cd, Os::kZmm),
      VELSIG_FEATURE("avx512er", kCpuAvx512er, Os::kZmm), VELSIG_FEATURE("avx512pf", kCpuAvx512pf, Os::kZmm),
      VELSIG_FEATURE("avx512bw", kCpuAvx512bw, Os::kZmm), VELSIG_FEATURE("avx512dq", kCpuAvx512dq, Os::kZmm),
      VELSIG_FEATURE("avx512vl", kCpuAvx512vl, Os::kZmm),
  };
#undef VELSIG_FEATURE
  for (Named const& n : named) {
    bool const in_mask = (mask & n.bit) != 0;
    // With YMM but not ZMM state saved, a processor with AVX-512 has avx512f in the mask while
    // libgcc denies it. That row is then not exact, and the difference is accepted.
    bool const exact = n.state == Os::kAny || (n.state == Os::kYmm && ymm_saved) || (n.state == Os::kZmm && zmm_saved);
    if (exact) {
      EXPECT_EQ(in_mask, n.reference) << n.name;
    } else if (n.reference) {
      EXPECT_TRUE(in_mask) << n.name;
    }
  }
  if (__builtin_cpu_supports("avx")) EXPECT_TRUE(ymm_saved);
  EXPECT_EQ(mask & ~uint64_t{0x7FFEFFF}, 0u) << "only bits 0 to 26, never 12";
  EXPECT_NE(leaf1[0], 0u);  // family/model/stepping
}

TEST(CpuFeatures, DecodingTakesEachBitFromItsRegister) {
  CpuidRegisters regs;
  regs.leaf1_ecx = (1u << 27) | (1u << 28);  // OSXSAVE, AVX
  // Bit 1 is SSE state and bit 2 is YMM state. Going from 0x2 to 0x7 must add kCpuEnabledByOs
  // alone; kCpuAvx is reported in both cases.
  regs.xcr0 = 0x2;                           // YMM state not enabled
  EXPECT_EQ(DecodeFeatureMask(regs), uint64_t{kCpuAvx});
  regs.xcr0 = 0x7;
  EXPECT_EQ(DecodeFeatureMask(regs), uint64_t{kCpuAvx | kCpuEnabledByOs});
  CpuidRegisters seven;
  seven.leaf7_ebx = 1u << 31;
  EXPECT_EQ(DecodeFeatureMask(seven), uint64_t{kCpuAvx512vl});
  CpuidRegisters ext;
  ext.ext1_ecx = 1u << 8;
  EXPECT_EQ(DecodeFeatureMask(ext), uint64_t{kCpuPrefetchw});
}

// A fake processor for the cache decoding: the registers of each leaf and subleaf it answers,
// zeros for every other.
struct FakeLeaf {
  uint32_t leaf, subleaf;
  CpuidLeaf registers;
};
// Global because FakeCpuid receives only a leaf and subleaf and has no other way to reach the
// table. Assign it before each decoding.
std::vector<FakeLeaf> g_fake_cpuid;

CpuidLeaf FakeCpuid(uint32_t leaf, uint32_t subleaf) {
  for (FakeLeaf const& f : g_fake_cpuid) {
    if (f.leaf == leaf && f.subleaf == subleaf) return f.registers;
  }
  // An unlisted subleaf reads as cache type 0, which in the deterministic leaves means there are
  // no more caches, so the tables need no closing entry.
  return {};
}

// A deterministic-cache-parameters subleaf: type (1 data, 2 instruction, 3 unified), level, and
// ways x line x sets bytes with one partition.
CpuidLeaf CacheLeaf(uint32_t type, uint32_t level, uint32_t ways, uint32_t line, uint32_t sets) {
  // CPUID stores ways, line size and sets each less one, and the zero partition field means one
  // partition. For 12 ways, 64-byte lines and 64 sets, the fields hold 11, 63 and 63, and the size
  // is 12 x 64 x 64 = 49152 bytes, or 48 KiB.
  return {type | (level << 5), ((ways - 1) << 22) | (line - 1), sets - 1, 0};
}

TEST(CpuFeatures, CachesDecodeFromTheLeavesOfBothVendors) {
  constexpr std::size_t kKiB = 1024;
  // In the first case the 32 KiB instruction cache must not replace the 48 KiB data cache of the
  // same level. The older leaves give L1 and L2 in KiB but L3 in units of 512 KiB, so 12 means 6
  // MiB.
  struct Case {
    char const* name;
    std::vector<FakeLeaf> leaves;
    std::size_t l1, l2, l3;
  } const cases[] = {
      {"deterministic leaf 4",
       {{0, 0, {4, 0, 0, 0}},
        {4, 0, CacheLeaf(1, 1, 12, 64, 64)},
        {4, 1, CacheLeaf(2, 1, 8, 64, 64)},
        {4, 2, CacheLeaf(3, 2, 20, 64, 1024)},
        {4, 3, CacheLeaf(3, 3, 12, 64, 49152)}},
       48 * kKiB, 1280 * kKiB, 36 * 1024 * kKiB},
      {"topology extensions, leaf 0x8000001D",
       {{0, 0, {1, 0, 0, 0}},
        {0x80000000u, 0, {0x80000020u, 0, 0, 0}},
        {0x80000001u, 0, {0, 0, 1u << 22, 0}},
        {0x8000001Du, 0, CacheLeaf(1, 1, 8, 64, 64)},
        {0x8000001Du, 1, CacheLeaf(2, 1, 8, 64, 64)},
        {0x8000001Du, 2, CacheLeaf(3, 2, 8, 64, 2048)},
        {0x8000001Du, 3, CacheLeaf(3, 3, 16, 64, 32768)}},
       32 * kKiB, 1024 * kKiB, 32 * 1024 * kKiB},
      {"older leaves 0x80000005 and 0x80000006",
       {{0x80000000u, 0, {0x80000006u, 0, 0, 0}},
        {0x80000005u, 0, {0, 0, 64u << 24, 0}},
        {0x80000006u, 0, {0, 0, 512u << 16, 12u << 18}}},
       64 * kKiB, 512 * kKiB, 6 * 1024 * kKiB},
      {"no cache described", {{0, 0, {1, 0, 0, 0}}}, 0, 0, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    g_fake_cpuid = c.leaves;
    CacheSizes const sizes = DecodeCaches(FakeCpuid);
    EXPECT_EQ(sizes.l1_data, c.l1);
    EXPECT_EQ(sizes.l2, c.l2);
    EXPECT_EQ(sizes.l3, c.l3);
    EXPECT_EQ(sizes.largest, std::max({c.l1, c.l2, c.l3}));
  }
}

TEST(CpuFeatures, CacheSizeFollowsTheVendorRule) {
  // Starts at a value no branch accepts as a failure result, so a call that fails without writing
  // its output is noticed.
  int32_t bytes = 12345;
  Status const status = GetMaxCacheSize(&bytes);
  if (IsGenuineIntel()) {
    EXPECT_TRUE(status == kNoErr ? bytes > 0 : (status == kUnknownCacheSize && bytes == 0));
  } else {
    EXPECT_EQ(status, kNotSupportedCpu);
    EXPECT_EQ(bytes, -1);
  }
}

TEST(Dispatch, InitialisationSelectsTheBestSupportedVariantEveryTime) {
  std::vector<int64_t> const supported = testing::SupportedVariants();
  ASSERT_FALSE(supported.empty());
  int64_t const portable = supported.back();  // the portable fallback always runs
  EXPECT_TRUE(portable == HWY_EMU128 || portable == HWY_SCALAR);
  Initialise();
  int64_t const first = SelectedTarget();
  EXPECT_EQ(first, supported.front());
  // Highway gives better targets lower bits, so x & -x, which keeps the lowest set bit, yields the
  // best one: 0b1100 becomes 0b0100.
  int64_t const runnable = (hwy::SupportedTargets() & HWY_TARGETS) | portable;
  EXPECT_EQ(first, runnable & -runnable);
  Initialise();
  EXPECT_EQ(SelectedTarget(), first);
  // The status reports the vendor, not whether selection worked: the checks above expect the best
  // target on other processors too.
  EXPECT_EQ(Initialise(), IsGenuineIntel() ? kNoErr : kNonIntelCpu);
}

TEST(Dispatch, ForcingIsLimitedToWhatTheProcessorRuns) {
  // Kept so the last lines can restore it; the forced target would otherwise carry over into later
  // tests in the same process.
  int64_t const selected = SelectedTarget();
  for (int64_t target : testing::SupportedVariants()) {
    EXPECT_TRUE(testing::ForceVariant(target));
    EXPECT_EQ(SelectedTarget(), target);
    // The version record must follow each forced target. The code is compared as four raw bytes,
    // without relying on a terminator.
    EXPECT_EQ(std::memcmp(GetLibraryVersion()->target_cpu, VariantCode(target), 4), 0);
  }
  // A request must name exactly one target: zero names none, and the next mask names two.
  EXPECT_FALSE(testing::ForceVariant(0));
  EXPECT_FALSE(testing::ForceVariant(HWY_AVX2 | HWY_SSE4));
  if (!(hwy::SupportedTargets() & HWY_AVX3)) EXPECT_FALSE(testing::ForceVariant(HWY_AVX3));
  EXPECT_TRUE(testing::ForceVariant(selected));
  EXPECT_EQ(SelectedTarget(), selected);
}

TEST(Version, RecordIsOurOwn) {
  LibraryVersion const* version = GetLibraryVersion();
  // ASSERT leaves the test at once, since the lines below dereference the pointer.
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version->name, "velsig-engine");
  ASSERT_NE(version->version, nullptr);
  ASSERT_NE(version->build_date, nullptr);
  EXPECT_EQ(std::strlen(version->build_date), 11u);  // "Mmm dd yyyy"
  EXPECT_EQ(std::memcmp(version->target_cpu, VariantCode(SelectedTarget()), 4), 0);
}

}  // namespace
}  // namespace velsig::engine
