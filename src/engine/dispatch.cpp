#include "engine/dispatch.h"

#include "engine/cpu.h"

#include <hwy/highway.h>
#include <hwy/targets.h>

namespace velsig::engine {

std::atomic<std::size_t> g_variant_index{0};

namespace {

std::atomic<int64_t> g_selected_target{0};

// Position of a target's entry in the HWY_EXPORT tables (see hwy/targets.h: ChosenTarget).
std::size_t TableIndexOf(int64_t target) {
  if (target == HWY_EMU128 || target == HWY_SCALAR) return HWY_MAX_DYNAMIC_TARGETS + 1;
  return static_cast<std::size_t>(hwy::Num0BitsBelowLS1Bit_Nonzero64(
      static_cast<uint64_t>(HWY_CHOSEN_TARGET_SHIFT(target))));
}

int64_t CompiledAndSupported() {
  int64_t const compiled = HWY_TARGETS;
  int64_t const supported = hwy::SupportedTargets() & compiled;
  // The portable fallback always runs, even where the features cannot be read.
  return supported | (compiled & (HWY_EMU128 | HWY_SCALAR));
}

void Select(int64_t target) {
  // Two single stores of values that are the same for every selection on one machine, so calls
  // running on other threads meanwhile see either the old or the new (equal) value. The index is
  // released after the target, so that whoever sees an index also sees its target.
  g_selected_target.store(target, std::memory_order_relaxed);
  g_variant_index.store(TableIndexOf(target), std::memory_order_release);
}

int64_t BestTarget() {
  int64_t const available = CompiledAndSupported();
  return available & -available;  // lower bits are better targets
}

}  // namespace

Status Initialise() {
  Select(BestTarget());
  return IsGenuineIntel() ? kNoErr : kNonIntelCpu;
}

std::size_t SelectVariantOnFirstUse() {
  Initialise();
  return g_variant_index.load(std::memory_order_relaxed);
}

int64_t SelectedTarget() {
  if (g_variant_index.load(std::memory_order_acquire) == 0) SelectVariantOnFirstUse();
  return g_selected_target.load(std::memory_order_relaxed);
}

char const* VariantCode(int64_t target) {
  switch (target) {
    case HWY_AVX3_DL: return "a5dl";
    case HWY_AVX3: return "a512";
    case HWY_AVX2: return "avx2";
    case HWY_SSE4: return "sse4";
    case HWY_SSSE3: return "ssse";
    default: return "port";
  }
}

char const* VariantName(int64_t target) { return hwy::TargetName(target); }

namespace testing {

std::vector<int64_t> SupportedVariants() {
  std::vector<int64_t> targets;
  for (int64_t rest = CompiledAndSupported(); rest != 0; rest &= rest - 1) targets.push_back(rest & -rest);
  return targets;
}

bool ForceVariant(int64_t target) {
  if (target == 0 || (target & (target - 1)) != 0 || (CompiledAndSupported() & target) == 0) return false;
  Select(target);
  return true;
}

void ForgetSelection() {
  g_variant_index.store(0, std::memory_order_relaxed);
  g_selected_target.store(0, std::memory_order_relaxed);
}

}  // namespace testing
}  // namespace velsig::engine
