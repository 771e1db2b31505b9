#pragma once
// Runs a test body under every processor variant this machine can run, with that variant forced
// in the engine, and restores the selection afterwards; and compares every variant's output with
// the portable fallback's, the reference the other variants must reproduce bit for bit.

#include "engine/dispatch.h"
#include "support/bits.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace velsig::testing {

// Puts the variant selected when it was made back in place when it goes, however the test ends.
class RestoresVariant {
 public:
  RestoresVariant() : selected_(engine::SelectedTarget()) {}
  ~RestoresVariant() { engine::testing::ForceVariant(selected_); }
  RestoresVariant(RestoresVariant const&) = delete;
  RestoresVariant& operator=(RestoresVariant const&) = delete;

 private:
  int64_t selected_;
};

template <typename Body>
void ForEachVariant(Body&& body) {
  RestoresVariant const restore;
  for (int64_t target : engine::testing::SupportedVariants()) {
    SCOPED_TRACE(engine::VariantName(target));
    ASSERT_TRUE(engine::testing::ForceVariant(target));
    body(target);
  }
}

// The portable fallback, the reference every other variant is compared with.
inline int64_t PortableVariant() { return engine::testing::SupportedVariants().back(); }

namespace detail {
template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};
}  // namespace detail

// Runs `body(target)` under the portable variant and then under every other variant the processor
// has; each returns its outputs, and every other variant's must equal the portable one's under
// `same` (bit for bit unless the family relaxes it, e.g. AnyNaNAlike). A vector of outputs that
// differs is reported with its first differing element.
template <typename Body, typename Same = BitForBit>
void ExpectSameAsPortable(Body&& body, Same same = {}) {
  RestoresVariant const restore;
  int64_t const portable = PortableVariant();
  ASSERT_TRUE(engine::testing::ForceVariant(portable));
  auto const reference = [&] {
    SCOPED_TRACE(engine::VariantName(portable));
    return body(portable);
  }();
  for (int64_t target : engine::testing::SupportedVariants()) {
    if (target == portable) continue;
    SCOPED_TRACE(engine::VariantName(target));
    ASSERT_TRUE(engine::testing::ForceVariant(target));
    auto const output = body(target);
    if (same(reference, output)) continue;
    if constexpr (detail::IsVector<std::remove_cv_t<decltype(output)>>::value) {
      std::size_t first = 0;
      while (first < output.size() && first < reference.size() && same(reference[first], output[first])) ++first;
      ADD_FAILURE() << "differs from the portable variant's output, first at element " << first << " of "
                    << output.size() << " (portable " << reference.size() << ")";
    } else {
      ADD_FAILURE() << "differs from the portable variant's output";
    }
  }
}

}  // namespace velsig::testing
