// Allocation failures injected at every allocation of every call that allocates: the aligned
// allocator's blocks and the host's small blocks, one planned failure at a time, until a run makes
// no allocation that the plan reaches. Each failed run must leave its result as its contract says
// and nothing outstanding. A call that allocates adds its row here.
#include <velsig/velsig.h>

#include "engine/convolve.h"
#include "engine/fft/fft.h"
#include "engine/memory.h"
#include "ipp/debug_monitor_callbacks.h"
#include "ipp/report.h"
#include "support/bits.h"
#include "support/random_data.h"

#include <brenlo/small_block_allocator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace velsig {
namespace {

using brenlo::utility::SmallBlockAllocator;
using testing::SameBits;

struct AllocatingCall {
  std::string name;
  // Makes the call once, with whatever failure is planned; `failed` says whether the plan was
  // reached. Returns false when the call left something other than its contract gives; releases
  // what a call that succeeded made.
  std::function<bool(std::function<bool()> const& failed)> call;
  bool may_throw = false;  // std::bad_alloc may leave the call (the host's string services)
};

// One allocator's planned failure: where it is planned, whether it has happened, how to cancel it.
struct Allocator {
  char const* name;
  void (*fail_after)(long long successes);
  bool (*planned)();
};

Allocator const kAllocators[] = {
    {"aligned allocator", [](long long k) { engine::testing::FailAllocationAfter(static_cast<int>(k)); },
     engine::testing::FailurePlanned},
    {"small-block allocator", brenlo::utility::testing::FailSmallBlockAllocationAfter,
     brenlo::utility::testing::SmallBlockFailurePlanned},
};

// Counts the aligned blocks while it lives.
class Tracked {
 public:
  Tracked() { engine::testing::TrackAllocations(true); }
  ~Tracked() { engine::testing::TrackAllocations(false); }
};

void ExpectEveryFailureHandled(std::vector<AllocatingCall> const& calls) {
  Tracked const tracked;
  for (AllocatingCall const& row : calls) {
    long long failures = 0;
    for (Allocator const& allocator : kAllocators) {
      SCOPED_TRACE(row.name + ", " + allocator.name);
      for (long long k = 0;; ++k) {
        SCOPED_TRACE("failure after " + std::to_string(k) + " allocations");
        ASSERT_LT(k, 10000) << "the call never stops allocating";
        unsigned long long const small_before = SmallBlockAllocator::OutstandingBytes();
        int64_t const blocks_before = engine::testing::OutstandingBlocks();
        allocator.fail_after(k);
        bool kept = false;
        bool threw = false;
        try {
          kept = row.call([&] { return !allocator.planned(); });
        } catch (std::bad_alloc const&) {
          threw = true;
        }
        bool const reached = !allocator.planned();
        allocator.fail_after(-1);
        if (threw) {
          EXPECT_TRUE(row.may_throw) << "std::bad_alloc escaped";
          EXPECT_TRUE(reached);
        } else {
          EXPECT_TRUE(kept) << (reached ? "a failed call" : "a call") << " left a result its contract does not give";
        }
        EXPECT_EQ(engine::testing::OutstandingBlocks(), blocks_before) << "aligned blocks left behind";
        EXPECT_EQ(SmallBlockAllocator::OutstandingBytes(), small_before) << "small blocks left behind";
        if (!reached) break;
        ++failures;
      }
    }
    EXPECT_GT(failures, 0) << row.name << " allocates nothing";
    std::printf("%s: %lld allocation failures\n", row.name.c_str(), failures);
  }
}

// An allocation gives null when it fails, and an aligned block otherwise.
template <typename T>
AllocatingCall Allocation(std::string name, T* (*allocate)(unsigned int)) {
  return {name, [allocate](std::function<bool()> const& failed) {
            T* const block = allocate(100);
            bool const kept = failed() ? block == nullptr : block != nullptr;
            utility::Free(block);
            return kept;
          }};
}

// An Init: a failed one leaves *state as `after_failure` (null, or the caller's value as it was),
// one that succeeds gives a state, which Free releases.
template <typename S>
AllocatingCall Init(std::string name, std::function<void(S**)> init, void (*release)(S*), bool null_after_failure) {
  return {name, [=](std::function<bool()> const& failed) {
            S* const before = reinterpret_cast<S*>(uintptr_t{64});
            S* state = before;
            init(&state);
            if (failed()) return state == (null_after_failure ? nullptr : before);
            bool const made = state != before && state != nullptr;
            if (made) release(state);
            return made;
          }};
}

template <typename T>
std::vector<AllocatingCall> FilterInits() {
  using namespace filter;
  using IIR = std::conditional_t<std::is_same_v<T, float>, IIRState_Float, IIRState_Double>;
  using MRF = std::conditional_t<std::is_same_v<T, float>, MRFState_Float, MRFState_Double>;
  std::string const type = std::is_same_v<T, float> ? "(float)" : "(double)";
  std::vector<T> const taps = testing::RandomValues<T>(24, 11, T(0.25), T(1));  // a0 and every b0 non-zero
  std::vector<T> const dly = testing::RandomValues<T>(24, 12);
  SmallBlockAllocator::vector<T> const history(dly.begin(), dly.begin() + 3);
  std::vector<AllocatingCall> calls = {
      Init<IIR>("IIRInit" + type, [=](IIR** s) { IIRInit(s, taps.data(), 6, dly.data()); }, IIRFree, false),
      Init<IIR>("IIRInit_BiQuad" + type, [=](IIR** s) { IIRInit_BiQuad(s, taps.data(), 3, dly.data()); }, IIRFree,
                false),
      Init<MRF>("MRFInit" + type + " with a history",
                [=](MRF** s) { MRFInit(s, 3, 2, taps.data(), 12, history, 1, 1); }, MRFFree, false),
      Init<MRF>("MRFInit" + type + " from rest",
                [=](MRF** s) { MRFInit(s, 3, 2, taps.data(), 12, SmallBlockAllocator::vector<T>(), 1, 1); }, MRFFree,
                false),
  };
  if constexpr (std::is_same_v<T, float>) {
    for (unsigned n : {1u, 24u}) {
      calls.push_back(Init<FIRState_Float>("FIRInit, " + std::to_string(n) + " taps",
                                           [=](FIRState_Float** s) { FIRInit(s, taps.data(), n, dly.data()); }, FIRFree,
                                           true));
    }
  }
  return calls;
}

// Convolutions at lengths the transform serves, each from an empty plan table, which each leaves
// empty again. With a work buffer a failed plan falls back to the direct sum (other bits); without
// one, a failed work buffer leaves the output untouched.
template <typename T>
std::vector<AllocatingCall> Convolutions() {
  unsigned const n1 = 600, n2 = 900, out = n1 + n2 - 1;
  std::vector<T> const a = testing::RandomValues<T>(n1, 21), b = testing::RandomValues<T>(n2, 22);
  std::vector<T> direct(out), transformed(out);
  std::vector<T> work(utility::ConvolutionWorkBufferSize(n1, n2));
  engine::testing::ReleaseConvolutionPlans();
  engine::fft::testing::RefuseNextSetup();
  utility::Convolve(n1, a.data(), n2, b.data(), direct.data(), work.data());
  engine::testing::ReleaseConvolutionPlans();
  utility::Convolve(n1, a.data(), n2, b.data(), transformed.data(), work.data());
  engine::testing::ReleaseConvolutionPlans();
  EXPECT_FALSE(SameBits(direct, transformed)) << "600 x 900 is no longer a transform's";
  std::string const type = std::is_same_v<T, float> ? "(float)" : "(double)";
  auto const untouched = [](std::vector<T> const& v) {
    return std::all_of(v.begin(), v.end(), [](T x) { return SameBits(x, T(-7)); });
  };
  return {
      {"Convolve" + type + " with a work buffer, the plan",
       [=](std::function<bool()> const& failed) mutable {
         std::vector<T> got(out, T(-7));
         utility::Convolve(n1, a.data(), n2, b.data(), got.data(), work.data());
         engine::testing::ReleaseConvolutionPlans();
         return SameBits(got, failed() ? direct : transformed);
       }},
      {"Convolve" + type + " without a work buffer",
       [=](std::function<bool()> const& failed) {
         std::vector<T> got(out, T(-7));
         utility::Convolve(n1, a.data(), n2, b.data(), got.data());
         engine::testing::ReleaseConvolutionPlans();
         return failed() ? untouched(got) || SameBits(got, direct) : SameBits(got, transformed);
       }},
  };
}

ipp::ReportFacts SomeFacts() {
  static engine::LibraryVersion const version = {1, 2, 3, 4, {'k', '0', ' ', ' '}, "velsig engine", "1.2.3.4", "2026-01-01"};
  ipp::ReportFacts facts;
  facts.version = &version;
  facts.frequency_mhz = 3000;
  facts.largest_cache_bytes = 32 << 20;
  facts.feature_mask = ~uint64_t{0};
  facts.leaf1[0] = 0x000906EA;
  return facts;
}

std::vector<AllocatingCall> Calls() {
  std::vector<AllocatingCall> calls = {
      Allocation<unsigned char>("Malloc_Byte", utility::Malloc_Byte),
      Allocation<short>("Malloc_Int16", utility::Malloc_Int16),
      Allocation<float>("Malloc_Float", utility::Malloc_Float),
      Allocation<double>("Malloc_Double", utility::Malloc_Double),
      // The report's text is built in a local stream from temporary strings: a failure anywhere
      // leaves through the host's string services, with every string of the way released.
      {"the diagnostics report's text",
       [](std::function<bool()> const& failed) {
         brenlo::UTF16StringStream stream;
         ipp::FormatReport(SomeFacts(), stream);
         return !failed() && stream.str().size() > 200;
       },
       true},
  };
  for (auto const& more : {FilterInits<float>(), FilterInits<double>(), Convolutions<float>(), Convolutions<double>()}) {
    calls.insert(calls.end(), more.begin(), more.end());
  }
  return calls;
}

TEST(AllocationFailure, EveryAllocationOfEveryCall) {
  std::vector<AllocatingCall> const calls = Calls();
  engine::testing::ReleaseConvolutionPlans();  // made before the blocks are counted
  ExpectEveryFailureHandled(calls);
}

// The report object: a request whose build runs out of memory leaves the cache empty, so the next
// request builds the whole text.
TEST(AllocationFailure, ReportRequestAfterAFailedOneBuildsTheText) {
  ipp::IppDebugMonitorCallbacks report;
  unsigned long long const before = SmallBlockAllocator::OutstandingBytes();
  {
    brenlo::UTF16StringStream stream;
    brenlo::utility::testing::FailSmallBlockAllocationAfter(0);
    EXPECT_THROW(report.WriteReport(stream), std::bad_alloc);
    brenlo::utility::testing::FailSmallBlockAllocationAfter(-1);
    EXPECT_TRUE(stream.str().empty());
  }
  EXPECT_EQ(SmallBlockAllocator::OutstandingBytes(), before);
  brenlo::UTF16StringStream stream;
  report.WriteReport(stream);
  brenlo::UTF16String const text = stream.str();
  EXPECT_EQ(std::string(text.begin(), text.begin() + 17), "IPP Target CPU:  ");
  EXPECT_EQ(text.substr(text.size() - 2), brenlo::UTF16String(u"\r\n"));
}

}  // namespace
}  // namespace velsig
