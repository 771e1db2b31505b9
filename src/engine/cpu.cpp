#include "engine/cpu.h"

#include <cpuid.h>
#include <x86intrin.h>

#include <cstring>
#include <ctime>

namespace velsig::engine {
namespace {

struct Cpuid {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

Cpuid Query(uint32_t leaf, uint32_t subleaf = 0) {
  Cpuid r;
  if (__get_cpuid_max(leaf & 0x80000000u, nullptr) < leaf) return r;
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
  return r;
}

uint64_t ReadXcr0() {
  uint32_t eax, edx;
  __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
  return (static_cast<uint64_t>(edx) << 32) | eax;
}

bool Bit(uint32_t value, int bit) { return ((value >> bit) & 1u) != 0; }

struct Features {
  uint64_t mask = 0;
  uint32_t leaf1[4] = {};
  bool genuine_intel = false;
};

Features Detect() {
  Features f;
  Cpuid const vendor = Query(0);
  char name[13] = {};
  std::memcpy(name, &vendor.ebx, 4);
  std::memcpy(name + 4, &vendor.edx, 4);
  std::memcpy(name + 8, &vendor.ecx, 4);
  f.genuine_intel = std::strcmp(name, "GenuineIntel") == 0;

  Cpuid const leaf1 = Query(1);
  f.leaf1[0] = leaf1.eax;
  f.leaf1[1] = leaf1.ebx;
  f.leaf1[2] = leaf1.ecx;
  f.leaf1[3] = leaf1.edx;

  CpuidRegisters regs;
  regs.leaf1_ecx = leaf1.ecx;
  regs.leaf1_edx = leaf1.edx;
  regs.leaf7_ebx = Query(7).ebx;
  regs.ext1_ecx = Query(0x80000001u).ecx;
  regs.xcr0 = Bit(leaf1.ecx, 27) ? ReadXcr0() : 0;
  f.mask = DecodeFeatureMask(regs);
  return f;
}

Features const& TheFeatures() {
  static Features const features = Detect();
  return features;
}

int32_t IntelLargestCache() {
  uint64_t largest = 0;
  for (uint32_t subleaf = 0; subleaf < 64; ++subleaf) {
    Cpuid const c = Query(4, subleaf);
    uint32_t const type = c.eax & 0x1F;
    if (type == 0) break;
    if (type != 1 && type != 3) continue;  // data or unified caches only
    uint64_t const ways = ((c.ebx >> 22) & 0x3FF) + 1;
    uint64_t const partitions = ((c.ebx >> 12) & 0x3FF) + 1;
    uint64_t const line = (c.ebx & 0xFFF) + 1;
    uint64_t const sets = static_cast<uint64_t>(c.ecx) + 1;
    uint64_t const size = ways * partitions * line * sets;
    if (size > largest) largest = size;
  }
  return largest > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(largest);
}

double WallSeconds() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

}  // namespace

uint64_t DecodeFeatureMask(CpuidRegisters const& r) {
  uint64_t mask = 0;
  auto set = [&mask](bool present, CpuFeature feature) {
    if (present) mask |= feature;
  };
  set(Bit(r.leaf1_edx, 23), kCpuMmx);
  set(Bit(r.leaf1_edx, 25), kCpuSse);
  set(Bit(r.leaf1_edx, 26), kCpuSse2);
  set(Bit(r.leaf1_ecx, 0), kCpuSse3);
  set(Bit(r.leaf1_ecx, 9), kCpuSsse3);
  set(Bit(r.leaf1_ecx, 22), kCpuMovbe);
  set(Bit(r.leaf1_ecx, 19), kCpuSse41);
  set(Bit(r.leaf1_ecx, 20), kCpuSse42);
  set(Bit(r.leaf1_ecx, 28), kCpuAvx);
  // The OS saves the XMM and YMM state (XCR0 bits 1 and 2) and has enabled XGETBV.
  set(Bit(r.leaf1_ecx, 27) && (r.xcr0 & 0x6) == 0x6, kCpuEnabledByOs);
  set(Bit(r.leaf1_ecx, 25), kCpuAes);
  set(Bit(r.leaf1_ecx, 1), kCpuClmul);
  set(Bit(r.leaf1_ecx, 30), kCpuRdrand);
  set(Bit(r.leaf1_ecx, 29), kCpuF16c);
  set(Bit(r.leaf7_ebx, 5), kCpuAvx2);
  set(Bit(r.leaf7_ebx, 19), kCpuAdcox);
  set(Bit(r.leaf7_ebx, 18), kCpuRdseed);
  set(Bit(r.ext1_ecx, 8), kCpuPrefetchw);
  set(Bit(r.leaf7_ebx, 29), kCpuSha);
  set(Bit(r.leaf7_ebx, 16), kCpuAvx512f);
  set(Bit(r.leaf7_ebx, 28), kCpuAvx512cd);
  set(Bit(r.leaf7_ebx, 27), kCpuAvx512er);
  set(Bit(r.leaf7_ebx, 26), kCpuAvx512pf);
  set(Bit(r.leaf7_ebx, 30), kCpuAvx512bw);
  set(Bit(r.leaf7_ebx, 17), kCpuAvx512dq);
  set(Bit(r.leaf7_ebx, 31), kCpuAvx512vl);
  return mask;
}

Status GetCpuFeatures(uint64_t* mask, uint32_t leaf1[4]) {
  Features const& f = TheFeatures();
  if (mask != nullptr) *mask = f.mask;
  if (leaf1 != nullptr) std::memcpy(leaf1, f.leaf1, sizeof f.leaf1);
  return kNoErr;
}

bool IsGenuineIntel() { return TheFeatures().genuine_intel; }

Status GetMaxCacheSize(int32_t* bytes) {
  if (bytes == nullptr) return kNullPtrErr;
  if (!IsGenuineIntel()) {
    *bytes = -1;
    return kNotSupportedCpu;
  }
  static int32_t const largest = IntelLargestCache();
  *bytes = largest;
  return largest > 0 ? kNoErr : kUnknownCacheSize;
}

Status GetCpuFrequencyMhz(int32_t* mhz) {
  if (mhz == nullptr) return kNullPtrErr;
  double const boundary = static_cast<double>(static_cast<int64_t>(WallSeconds())) + 1.0;
  double start = WallSeconds();
  while (start < boundary) start = WallSeconds();
  uint64_t const ticks_start = __rdtsc();
  double end = WallSeconds();
  while (end < start + 2.0) end = WallSeconds();
  uint64_t const ticks_end = __rdtsc();
  double const ticks_per_second = static_cast<double>(ticks_end - ticks_start) / (end - start);
  *mhz = static_cast<int32_t>(ticks_per_second / 1e6);
  return kNoErr;
}

}  // namespace velsig::engine
