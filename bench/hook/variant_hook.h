#pragma once
// The benchmarks' way to the engine's test hook that forces a processor variant. The benchmarks
// call libvelsig_bench.so: the objects of libvelsig.so, linked the same way, with these functions
// exported beside the library's own, so that every variant of ours is measured through the very
// call a host makes. Variants are named by the four-character codes of the diagnostics report
// ("a5dl", "a512", "avx2", "sse4", "ssse", "port").

#define VELSIG_BENCH_HOOK __attribute__((visibility("default")))

namespace velsig::bench_hook {

// The code of the variant that runs now.
VELSIG_BENCH_HOOK char const* SelectedVariant();

// Makes every later call run the variant of that code; false (and no change) when the processor
// cannot run it or the engine has no such variant.
VELSIG_BENCH_HOOK bool ForceVariant(char const* code);

}  // namespace velsig::bench_hook
