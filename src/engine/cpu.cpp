/*
 * Reads processor identity, feature bits and cache sizes through CPUID, and measures the rate of
 * the time-stamp counter. Decoding is kept apart from reading: DecodeFeatureMask works on register
 * values and DecodeCaches on a reader callback, while Detect and Detected feed them from the real
 * processor. Features and cache sizes are each read once, on first use, into function-local
 * statics that later calls share. The frequency is measured afresh on every call.
 */
#include "engine/cpu.h"

#include <cpuid.h>
#include <x86intrin.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace velsig::engine {
namespace {

// Zeros for a leaf beyond the processor's highest basic or extended leaf.
CpuidLeaf Query(uint32_t leaf, uint32_t subleaf = 0) {
  CpuidLeaf r;
  // Asking for the maximum of the leaf's own range matters because Intel processors answer an
  // out-of-range leaf with data from another leaf, which would decode as false feature bits.
  if (__get_cpuid_max(leaf & 0x80000000u, nullptr) < leaf) return r;
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
  return r;
}

// XGETBV raises an invalid-opcode fault unless the OS has enabled it, so the caller must first see
// leaf 1 ECX bit 27 set.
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
  CpuidLeaf const vendor = Query(0);
  char name[13] = {};
  // The vendor string is spread over EBX, EDX, ECX in that order; the zeroed 13th byte terminates
  // it for strcmp.
  std::memcpy(name, &vendor.ebx, 4);
  std::memcpy(name + 4, &vendor.edx, 4);
  std::memcpy(name + 8, &vendor.ecx, 4);
  f.genuine_intel = std::strcmp(name, "GenuineIntel") == 0;

  CpuidLeaf const leaf1 = Query(1);
  f.leaf1[0] = leaf1.eax;
  f.leaf1[1] = leaf1.ebx;
  f.leaf1[2] = leaf1.ecx;
  f.leaf1[3] = leaf1.edx;

  CpuidRegisters regs;
  regs.leaf1_ecx = leaf1.ecx;
  regs.leaf1_edx = leaf1.edx;
  regs.leaf7_ebx = Query(7).ebx;
  regs.ext1_ecx = Query(0x80000001u).ecx;
  // With XGETBV disabled, 0 stands in for XCR0, so kCpuEnabledByOs stays clear.
  regs.xcr0 = Bit(leaf1.ecx, 27) ? ReadXcr0() : 0;
  f.mask = DecodeFeatureMask(regs);
  return f;
}

Features const& TheFeatures() {
  static Features const features = Detect();
  return features;
}

// The caches of one deterministic-cache-parameters leaf (4 or 0x8000001D, the same layout):
// subleaf by subleaf until the null type, data (1) and unified (3) caches by their level.
void AddDeterministicCaches(CpuidReader cpuid, uint32_t leaf, CacheSizes& sizes) {
  // The bound ends the walk even if the reader never returns the null type.
  for (uint32_t subleaf = 0; subleaf < 64; ++subleaf) {
    CpuidLeaf const c = cpuid(leaf, subleaf);
    uint32_t const type = c.eax & 0x1F;
    if (type == 0) break;
    if (type != 1 && type != 3) continue;
    std::size_t const ways = ((c.ebx >> 22) & 0x3FF) + 1;
    std::size_t const partitions = ((c.ebx >> 12) & 0x3FF) + 1;
    std::size_t const line = (c.ebx & 0xFFF) + 1;
    std::size_t const sets = static_cast<std::size_t>(c.ecx) + 1;
    std::size_t const bytes = ways * partitions * line * sets;
    switch ((c.eax >> 5) & 0x7) {
      case 1: sizes.l1_data = std::max(sizes.l1_data, bytes); break;
      case 2: sizes.l2 = std::max(sizes.l2, bytes); break;
      case 3: sizes.l3 = std::max(sizes.l3, bytes); break;
      default: break;
    }
    // Caches of other levels, such as a level 4, count here although they have no field of their
    // own.
    sizes.largest = std::max(sizes.largest, bytes);
  }
}

CacheSizes Detected() { return DecodeCaches([](uint32_t leaf, uint32_t subleaf) { return Query(leaf, subleaf); }); }

double WallSeconds() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

}  // namespace

