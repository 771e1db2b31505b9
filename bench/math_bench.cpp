// Element-wise functions against the plain libm loops, VOLK and glibc's vector maths under
// -ffast-math (libmvec_fastmath). Measured accuracy of the peers on this machine: libmvec logf
// within 3.9 units in the last place (class 21, not 24), its expf within 2.6; VOLK's log2 is
// accurate in absolute terms only (relative error beyond 100% next to 1, so no class at all), its
// expfast keeps about 4 correct bits (below class 11), its exp is within 1 unit. VOLK's log2 also
// computes the base-2 logarithm, one multiplication short of ours, and its normalize scales in
// place by 1 / divisor without the offset.
#include <velsig/utility.h>

#include "elementwise_bench.h"
#include "plain/math_plain.h"

#include <benchmark/benchmark.h>
#include <volk/volk.h>

namespace {

using bench::elementwise::Buffers;
using bench::elementwise::Data;
namespace u = velsig::utility;

using F = Buffers<float> const&;
using D = Buffers<double> const&;

// Each float logarithm beside the same three peers.
#define VELSIG_LOG_CASES(OP, FN)                                                                      \
  {"math/" OP "/velsig", Data::kLog, [](F b) { FN(b.count(), b.a, b.dst); }},                         \
      {"math/" OP "/plain", Data::kLog, [](F b) { plain::LnF32(b.n, b.a, b.dst); }},                  \
      {"math/" OP "/volk", Data::kLog, [](F b) { volk_32f_log2_32f(b.dst, b.a, b.count()); }},        \
      {"math/" OP "/libmvec_fastmath", Data::kLog, [](F b) { libmvec_fastmath::LnF32(b.n, b.a, b.dst); }}

int const registered_float = bench::elementwise::Register<float>({
    VELSIG_LOG_CASES("ln_prec11_f32", u::Ln_Prec11),
    VELSIG_LOG_CASES("ln_prec21_f32", u::Ln_Prec21),
    VELSIG_LOG_CASES("ln_prec24_f32", u::Ln_Prec24),

    {"math/exp_prec11_f32/velsig", Data::kExp, [](F b) { u::Exp_Prec11(b.count(), b.a, b.dst); }},
    {"math/exp_prec11_f32/plain", Data::kExp, [](F b) { plain::ExpF32(b.n, b.a, b.dst); }},
    {"math/exp_prec11_f32/volk_expfast", Data::kExp, [](F b) { volk_32f_expfast_32f(b.dst, b.a, b.count()); }},
    {"math/exp_prec11_f32/volk_exp", Data::kExp, [](F b) { volk_32f_exp_32f(b.dst, b.a, b.count()); }},
    {"math/exp_prec11_f32/libmvec_fastmath", Data::kExp, [](F b) { libmvec_fastmath::ExpF32(b.n, b.a, b.dst); }},

    {"math/normalize_f32/velsig", Data::kSigned, [](F b) { u::Normalize(b.count(), b.a, b.dst, 0.25f, 3.0f); }},
    {"math/normalize_f32/plain", Data::kSigned, [](F b) { plain::Normalize(b.n, b.a, b.dst, 0.25f, 3.0f); }},

    // In place, as VOLK's normalize works, with offset 0 and divisor 1 so that repeated calls
    // leave the data as it is (VOLK subtracts no offset, so it does one operation less).
    {"math/normalize_inplace_f32/velsig", Data::kSigned, [](F b) { u::Normalize(b.count(), b.a, b.a, 0.0f, 1.0f); }},
    {"math/normalize_inplace_f32/plain", Data::kSigned, [](F b) { plain::Normalize(b.n, b.a, b.a, 0.0f, 1.0f); }},
    {"math/normalize_inplace_f32/volk", Data::kSigned, [](F b) { volk_32f_s32f_normalize(b.a, 1.0f, b.count()); }},
});

int const registered_double = bench::elementwise::Register<double>({
    {"math/ln_f64/velsig", Data::kLog, [](D b) { u::Ln(b.count(), b.a, b.dst); }},
    {"math/ln_f64/plain", Data::kLog, [](D b) { plain::LnF64(b.n, b.a, b.dst); }},
    {"math/ln_f64/libmvec_fastmath", Data::kLog, [](D b) { libmvec_fastmath::LnF64(b.n, b.a, b.dst); }},
});

}  // namespace
