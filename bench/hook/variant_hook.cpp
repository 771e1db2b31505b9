/*
 * Maps a variant code to the engine's integer target by comparing it with the code of each
 * supported target, and hands the match to the engine's own test hook.
 */
#include "hook/variant_hook.h"

#include "engine/dispatch.h"

#include <cstdint>
#include <cstring>

namespace velsig::bench_hook {

char const* SelectedVariant() { return engine::VariantCode(engine::SelectedTarget()); }

bool ForceVariant(char const* code) {
  for (int64_t target : engine::testing::SupportedVariants()) {
    if (std::strcmp(engine::VariantCode(target), code) == 0) return engine::testing::ForceVariant(target);
  }
  return false;
}

}  // namespace velsig::bench_hook
