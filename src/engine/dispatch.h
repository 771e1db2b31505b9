#pragma once
// Processor variants. Every kernel source is compiled once per x86 target that Highway knows
// (SSSE3, SSE4, AVX2, AVX-512, AVX-512 DL and a portable fallback: HWY_SCALAR under g++ 12.2, for
// which Highway marks EMU128 broken, EMU128 elsewhere); HWY_EXPORT makes a table of the compiled
// variants per kernel, VELSIG_KERNEL names that table and Dispatch runs the entry of the variant
// the engine selected. The selection is made by Initialise() at load, or by the first dispatched
// call if that comes earlier, and is only read afterwards.
//
// Highway's own HWY_DYNAMIC_DISPATCH is not used: it follows Highway's process-wide chosen target,
// which a first call updates through a trampoline and which tests could change only for every
// Highway user at once; ours is one index that the engine sets by its own rule, that the report
// names, that tests force variant by variant, and that the common path reads with one load.
//
// Kernel sources include this header after <hwy/highway.h> in their HWY_ONCE section.

#include "engine/status.h"

#include <hwy/targets.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velsig::engine {

// Selects the best variant the processor supports; the same one each time on one machine.
// Returns kNonIntelCpu as a warning on processors of other vendors.
Status Initialise();

// Index of the selected variant in the HWY_EXPORT tables; 0 until a variant is selected.
extern std::atomic<std::size_t> g_variant_index;
std::size_t SelectVariantOnFirstUse();

inline std::size_t VariantIndex() {
  std::size_t const index = g_variant_index.load(std::memory_order_relaxed);
  return index != 0 ? index : SelectVariantOnFirstUse();
}

// The Highway target bit of the selected variant, and its four-character code.
int64_t SelectedTarget();
char const* VariantCode(int64_t target);  // exactly four characters, NUL-terminated
char const* VariantName(int64_t target);  // Highway's name for the target

namespace testing {
// The variants compiled into the engine that this processor can run, best first.
std::vector<int64_t> SupportedVariants();
// Makes every later dispatched call run `target`; false (and no change) when the processor
// cannot run it. Tests only: the library itself never changes its selection.
bool ForceVariant(int64_t target);
// Puts the engine back as it is before load, no variant selected, so that tests can race the
// first dispatched calls with Initialise(). Tests only.
void ForgetSelection();
}  // namespace testing

}  // namespace velsig::engine

// The table of the compiled variants of a kernel.
#define VELSIG_KERNEL(KERNEL) HWY_DISPATCH_TABLE(KERNEL)

namespace velsig::engine {
// The length of such a table (HWY_EXPORT's), for the few operations whose callers reach a table
// through a reference declared in the family's header, so that the dispatch is inlined into them.
inline constexpr std::size_t kVariantSlots = HWY_MAX_DYNAMIC_TARGETS + 2;
}  // namespace velsig::engine

namespace velsig::engine {

// A call made before any variant is selected takes this way, out of line, so that on the common
// path Dispatch is a jump with no registers to keep across a call.
template <typename Kernel, typename... Args>
[[gnu::noinline, gnu::cold]] Status DispatchAfterSelecting(Kernel const* table, Args... args) {
  return table[VariantIndex()](args...);
}

// Runs the selected variant of a kernel, as the last act of an operation:
// return Dispatch(VELSIG_KERNEL(AddF32Kernel), a, b, dst, n);
template <typename Kernel, std::size_t kVariants, typename... Args>
Status Dispatch(Kernel const (&table)[kVariants], Args... args) {
  std::size_t const index = g_variant_index.load(std::memory_order_relaxed);
  if (index == 0) return DispatchAfterSelecting(table, args...);
  return table[index](args...);
}

}  // namespace velsig::engine
