#pragma once
// The one source of processor facts: the feature mask and CPUID leaf-1 registers, the cache
// sizes and the clock frequency. The diagnostics report, the streaming policy of the kernels and
// the plans read them from here.

#include "engine/status.h"

#include <cstddef>
#include <cstdint>

namespace velsig::engine {

// Bits of the feature mask. Each is set when the processor reports the feature, except
// kCpuEnabledByOs, which says that the operating system saves the AVX register state.
enum CpuFeature : uint64_t {
  kCpuMmx = 1ull << 0,
  kCpuSse = 1ull << 1,
  kCpuSse2 = 1ull << 2,
  kCpuSse3 = 1ull << 3,
  kCpuSsse3 = 1ull << 4,
  kCpuMovbe = 1ull << 5,
  kCpuSse41 = 1ull << 6,
  kCpuSse42 = 1ull << 7,
  kCpuAvx = 1ull << 8,
  kCpuEnabledByOs = 1ull << 9,
  kCpuAes = 1ull << 10,
  kCpuClmul = 1ull << 11,
  kCpuReserved12 = 1ull << 12,  // reserved: never set
  kCpuRdrand = 1ull << 13,
  kCpuF16c = 1ull << 14,
  kCpuAvx2 = 1ull << 15,
  kCpuAdcox = 1ull << 16,
  kCpuRdseed = 1ull << 17,
  kCpuPrefetchw = 1ull << 18,
  kCpuSha = 1ull << 19,
  kCpuAvx512f = 1ull << 20,
  kCpuAvx512cd = 1ull << 21,
  kCpuAvx512er = 1ull << 22,
  kCpuAvx512pf = 1ull << 23,
  kCpuAvx512bw = 1ull << 24,
  kCpuAvx512dq = 1ull << 25,
  kCpuAvx512vl = 1ull << 26,
  // A coprocessor that never runs this library's host code: never set.
  kCpuCoprocessor = 1ull << 31,
};

// The registers a feature mask is decoded from.
struct CpuidRegisters {
  uint32_t leaf1_ecx = 0, leaf1_edx = 0;
  uint32_t leaf7_ebx = 0;
  uint32_t ext1_ecx = 0;    // leaf 0x80000001
  uint64_t xcr0 = 0;        // XGETBV(0), 0 when OSXSAVE is clear
};
uint64_t DecodeFeatureMask(CpuidRegisters const& registers);

// The feature mask and the leaf-1 registers EAX, EBX, ECX, EDX, computed once. Either pointer
// may be null.
Status GetCpuFeatures(uint64_t* mask, uint32_t leaf1[4]);

bool IsGenuineIntel();

// The data and unified caches the processor describes, in bytes, 0 where it describes none:
// decoded once from the deterministic cache parameters (leaf 4 on Intel, leaf 0x8000001D on AMD
// processors with topology extensions) or, on older AMD processors, from leaves 0x80000005 and
// 0x80000006.
struct CacheSizes {
  std::size_t l1_data = 0;
  std::size_t l2 = 0;
  std::size_t l3 = 0;
  std::size_t largest = 0;  // the last level
};
CacheSizes const& Caches();

// Decodes the cache sizes from a CPUID reader (leaf, subleaf) -> {eax, ebx, ecx, edx} that answers
// zeros for leaves the processor lacks. Exposed so that tests can feed registers of both vendors.
struct CpuidLeaf {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};
using CpuidReader = CpuidLeaf (*)(uint32_t leaf, uint32_t subleaf);
CacheSizes DecodeCaches(CpuidReader cpuid);

// Largest data or unified cache in bytes, as the diagnostics report gives it: on processors of
// other vendors kNotSupportedCpu and -1; when no size is reported kUnknownCacheSize and 0.
Status GetMaxCacheSize(int32_t* bytes);

// Time-stamp counter ticks per second in MHz, measured against the wall clock over two whole
// seconds after the next second boundary. Busy-waits two to three seconds.
Status GetCpuFrequencyMhz(int32_t* mhz);

}  // namespace velsig::engine
