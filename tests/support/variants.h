#pragma once
// Runs a test body once under every processor variant this machine can run, with that variant
// forced in the engine, and restores the selection afterwards.

#include "engine/dispatch.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace velsig::testing {

template <typename Body>
void ForEachVariant(Body&& body) {
  int64_t const selected = engine::SelectedTarget();
  for (int64_t target : engine::testing::SupportedVariants()) {
    SCOPED_TRACE(engine::VariantName(target));
    ASSERT_TRUE(engine::testing::ForceVariant(target));
    body(target);
  }
  engine::testing::ForceVariant(selected);
}

// The portable fallback, the reference every other variant is compared with.
inline int64_t PortableVariant() { return engine::testing::SupportedVariants().back(); }

}  // namespace velsig::testing
