// Element-wise arithmetic against the plain loop and VOLK, on 64-byte aligned buffers of
// 256, 4096, 65536 and 16M elements.
#include <velsig/utility.h>

#include "plain/arith_plain.h"
#include "variants.h"

#include <benchmark/benchmark.h>
#include <volk/volk.h>

#include <complex>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace {

constexpr int kLargest = 16 << 20;

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {256, 4096, 65536, kLargest}) b->Arg(n);
}

// What an operation's inputs must look like so that repeating it thousands of times in place
// stays among normal numbers.
enum class Data {
  kAny,      // values in [-1, 1]
  kDivisor,  // a within 2^-21 of 1, x in [1, 100]: dividing again and again drifts slowly
};

struct Buffers {
  float* a;
  float* b;
  float* x;
};

using Kernel = void (*)(std::size_t n, Buffers const& p);

// A cheap reproducible fill, so that setting up 16M elements stays quick.
class Fill {
 public:
  float Next(float low, float high) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    float const unit = static_cast<float>(state_ >> 40) * (1.0f / 16777216.0f);
    return low + (high - low) * unit;
  }

 private:
  uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// Every implementation of an operation works in the same memory: the buffers of one length are
// allocated once, as a user allocates them (three Malloc_Float blocks), and kept for every case of
// that length. Allocating per case would hand the implementations different memory (fresh pages
// from the system for one, recycled heap for the next, the buffers in another order) and move
// in-cache timings by tens of percent through page-bound prefetching and 4K aliasing between the
// stores to one buffer and the loads from another.
Buffers SharedBuffers(unsigned int floats) {
  static std::map<unsigned int, Buffers> kept;
  auto const found = kept.find(floats);
  if (found != kept.end()) return found->second;
  Buffers const p{velsig::utility::Malloc_Float(floats), velsig::utility::Malloc_Float(floats),
                  velsig::utility::Malloc_Float(floats)};
  kept.emplace(floats, p);
  return p;
}

void Run(benchmark::State& state, Kernel kernel, Data data, std::size_t floats_per_element) {
  auto const n = static_cast<std::size_t>(state.range(0));
  auto const floats = static_cast<unsigned int>(n * floats_per_element);
  Buffers const p = SharedBuffers(floats);
  Fill fill;
  for (unsigned int i = 0; i < floats; ++i) {
    if (data == Data::kDivisor) {
      p.a[i] = fill.Next(1.0f - 4.8e-7f, 1.0f + 4.8e-7f);
      p.x[i] = fill.Next(1.0f, 100.0f);
    } else {
      p.a[i] = fill.Next(-1.0f, 1.0f);
      p.x[i] = fill.Next(-1.0f, 1.0f);
    }
    p.b[i] = fill.Next(-1.0f, 1.0f);
  }
  for (auto _ : state) {
    kernel(n, p);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

unsigned int U(std::size_t n) { return static_cast<unsigned int>(n); }
velsig::Complex_Float* C(float* p) { return reinterpret_cast<velsig::Complex_Float*>(p); }
plain::Complex* P(float* p) { return reinterpret_cast<plain::Complex*>(p); }
lv_32fc_t* V(float* p) { return reinterpret_cast<lv_32fc_t*>(p); }

struct Case {
  char const* name;  // family/operation/implementation
  Kernel kernel;
  Data data;
  std::size_t floats_per_element;
};

Case const kCases[] = {
    {"arith/add_f32/velsig", [](std::size_t n, Buffers const& p) { velsig::utility::Add(U(n), p.a, p.b, p.x); }, Data::kAny, 1},
    {"arith/add_f32/plain", [](std::size_t n, Buffers const& p) { plain::Add(n, p.a, p.b, p.x); }, Data::kAny, 1},
    {"arith/add_f32/volk", [](std::size_t n, Buffers const& p) { volk_32f_x2_add_32f(p.x, p.a, p.b, U(n)); }, Data::kAny, 1},

    {"arith/mul_f32/velsig", [](std::size_t n, Buffers const& p) { velsig::utility::Mul(U(n), p.a, p.b, p.x); }, Data::kAny, 1},
    {"arith/mul_f32/plain", [](std::size_t n, Buffers const& p) { plain::Mul(n, p.a, p.b, p.x); }, Data::kAny, 1},
    {"arith/mul_f32/volk", [](std::size_t n, Buffers const& p) { volk_32f_x2_multiply_32f(p.x, p.a, p.b, U(n)); }, Data::kAny, 1},

    {"arith/mul_c32/velsig", [](std::size_t n, Buffers const& p) { velsig::utility::Mul(U(n), C(p.a), C(p.b), C(p.x)); }, Data::kAny, 2},
    {"arith/mul_c32/plain", [](std::size_t n, Buffers const& p) { plain::Mul(n, P(p.a), P(p.b), P(p.x)); }, Data::kAny, 2},
    {"arith/mul_c32/volk", [](std::size_t n, Buffers const& p) { volk_32fc_x2_multiply_32fc(V(p.x), V(p.a), V(p.b), U(n)); }, Data::kAny, 2},

    {"arith/mulconstant_f32/velsig", [](std::size_t n, Buffers const& p) { velsig::utility::MulConstant(U(n), p.a, p.x, 0.75f); }, Data::kAny, 1},
    {"arith/mulconstant_f32/plain", [](std::size_t n, Buffers const& p) { plain::MulConstant(n, p.a, p.x, 0.75f); }, Data::kAny, 1},
    {"arith/mulconstant_f32/volk", [](std::size_t n, Buffers const& p) { volk_32f_s32f_multiply_32f(p.x, p.a, 0.75f, U(n)); }, Data::kAny, 1},

    // VOLK has no accumulating product of two real vectors.
    {"arith/addproduct_f32/velsig", [](std::size_t n, Buffers const& p) { velsig::utility::AddProduct(U(n), p.a, p.b, p.x); }, Data::kAny, 1},
    {"arith/addproduct_f32/plain", [](std::size_t n, Buffers const& p) { plain::AddProduct(n, p.a, p.b, p.x); }, Data::kAny, 1},

    {"arith/div_inplace_f32/velsig", [](std::size_t n, Buffers const& p) { velsig::utility::Div_InPlace(U(n), p.a, p.x); }, Data::kDivisor, 1},
    {"arith/div_inplace_f32/plain", [](std::size_t n, Buffers const& p) { plain::Div_InPlace(n, p.a, p.x); }, Data::kDivisor, 1},
    {"arith/div_inplace_f32/volk", [](std::size_t n, Buffers const& p) { volk_32f_x2_divide_32f(p.x, p.x, p.a, U(n)); }, Data::kDivisor, 1},
};

int const registered = [] {
  for (Case const& c : kCases) {
    bench::Register(c.name, [c](benchmark::State& state) { Run(state, c.kernel, c.data, c.floats_per_element); })
        .Apply(Sizes);
  }
  return 0;
}();

}  // namespace
