// Reductions against the plain loop and VOLK.
#include <velsig/utility.h>

#include "signal_buffers.h"
#include "plain/reduce_plain.h"

#include <benchmark/benchmark.h>
#include <volk/volk.h>

#include <cstdint>

namespace {

using namespace bench::signal;

// ---- Sum --------------------------------------------------------------------------------------

void SumVelsig(benchmark::State& s) {
  Run(s, [](Buffers& b) { benchmark::DoNotOptimize(velsig::utility::Sum(b.count(), b.b)); });
}
void SumPlain(benchmark::State& s) {
  Run(s, [](Buffers& b) { benchmark::DoNotOptimize(plain::Sum(b.b, b.n)); });
}
// VOLK accumulates in float: less accurate than ours.
void SumVolk(benchmark::State& s) {
  Run(s, [](Buffers& b) {
    float sum;
    volk_32f_accumulator_s32f(&sum, b.b, b.count());
    benchmark::DoNotOptimize(sum);
  });
}
BENCHMARK(SumVelsig)->Name("reduce/sum_f32/velsig")->Apply(Sizes);
BENCHMARK(SumPlain)->Name("reduce/sum_f32/plain")->Apply(Sizes);
BENCHMARK(SumVolk)->Name("reduce/sum_f32/volk")->Apply(Sizes);

// ---- MaxIndex ---------------------------------------------------------------------------------

void MaxIndexVelsig(benchmark::State& s) {
  Run(s, [](Buffers& b) {
    float value;
    benchmark::DoNotOptimize(velsig::utility::MaxIndex(b.count(), b.b, &value));
  });
}
void MaxIndexPlain(benchmark::State& s) {
  Run(s, [](Buffers& b) { benchmark::DoNotOptimize(plain::MaxIndex(b.b, b.n)); });
}
void MaxIndexVolk(benchmark::State& s) {
  Run(s, [](Buffers& b) {
    uint32_t index;
    volk_32f_index_max_32u(&index, b.b, b.count());
    benchmark::DoNotOptimize(index);
  });
}
BENCHMARK(MaxIndexVelsig)->Name("reduce/max_index_f32/velsig")->Apply(Sizes);
BENCHMARK(MaxIndexPlain)->Name("reduce/max_index_f32/plain")->Apply(Sizes);
BENCHMARK(MaxIndexVolk)->Name("reduce/max_index_f32/volk")->Apply(Sizes);

}  // namespace
