// velsig_bench_avx2: the cases of velsig_bench as an AVX2 processor of this generation runs them,
// so that our AVX2 variant meets peers of its own width. Ours runs on the AVX2 variant alone and
// every peer is named "<peer>_avx2":
// - the plain loops are the same sources compiled -march=native -mno-avx512f;
// - VOLK is held, kernel by kernel, to the implementation its dispatcher would pick on such a
//   processor (its own rule: the one with the most requirements, aligned for aligned pointers,
//   among those below AVX-512), written into a VOLK configuration file;
// - glibc's memcpy, memmove and memset are chosen (with their size thresholds) with the AVX-512
//   features masked through GLIBC_TUNABLES, which glibc reads only at start-up: the program
//   starts itself again with it set.
#include "variants.h"

#include <benchmark/benchmark.h>
#include <volk/volk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

bool bench::AsAvx2Machine() { return true; }

namespace {

constexpr char kStarted[] = "VELSIG_BENCH_AVX2_STARTED";
constexpr char kMasked[] = "glibc.cpu.hwcaps=-AVX512F,-AVX512VL,-AVX512BW,-AVX512DQ,-AVX512CD";

struct Kernel {
  char const* name;
  volk_func_desc_t (*describe)();
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
Kernel const kKernels[] = {
#define VOLK_KERNEL(k) {#k, k##_get_func_desc},
#include "volk_kernels.inc"
#undef VOLK_KERNEL
};
#pragma GCC diagnostic pop

// The implementation VOLK's dispatcher ranks first among those an AVX2 processor has.
std::string Pick(volk_func_desc_t const& d, bool aligned) {
  int best = -1;
  std::string name;
  for (std::size_t i = 0; i < d.n_impls; ++i) {
    if (std::strstr(d.impl_names[i], "avx512") != nullptr || d.impl_alignment[i] != aligned) continue;
    if (d.impl_deps[i] > best) {
      best = d.impl_deps[i];
      name = d.impl_names[i];
    }
  }
  return name;
}

// Writes DIR/volk/volk_config beside the program and returns DIR (VOLK_CONFIGPATH), or "" when
// it cannot.
std::string WriteVolkConfig() {
  std::vector<char> exe(4096);
  ssize_t const length = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  if (length <= 0) return "";
  std::string dir(exe.data(), static_cast<std::size_t>(length));
  dir = dir.substr(0, dir.rfind('/')) + "/volk_avx2";
  mkdir(dir.c_str(), 0755);
  mkdir((dir + "/volk").c_str(), 0755);
  std::FILE* f = std::fopen((dir + "/volk/volk_config").c_str(), "w");
  if (f == nullptr) return "";
  for (Kernel const& k : kKernels) {
    volk_func_desc_t const d = k.describe();
    std::string const u = Pick(d, false);
    std::string const a = Pick(d, true);
    if (u.empty()) continue;
    std::fprintf(f, "%s %s %s\n", k.name, (a.empty() ? u : a).c_str(), u.c_str());
  }
  return std::fclose(f) == 0 ? dir : "";
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv(kStarted) == nullptr) {
    std::string const config = WriteVolkConfig();
    if (config.empty()) {
      std::fprintf(stderr, "velsig_bench_avx2: cannot write the VOLK configuration beside the program\n");
      return 1;
    }
    char const* tunables = std::getenv("GLIBC_TUNABLES");
    std::string const masked = tunables != nullptr && *tunables ? std::string(tunables) + ":" + kMasked : kMasked;
    setenv("GLIBC_TUNABLES", masked.c_str(), 1);
    setenv("VOLK_CONFIGPATH", config.c_str(), 1);
    setenv(kStarted, "1", 1);
    execv("/proc/self/exe", argv);
    std::perror("velsig_bench_avx2: execv");
    return 1;
  }
  benchmark::AddCustomContext("velsig_peers", "as on an AVX2 processor");
  benchmark::AddCustomContext("glibc_tunables", std::getenv("GLIBC_TUNABLES"));
  benchmark::AddCustomContext("volk_configpath", std::getenv("VOLK_CONFIGPATH"));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
