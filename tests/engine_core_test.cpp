#include "engine/check.h"
#include "engine/cpu.h"
#include "engine/dispatch.h"
#include "engine/version.h"

#include <hwy/targets.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace velsig::engine {
namespace {

TEST(ArgumentRule, NullPointerBeforeLength) {
  float const a = 0;
  float b = 0;
  EXPECT_EQ(CheckArguments(1, &a, &b), kNoErr);
  EXPECT_EQ(CheckArguments(0, &a, &b), kSizeErr);
  EXPECT_EQ(CheckArguments(-1, &a, &b), kSizeErr);
  EXPECT_EQ(CheckArguments(1, &a, static_cast<float*>(nullptr)), kNullPtrErr);
  EXPECT_EQ(CheckArguments(0, static_cast<float const*>(nullptr), &b), kNullPtrErr);
}

std::set<std::string> CpuinfoFlags() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("flags", 0) == 0) {
      std::istringstream words(line.substr(line.find(':') + 1));
      std::set<std::string> flags;
      for (std::string word; words >> word;) flags.insert(word);
      return flags;
    }
  }
  return {};
}

TEST(CpuFeatures, MaskAgreesWithTheKernel) {
  std::set<std::string> const flags = CpuinfoFlags();
  if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo flags";
  struct Named {
    char const* flag;
    uint64_t bit;
  } const named[] = {
      {"mmx", kCpuMmx},         {"sse", kCpuSse},           {"sse2", kCpuSse2},          {"pni", kCpuSse3},
      {"ssse3", kCpuSsse3},     {"movbe", kCpuMovbe},       {"sse4_1", kCpuSse41},       {"sse4_2", kCpuSse42},
      {"avx", kCpuAvx},         {"aes", kCpuAes},           {"pclmulqdq", kCpuClmul},    {"rdrand", kCpuRdrand},
      {"f16c", kCpuF16c},       {"avx2", kCpuAvx2},         {"adx", kCpuAdcox},          {"rdseed", kCpuRdseed},
      {"3dnowprefetch", kCpuPrefetchw}, {"sha_ni", kCpuSha}, {"avx512f", kCpuAvx512f},   {"avx512cd", kCpuAvx512cd},
      {"avx512er", kCpuAvx512er}, {"avx512pf", kCpuAvx512pf}, {"avx512bw", kCpuAvx512bw}, {"avx512dq", kCpuAvx512dq},
      {"avx512vl", kCpuAvx512vl},
  };
  uint64_t mask = 0;
  uint32_t leaf1[4] = {};
  EXPECT_EQ(GetCpuFeatures(&mask, leaf1), kNoErr);
  for (Named const& n : named) {
    EXPECT_EQ((mask & n.bit) != 0, flags.count(n.flag) != 0) << n.flag;
  }
  // The kernel lists avx only where the OS enabled it.
  if (flags.count("avx")) EXPECT_NE(mask & kCpuEnabledByOs, 0u);
  EXPECT_EQ(mask & ~uint64_t{0x7FFEFFF}, 0u) << "only bits 0 to 26, never 12";
  EXPECT_NE(leaf1[0], 0u);  // family/model/stepping
}

TEST(CpuFeatures, DecodingTakesEachBitFromItsRegister) {
  CpuidRegisters regs;
  regs.leaf1_ecx = (1u << 27) | (1u << 28);  // OSXSAVE, AVX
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

TEST(CpuFeatures, CacheSizeFollowsTheVendorRule) {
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
  int64_t const runnable = (hwy::SupportedTargets() & HWY_TARGETS) | portable;
  EXPECT_EQ(first, runnable & -runnable);
  Initialise();
  EXPECT_EQ(SelectedTarget(), first);
  EXPECT_EQ(Initialise(), IsGenuineIntel() ? kNoErr : kNonIntelCpu);
}

TEST(Dispatch, ForcingIsLimitedToWhatTheProcessorRuns) {
  int64_t const selected = SelectedTarget();
  for (int64_t target : testing::SupportedVariants()) {
    EXPECT_TRUE(testing::ForceVariant(target));
    EXPECT_EQ(SelectedTarget(), target);
    EXPECT_EQ(std::memcmp(GetLibraryVersion()->target_cpu, VariantCode(target), 4), 0);
  }
  EXPECT_FALSE(testing::ForceVariant(0));
  EXPECT_FALSE(testing::ForceVariant(HWY_AVX2 | HWY_SSE4));
  if (!(hwy::SupportedTargets() & HWY_AVX3)) EXPECT_FALSE(testing::ForceVariant(HWY_AVX3));
  EXPECT_TRUE(testing::ForceVariant(selected));
  EXPECT_EQ(SelectedTarget(), selected);
}

TEST(Version, RecordIsOurOwn) {
  LibraryVersion const* version = GetLibraryVersion();
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version->name, "velsig-engine");
  ASSERT_NE(version->version, nullptr);
  ASSERT_NE(version->build_date, nullptr);
  EXPECT_EQ(std::strlen(version->build_date), 11u);  // "Mmm dd yyyy"
  EXPECT_EQ(std::memcmp(version->target_cpu, VariantCode(SelectedTarget()), 4), 0);
}

}  // namespace
}  // namespace velsig::engine
