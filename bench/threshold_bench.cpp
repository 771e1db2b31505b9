// Thresholds against the plain loop.
#include <velsig/utility.h>

#include "elementwise_bench.h"
#include "plain/threshold_plain.h"

#include <benchmark/benchmark.h>

namespace {

using bench::elementwise::Buffers;
using bench::elementwise::Data;

// Both cases use the same kind of data and a level of 0, so they differ only in the function
// called. Each lambda overwrites b.a, the buffer it reads.
int const registered = bench::elementwise::Register<float>({
    {"threshold/threshold_lt_inplace_f32/velsig", Data::kSigned,
     [](Buffers<float> const& b) { velsig::utility::Threshold_LT_InPlace(b.count(), b.a, 0.0f); }},
    {"threshold/threshold_lt_inplace_f32/plain", Data::kSigned,
     [](Buffers<float> const& b) { plain::ThresholdLT(b.n, b.a, 0.0f); }},
});

}  // namespace