// The AVX and AVX-512 bits repeat what the processor reports, whatever XCR0 holds; OS support for
// YMM state shows only in kCpuEnabledByOs, so a user of AVX must test both.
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

// Either pointer may be null to skip that output; leaf1 receives EAX, EBX, ECX, EDX in order.
Status GetCpuFeatures(uint64_t* mask, uint32_t leaf1[4]) {
  Features const& f = TheFeatures();
  if (mask != nullptr) *mask = f.mask;
  if (leaf1 != nullptr) std::memcpy(leaf1, f.leaf1, sizeof f.leaf1);
  return kNoErr;
}

bool IsGenuineIntel() { return TheFeatures().genuine_intel; }

// Tries leaf 4, then 0x8000001D, then the older leaves, stopping at the first source that yields a
// data or unified cache. All sizes stay 0 when none does.
CacheSizes DecodeCaches(CpuidReader cpuid) {
  CacheSizes sizes;
  uint32_t const max_basic = cpuid(0, 0).eax;
  if (max_basic >= 4) AddDeterministicCaches(cpuid, 4, sizes);
  if (sizes.largest != 0) return sizes;
  uint32_t const max_extended = cpuid(0x80000000u, 0).eax;
  // ECX bit 22 of 0x80000001 announces leaf 0x8000001D; the maximum is compared first so that no
  // unsupported leaf is requested.
  bool const topology_extensions = max_extended >= 0x80000001u && Bit(cpuid(0x80000001u, 0).ecx, 22);
  if (topology_extensions && max_extended >= 0x8000001Du) AddDeterministicCaches(cpuid, 0x8000001Du, sizes);
  if (sizes.largest != 0) return sizes;
  // The older AMD leaves: L1 data in KiB at 0x80000005 ECX[31:24], L2 in KiB at 0x80000006
  // ECX[31:16], L3 in units of 512 KiB at 0x80000006 EDX[31:18].
  constexpr std::size_t kKiB = 1024;
  if (max_extended >= 0x80000005u) sizes.l1_data = std::size_t{cpuid(0x80000005u, 0).ecx >> 24} * kKiB;
  if (max_extended >= 0x80000006u) {
    CpuidLeaf const l23 = cpuid(0x80000006u, 0);
    sizes.l2 = std::size_t{l23.ecx >> 16} * kKiB;
    // A field of 16 gives 16 x 512 KiB = 8 MiB.
    sizes.l3 = std::size_t{l23.edx >> 18} * 512 * kKiB;
  }
  sizes.largest = std::max({sizes.l1_data, sizes.l2, sizes.l3});
  return sizes;
}

CacheSizes const& Caches() {
  static CacheSizes const sizes = Detected();
  return sizes;
}

Status GetMaxCacheSize(int32_t* bytes) {
  if (bytes == nullptr) return kNullPtrErr;
  if (!IsGenuineIntel()) {
    *bytes = -1;
    return kNotSupportedCpu;
  }
  // Capped so that the cast to int32_t cannot overflow. An undetected size is stored as 0 along
  // with kUnknownCacheSize.
  std::size_t const largest = std::min<std::size_t>(Caches().largest, 0x7FFFFFFF);
  *bytes = static_cast<int32_t>(largest);
  return largest > 0 ? kNoErr : kUnknownCacheSize;
}

// Busy-waits to the next whole second and then for at least two more, so a call normally blocks
// its thread for two to three seconds.
Status GetCpuFrequencyMhz(int32_t* mhz) {
  if (mhz == nullptr) return kNullPtrErr;
  double const boundary = static_cast<double>(static_cast<int64_t>(WallSeconds())) + 1.0;
  double start = WallSeconds();
  while (start < boundary) start = WallSeconds();
  uint64_t const ticks_start = __rdtsc();
  double end = WallSeconds();
  while (end < start + 2.0) end = WallSeconds();
  uint64_t const ticks_end = __rdtsc();
  // Dividing by the measured interval rather than 2.0 absorbs any overshoot of the wait. 6.0e9
  // ticks in 2.0 s give 3.0e9 per second, stored as 3000; fractions of a MHz are dropped.
  double const ticks_per_second = static_cast<double>(ticks_end - ticks_start) / (end - start);
  *mhz = static_cast<int32_t>(ticks_per_second / 1e6);
  return kNoErr;
}

}  // namespace velsig::engine
