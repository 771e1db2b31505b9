// Reductions against the plain loop and VOLK.
#include <velsig/utility.h>

#include "plain/reduce_plain.h"
#include "signal_buffers.h"

#include <benchmark/benchmark.h>
#include <volk/volk.h>

#include <cstdint>

namespace {

using bench::signal::Buffers;
using bench::signal::Case;
namespace u = velsig::utility;

// Initialising this constant runs the lambda, whose calls to Case register the benchmarks; the
// returned 0 only gives it a value.
int const registered = [] {
  // The sums and the searches all read b.b, the values in [-pi, pi], so the implementations
  // compared see the same input.
  Case("reduce/sum_f32/velsig", [](Buffers& b) { benchmark::DoNotOptimize(u::Sum(b.count(), b.b)); });
  Case("reduce/sum_f32/plain", [](Buffers& b) { benchmark::DoNotOptimize(plain::Sum(b.b, b.n)); });
  // VOLK accumulates in float: less accurate than ours.
  Case("reduce/sum_f32/volk", [](Buffers& b) {
    float sum;
    // VOLK returns its result through the pointer, so the local is what must be kept from being
    // optimised away.
    volk_32f_accumulator_s32f(&sum, b.b, b.count());
    benchmark::DoNotOptimize(sum);
  });

  Case("reduce/max_index_f32/velsig", [](Buffers& b) {
    float value;
    // The call also takes a place for the value, which goes unused here; only the returned result
    // is kept.
    benchmark::DoNotOptimize(u::MaxIndex(b.count(), b.b, &value));
  });
  Case("reduce/max_index_f32/plain", [](Buffers& b) { benchmark::DoNotOptimize(plain::MaxIndex(b.b, b.n)); });
  Case("reduce/max_index_f32/volk", [](Buffers& b) {
    uint32_t index;
    volk_32f_index_max_32u(&index, b.b, b.count());
    benchmark::DoNotOptimize(index);
  });
  return 0;
}();

}  // namespace
