#pragma once
// The variants of ours each case is measured on, and the registration every benchmark file uses.
// A case of ours (implementation "velsig") runs on the variant the library selected at load, the
// best this processor has, and again as "velsig_avx2" on the AVX2 variant when the processor runs
// it and its best variant is another, so that one run shows both beside the same peers. The
// variant is forced for the whole case, set-up included, and the selection put back after it.
// The selected variant's code is written into the run's context as "velsig_variant".
//
// velsig_bench_avx2 runs the same cases as an AVX2 processor would: ours on the AVX2 variant
// alone, and every peer built or held to AVX2 (machine/avx2_main.cpp), named "<peer>_avx2".

#include "hook/variant_hook.h"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

namespace bench {

inline constexpr char kOurs[] = "velsig";
inline constexpr char kAvx2Suffix[] = "_avx2";

// True in velsig_bench_avx2 (machine/avx2_main.cpp), false in velsig_bench (machine/native.cpp).
bool AsAvx2Machine();

struct Variant {
  std::string implementation;  // the name in the case: velsig, velsig_avx2
  std::string code;            // the variant forced, or empty for the selected one
};

inline std::vector<Variant> const& OurVariants() {
  static std::vector<Variant> const variants = [] {
    std::string const selected = velsig::bench_hook::SelectedVariant();
    benchmark::AddCustomContext("velsig_variant", selected);
    std::string const avx2 = std::string(kOurs) + kAvx2Suffix;
    bool const runs_avx2 = selected == "avx2" || velsig::bench_hook::ForceVariant("avx2");
    velsig::bench_hook::ForceVariant(selected.c_str());
    if (AsAvx2Machine()) return runs_avx2 ? std::vector<Variant>{{avx2, "avx2"}} : std::vector<Variant>{};
    std::vector<Variant> v{{kOurs, ""}};
    if (selected != "avx2" && runs_avx2) v.push_back({avx2, "avx2"});
    return v;
  }();
  return variants;
}

// Runs a variant for as long as it lives, then puts the selection back.
class Forced {
 public:
  explicit Forced(std::string const& code) : previous_(velsig::bench_hook::SelectedVariant()), forced_(!code.empty()) {
    if (forced_) velsig::bench_hook::ForceVariant(code.c_str());
  }
  ~Forced() {
    if (forced_) velsig::bench_hook::ForceVariant(previous_.c_str());
  }
  Forced(Forced const&) = delete;
  Forced& operator=(Forced const&) = delete;

 private:
  std::string previous_;
  bool forced_;
};

// The cases registered under one name, to be given their sizes together.
struct Registered {
  std::vector<benchmark::internal::Benchmark*> cases;
  template <typename Configure>
  Registered& Apply(Configure configure) {
    for (benchmark::internal::Benchmark* b : cases) configure(b);
    return *this;
  }
};

// Registers body(state) under `family/operation/implementation`: a peer once, ours once for each
// variant measured, the variant forced around the body.
// `sizes` ("/64", ...) follows the implementation in the name, for cases registered size by size.
template <typename Body>
Registered Register(std::string const& family_operation, std::string const& implementation, Body body,
                    std::string const& sizes = "") {
  Registered r;
  if (implementation != kOurs) {
    std::string const peer = implementation + (AsAvx2Machine() ? kAvx2Suffix : "");
    r.cases.push_back(benchmark::RegisterBenchmark((family_operation + "/" + peer + sizes).c_str(), body));
    return r;
  }
  for (Variant const& v : OurVariants()) {
    std::string const code = v.code;
    r.cases.push_back(benchmark::RegisterBenchmark((family_operation + "/" + v.implementation + sizes).c_str(),
                                                   [code, body](benchmark::State& state) {
                                                     Forced const forced(code);
                                                     body(state);
                                                   }));
  }
  return r;
}

// The same with the name in one piece, family/operation/implementation.
template <typename Body>
Registered Register(std::string const& name, Body body) {
  std::size_t const last = name.rfind('/');
  return Register(name.substr(0, last), name.substr(last + 1), std::move(body));
}

}  // namespace bench
