// Aligned allocation and release against the heap's own malloc/free (unaligned, the floor) and
// aligned_alloc/free (what a user would call for 64-byte alignment).
#include <velsig/utility.h>

#include "plain/memory_plain.h"

#include <benchmark/benchmark.h>

namespace {

// Sizes are in bytes, from 64 up to 1 MiB.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int bytes : {64, 4096, 65536, 1 << 20}) b->Arg(bytes);
}

void AllocateFreeVelsig(benchmark::State& state) {
  auto const bytes = static_cast<unsigned int>(state.range(0));
  for (auto _ : state) {
    // Each block is released before the next is requested, so the allocator can serve the same
    // memory again. The loop never writes to the block, so the time of touching its pages is not
    // part of the loop's own work.
    unsigned char* block = velsig::utility::Malloc_Byte(bytes);
    // Makes the pointer count as used; without it the compiler may remove an allocation that is
    // only freed again.
    benchmark::DoNotOptimize(block);
    velsig::utility::Free(block);
  }
}

void AllocateFreeMalloc(benchmark::State& state) {
  auto const bytes = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    void* block = plain::Malloc(bytes);
    benchmark::DoNotOptimize(block);
    plain::Free(block);
  }
}

void AllocateFreeAlignedAlloc(benchmark::State& state) {
  auto const bytes = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    void* block = plain::AlignedMalloc(bytes);
    benchmark::DoNotOptimize(block);
    // Memory from aligned_alloc goes back through the ordinary free, so both heap cases share one
    // release function.
    plain::Free(block);
  }
}

BENCHMARK(AllocateFreeVelsig)->Name("memory/allocate_free/velsig")->Apply(Sizes);
BENCHMARK(AllocateFreeMalloc)->Name("memory/allocate_free/malloc")->Apply(Sizes);
BENCHMARK(AllocateFreeAlignedAlloc)->Name("memory/allocate_free/aligned_alloc")->Apply(Sizes);

}  // namespace
