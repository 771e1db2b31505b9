// Every export with hostile arguments, its buffers against inaccessible pages: one row per export
// (one per state kind for its Init, GetBufSize and Free), run in a child process per row under
// every variant (support/hostile.h). A new export adds its row here.
#include <velsig/velsig.h>

#include "support/hostile.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace velsig {
namespace {

namespace u = utility;
namespace t = transform;
using C32 = Complex_Float;
using C64 = Complex_Double;
using testing::hostile::Allocation;
using testing::As;
using testing::hostile::In;
using testing::hostile::Of;
using testing::hostile::Out;
using testing::hostile::Row;
using testing::hostile::Shaped;
using testing::hostile::States;
using testing::hostile::Transform;
namespace f = filter;
using testing::hostile::Counted;
using testing::hostile::Handle;
using testing::hostile::Lazy;

// ---- Convolution and sampling ----------------------------------------------------------------------

// One length runs over the counts (from `offset` + 1 on) while the other stays fixed: short, long
// (both summed directly), or long with the first from 40 on (a transform), with the work buffer of
// the size the library asks for, or without one. A refused count is passed as it is.
template <typename T>
std::vector<Row> ConvolutionRows() {
  // Twelve rows per sample type: three pairs of lengths, each with the running length as the first
  // or the second operand, and each with and without a work buffer.
  std::vector<Row> rows;
  std::string const type = std::is_same_v<T, float> ? "float" : "double";
  for (auto const [other, offset] : {std::pair{3u, 0u}, {3000u, 0u}, {3000u, 39u}}) {
    // Zero and counts from 0x80000000 up go through unchanged, so that they still reach the export
    // as refused values. With the offset added, 0 would become 39, and 0xFFFFFFFF + 39 would turn
    // into 38 when cast to unsigned, both of them lengths the export could serve.
    auto const length = [offset = offset](std::size_t n) { return n == 0 || n >= 0x80000000u ? n : n + offset; };
    // Ignores the row's count: the operand that stays fixed has the same size in every call.
    auto const fixed = [other = other](std::size_t) { return std::size_t{other}; };
    // A full convolution gives the sum of the lengths less one. With the offset of 39, a count of
    // 1 makes a length of 40, and against 3000 the output holds 3039 values.
    auto const out = [=](std::size_t n) { return length(n) + other - 1; };
    // Asks the library with the same two lengths that the call will pass, so the room is exactly
    // what the export may use. A size computed here instead could hide a request that is too
    // small. The running length comes first in the query even where it is the second operand of
    // the call.
    auto const work = [=](std::size_t n) {
      return static_cast<std::size_t>(u::ConvolutionWorkBufferSize(static_cast<unsigned>(length(n)), other));
    };
    std::string const at = type + ", the other length " + std::to_string(other) +
                           (offset != 0 ? ", this one from " + std::to_string(offset + 1) : std::string());
    // Buffer 0 is the running operand and buffer 1 the fixed one, whatever their order in the
    // call. With `first` false they swap places: the fixed length and p[1] go in as the first
    // operand. `own` picks the overload that takes no work buffer, and `workBuffer` is then
    // unused.
    auto const convolve = [=](bool first, unsigned n, void* const* p, T* workBuffer, bool own) {
      auto const m = static_cast<unsigned>(length(n));
      unsigned const len1 = first ? m : other, len2 = first ? other : m;
      T const* const src1 = As<T const>(p[first ? 0 : 1]);
      T const* const src2 = As<T const>(p[first ? 1 : 0]);
      if (own) {
        u::Convolve(len1, src1, len2, src2, As<T>(p[2]));
      } else {
        u::Convolve(len1, src1, len2, src2, As<T>(p[2]), workBuffer);
      }
    };
    for (bool first : {true, false}) {
      std::string const which = first ? "Convolve(first length, " : "Convolve(second length, ";
      // The work buffer is declared as an output because the export writes to it. The comma
      // expression turns the void call into the 0.0 that the row gives as its result.
      rows.push_back(Shaped(which + at + ", work buffer)", {In<T>(), In<T>(), Out<T>(), Out<T>()},
                            [=](unsigned n, void* const* p) { return convolve(first, n, p, As<T>(p[3]), false), 0.0; })
                         .Sized(0, length)
                         .Sized(1, fixed)
                         .Sized(2, out)
                         .Sized(3, work));
      // Without buffer 3 there is no fourth slot in p to read, so null is passed and `own` keeps
      // it from being used.
      rows.push_back(Shaped(which + at + ")", {In<T>(), In<T>(), Out<T>()},
                            [=](unsigned n, void* const* p) { return convolve(first, n, p, nullptr, true), 0.0; })
                         .Sized(0, length)
                         .Sized(1, fixed)
                         .Sized(2, out));
    }
  }
  return rows;
}

// DownSample by 3 from phase 2 keeps n / 3 samples; UpSample by 3 writes 3n. The phase lives in a
// guarded room of its own: the call stores 2 there, gives back what the export left (a refused
// call leaves 2) and fills the room with its pattern again, so that only a stray access shows.
template <typename T>
std::vector<Row> SamplingRows() {
  // Wraps either sampling export in the call that a row needs. The export arrives as a generic
  // lambda, since an overloaded name cannot be passed as a plain argument; the arguments' types
  // then choose between float and double.
  auto const sampled = [](auto sample) {
    return [sample](unsigned n, void* const* p) {
      auto* const phase = As<unsigned>(p[2]);
      // The export is still called with the null phase, to see that it copes. There is nothing to
      // read back, so the value of a refused call is given.
      if (phase == nullptr) return sample(n, As<T const>(p[0]), As<T>(p[1]), 3u, phase), 2.0;
      *phase = 2;
      sample(n, As<T const>(p[0]), As<T>(p[1]), 3u, phase);
      // Read before the room is filled again, or the pattern would be returned in place of the
      // phase.
      double const left = *phase;
      // The 2 stored above is the test's own write. Left in place, it would look like output in a
      // call that has to leave its buffers alone.
      std::memset(phase, testing::PageGuardedRoom::kPattern, sizeof *phase);
      return left;
    };
  };
  // The phase is a single value, however large the count.
  auto const one = [](std::size_t) { return std::size_t{1}; };
  std::string const type = std::is_same_v<T, float> ? "(float)" : "(double)";
  // Starting at index 2 and stepping by 3, ten samples give those at 2, 5 and 8, which is 10 / 3 =
  // 3. From phase 0 there would be a fourth, so the size used here depends on the 2 stored by the
  // call. For counts of 1 and 2 the output is empty.
  auto down = Shaped("DownSample" + type, {In<T>(), Out<T>(), Out<unsigned>()},
                     sampled([](auto... a) { u::DownSample(a...); }))
                  .Sized(1, [](std::size_t n) { return n / 3; })
                  .Sized(2, one);
  // A refused call leaves the stored 2, so that is the result to expect instead of zero.
  down.refused = 2;
  // The output needs no size function: it holds three values per count, the factor passed to the
  // export.
  auto up = Shaped("UpSample" + type, {In<T>(), Out<T>(3), Out<unsigned>()},
                   sampled([](auto... a) { u::UpSample(a...); }))
                .Sized(2, one);
  // As for DownSample, an untouched phase reads back as 2.
  up.refused = 2;
  return {down, up};
}

// ---- Filters ---------------------------------------------------------------------------------------

template <typename S>
S* Sentinel() {
  // A marker that is neither null nor a state. A pointer set to it before an Init shows afterwards
  // whether the Init stored null, stored a state or left the pointer alone. It must never be
  // passed on as a state, so the callers compare against it before any further use.
  return reinterpret_cast<S*>(uintptr_t{64});
}

// FIRInit from taps and a delay line of the count's length, then every operation on the state it
// made, and each of them on a null state. The row gives 0 for a refused Init that stored null, 1
// for a state made and used; anything else is a fault.
Counted FirStateRow() {
  // A filter of n taps keeps n - 1 earlier samples. Zero is handled apart because the unsigned
  // subtraction would wrap to a huge size.
  auto const delay = [](std::size_t n) { return n == 0 ? 0 : n - 1; };
  // The buffers are the taps, the delay line to start from and the room into which the line is
  // read back. The last two may be null, and 0 and 1 are the results the row accepts.
  return Shaped("FIRInit, FIR(one sample), FIRGetDlyLine, FIRSetDlyLine, FIRSetTaps, FIRFree",
                {In<float>(), In<float>(), Out<float>()},
                [](unsigned n, void* const* p) {
                  auto const* const taps = As<float const>(p[0]);
                  auto const* const dly = As<float const>(p[1]);
                  float* const got = As<float>(p[2]);
                  // The null calls come first, with no state made yet: an Init without a place to
                  // store its state, then each operation on a null state. None of them may touch
                  // memory through the null.
                  f::FIRInit(nullptr, taps, n, dly);
                  f::FIRGetDlyLine(nullptr, got);
                  f::FIRSetDlyLine(nullptr, dly);
                  f::FIRSetTaps(nullptr, taps);
                  // A null filter has to answer 0; 3 tells this failure apart from the others.
                  if (f::FIR(nullptr, 1.0f) != 0.0f) return 3.0;
                  // Not null at the start, since a refused Init has to store null and a null
                  // already there would prove nothing.
                  f::FIRState_Float* state = Sentinel<f::FIRState_Float>();
                  f::FIRInit(&state, taps, n, dly);
                  if (state == nullptr) return 0.0;
                  // The Init neither made a state nor stored null. Returning here also keeps the
                  // marker away from the calls below.
                  if (state == Sentinel<f::FIRState_Float>()) return 2.0;
                  // Reads n - 1 values into the guarded output, so one value too many runs out of
                  // the room. The next two calls test reading from the guarded inputs in the same
                  // way.
                  f::FIRGetDlyLine(state, got);
                  f::FIRSetDlyLine(state, dly);
                  f::FIRSetTaps(state, taps);
                  // Null taps on a live state. The sample that follows runs on whatever state this
                  // leaves, so damage done here has a chance to show.
                  f::FIRSetTaps(state, nullptr);
                  // The output is ignored: the row is about memory, not about values.
                  f::FIR(state, 1.0f);
                  // The state is freed in the same call that made it, so none is carried from one
                  // count to the next. The null after it must be accepted.
                  f::FIRFree(state);
                  f::FIRFree(nullptr);
                  return 1.0;
                })
      .Sized(1, delay)
      .Sized(2, delay)
      .Optional(1)
      .Optional(2)
      .Gives(0, 1);
}

// The block call on a filter of `taps` taps (one keeps no delay line).
Row FirBlockRow(unsigned taps) {
  // `taps` is captured by value, as the callable may run after this function has returned. It must
  // not exceed 5, because FIRInit is told to take that many taps from the five values below.
  Lazy<f::FIRState_Float> const state([taps] {
    std::vector<float> const values = {1, 0.5f, -0.25f, 0.125f, 2};
    // Starts as null, so that an Init that stores nothing hands back null and not an undefined
    // pointer.
    f::FIRState_Float* s = nullptr;
    f::FIRInit(&s, values.data(), taps, nullptr);
    return s;
  });
  // One tap is the edge case of a delay line of zero length; five taps keep four samples. The
  // input and the output both have one value per count.
  return Shaped("FIR(block), " + std::to_string(taps) + " taps", {In<float>(), Out<float>(), Handle()},
                [state](unsigned n, void* const* p) {
                  // The state is taken through slot 2 of the row's arguments and not used
                  // directly, so the row decides what the export receives.
                  return f::FIR(state(p[2]), n, As<float const>(p[0]), As<float>(p[1])), 0.0;
                });
}

// Picks the state type that belongs to a sample type. Any type but float gets the double state, so
// the rows are meant for float and double alone.
template <typename T>
using IirOf = std::conditional_t<std::is_same_v<T, float>, f::IIRState_Float, f::IIRState_Double>;
// The same choice for the MRF states.
template <typename T>
using MrfOf = std::conditional_t<std::is_same_v<T, float>, f::MRFState_Float, f::MRFState_Double>;

// IIRInit or IIRInit_BiQuad of the count's order or sections, with taps and a delay line of their
// lengths, then every operation on the state; the results as for the FIR's row, but a refused
// Init leaves the pointer as it was.
template <typename T>
Counted IirStateRow(bool cascade) {
  using S = IirOf<T>;
  // Values per order or per section. A direct form of order n has 2n + 2 taps and n delay values,
  // so order 3 takes 8 and 3. A cascade has 6 taps and 2 delay values a section, so two sections
  // take 12 and 4. The extra 2 of the direct form is added where the buffer is sized.
  std::size_t const taps_per = cascade ? 6 : 2, delay_per = cascade ? 2 : 1;
  std::string const name = cascade ? "IIRInit_BiQuad" : "IIRInit";
  return Shaped(name + ", IIR(one sample), IIRGetDlyLine, IIRSetDlyLine, IIRSetTaps, IIRFree: " +
                    testing::hostile::detail::TypeName<S*>(),
                {In<T>(), In<T>(), Out<T>()},
                [cascade](unsigned n, void* const* p) {
                  auto const* const taps = As<T const>(p[0]);
                  auto const* const dly = As<T const>(p[1]);
                  T* const got = As<T>(p[2]);
                  // Hides which Init is under test, so that the steps below serve both forms. It
                  // captures by reference, which is fine as it is used only within this call.
                  auto const init = [&](S** s) {
                    if (cascade) {
                      f::IIRInit_BiQuad(s, taps, n, dly);
                    } else {
                      f::IIRInit(s, taps, n, dly);
                    }
                  };
                  // A null with a type: the operations are overloaded for float and double states,
                  // and a bare nullptr would not say which one is meant.
                  S* const none = nullptr;
                  init(nullptr);
                  f::IIRGetDlyLine(none, got);
                  f::IIRSetDlyLine(none, dly);
                  // Made for double alone. `if constexpr` drops the call from the float version,
                  // which therefore compiles without a matching overload.
                  if constexpr (std::is_same_v<T, double>) f::IIRSetTaps(none, taps);
                  // The sample comes before the state here, the reverse of the FIR call. A null
                  // state has to give 0, and 3 reports that it did not.
                  if (f::IIR(T(1), none) != T(0)) return 3.0;
                  S* state = Sentinel<S>();
                  init(&state);
                  // The meaning is turned round from the FIR row: the marker still in place is the
                  // proper refusal and gives 0, while a stored null is the fault and gives 2.
                  if (state == Sentinel<S>()) return 0.0;
                  if (state == nullptr) return 2.0;
                  // Both calls move one delay value per order, or two per section, between the
                  // state and the guarded buffers. Either buffer may be null.
                  f::IIRGetDlyLine(state, got);
                  f::IIRSetDlyLine(state, dly);
                  if constexpr (std::is_same_v<T, double>) {
                    f::IIRSetTaps(state, taps);
                    // Null taps on a live state, followed by a sample that runs on what is left of
                    // it.
                    f::IIRSetTaps(state, nullptr);
                  }
                  f::IIR(T(1), state);
                  // Freed before the call returns, so each count starts with a new state.
                  f::IIRFree(state);
                  f::IIRFree(none);
                  return 1.0;
                })
      .Sized(0, [=](std::size_t n) { return taps_per * n + (cascade ? 0 : 2); })
      .Sized(1, [=](std::size_t n) { return delay_per * n; })
      .Sized(2, [=](std::size_t n) { return delay_per * n; })
      .Optional(1)
      .Optional(2)
      .Gives(0, 1);
}

// The block calls on a direct form of order 3 and on a cascade of two sections.
template <typename T>
std::vector<Row> IirBlockRows() {
  // Four rows per sample type: each form once from one buffer to another and once in place.
  std::vector<Row> rows;
  using S = IirOf<T>;
  for (bool cascade : {false, true}) {
    // One holder serves both rows of a form, since each row's call takes a copy of it. `cascade`
    // is captured by value because the loop variable is gone by the time the rows are run.
    Lazy<S> const state([cascade] {
      // Order 3 needs 2 * 3 + 2 = 8 values. A change of the order passed below has to change this
      // list too, or the Init reads past its end.
      std::vector<T> const direct = {1, 0.5, 0.25, 0.125, 1, -0.5, 0.25, 0};
      // Two sections of 6 values each, 12 in all, to match the 2 passed to IIRInit_BiQuad.
      std::vector<T> const sections = {1, 0.5, 0.25, 1, -0.5, 0.25, 2, 0, -1, 1, 0.25, 0};
      S* s = nullptr;
      if (cascade) {
        f::IIRInit_BiQuad(&s, sections.data(), 2, static_cast<T const*>(nullptr));
      } else {
        f::IIRInit(&s, direct.data(), 3, static_cast<T const*>(nullptr));
      }
      return s;
    });
    std::string const form = cascade ? ", a cascade" : ", a direct form";
    std::string const type = ": " + testing::hostile::detail::TypeName<S*>();
    // Buffer 2 holds the state, after the input and the output.
    rows.push_back(Shaped("IIR" + form + type, {In<T>(), Out<T>(), Handle()}, [state](unsigned n, void* const* p) {
      return f::IIR(n, As<T const>(p[0]), As<T>(p[1]), state(p[2])), 0.0;
    }));
    // The samples are read and overwritten in one buffer, which is therefore declared as an
    // output; as an input, the write would be reported. With one buffer fewer, the state moves to
    // slot 1.
    rows.push_back(Shaped("IIR_InPlace" + form + type, {Out<T>(), Handle()}, [state](unsigned n, void* const* p) {
      return f::IIR_InPlace(n, As<T>(p[0]), state(p[1])), 0.0;
    }));
  }
  return rows;
}

// MRFInit, the count in turn its tap count (3 up, 2 down, both phases 1), its up factor (8 taps,
// both phases 0, 1 down) and its down factor (8 taps, 1 up); a one-value delay vector is padded to
// the filter's delay line.
template <typename T>
std::vector<Row> MrfStateRows() {
  using S = MrfOf<T>;
  // Says which argument of MRFInit the row's count stands for; the other arguments get fixed
  // values.
  enum Role { kTaps, kUp, kDown };
  std::vector<Row> rows;
  for (Role which : {kTaps, kUp, kDown}) {
    // Indexed by Role, so the texts must stay in the order of its values.
    char const* const what[] = {"the tap count", "the up factor", "the down factor"};
    rows.push_back(Shaped(std::string("MRFInit, MRFFree, the count as ") + what[which] + ": " +
                              testing::hostile::detail::TypeName<S*>(),
                          {In<T>()},
                          [which](unsigned n, void* const* p) {
                            // A single value, shorter than the delay line of most of the filters
                            // made here. It is built anew in every call and goes through the
                            // library's own allocator type, which MRFInit takes.
                            brenlo::utility::SmallBlockAllocator::vector<T> const dly(1, T(0.5));
                            auto const* const taps = As<T const>(p[0]);
                            // With a count of 10, the first role gives 10 taps, 3 up and 2 down;
                            // the second 8 taps, 10 up and 1 down; the third 8 taps, 1 up and 10
                            // down.
                            unsigned const len = which == kTaps ? n : 8;
                            unsigned const up = which == kTaps ? 3 : which == kUp ? n : 1;
                            unsigned const down = which == kTaps ? 2 : which == kDown ? n : 1;
                            // Phase 1 lies below both 3 and 2. In the other two roles at least one
                            // factor is 1, which leaves 0 as the only phase below it.
                            unsigned const phase = which == kTaps ? 1 : 0;
                            // An Init with no place to store the state must return without making
                            // one. The cast names the state type for the null.
                            f::MRFInit(static_cast<S**>(nullptr), up, down, taps, len, dly, phase, phase);
                            S* state = Sentinel<S>();
                            f::MRFInit(&state, up, down, taps, len, dly, phase, phase);
                            // As in the IIR row, an untouched pointer is a proper refusal and a
                            // stored null is a fault.
                            if (state == Sentinel<S>()) return 0.0;
                            if (state == nullptr) return 2.0;
                            // No sample is processed here: the row covers making and freeing, and
                            // MrfProcessRows covers the processing.
                            f::MRFFree(state);
                            f::MRFFree(static_cast<S*>(nullptr));
                            return 1.0;
                          })
                       .Sized(0, [which](std::size_t n) { return which == kTaps ? n : 8; })
                       .Gives(0, 1));
  }
  return rows;
}

// MRFProcess by 3 up and 2 down: n iterations read 2n samples and write 3n, with a history kept
// across calls and without one.
template <typename T>
std::vector<Row> MrfProcessRows() {
  using S = MrfOf<T>;
  std::vector<Row> rows;
  // A history of 0 hands over an empty delay vector, and one of 5 a vector of five ones.
  for (std::size_t history : {0u, 5u}) {
    // The history is captured by value, since the state may be made after the loop has moved on.
    Lazy<S> const state([history] {
      // Seven values, matching the 7 passed as the tap count. That is not a multiple of the up
      // factor 3, so the taps do not divide evenly among the phases.
      std::vector<T> const taps = {1, 0.5, 0.25, -0.5, 0.125, 2, -1};
      S* s = nullptr;
      f::MRFInit(&s, 3, 2, taps.data(), 7, brenlo::utility::SmallBlockAllocator::vector<T>(history, T(1)), 1, 1);
      return s;
    });
    // Two input and three output values per count: 4 iterations read 8 samples and write 12. These
    // sizes follow from the factors 3 and 2 given to the Init, so the two places have to change
    // together.
    rows.push_back(Shaped("MRFProcess, a history of " + std::to_string(history) + ": " +
                              testing::hostile::detail::TypeName<S*>(),
                          {In<T>(2), Out<T>(3), Handle()}, [state](unsigned n, void* const* p) {
                            // Here the count comes third, after the buffers, unlike in the FIR and
                            // IIR block calls.
                            return f::MRFProcess(As<T const>(p[0]), As<T>(p[1]), n, state(p[2])), 0.0;
                          }));
  }
  return rows;
}

// Gathers the whole table: first the rows that can be written in place, then those that the
// templates above build for float and double.
std::vector<Row> Rows() {
  // Many exports share one name, and a bare u::Add would be ambiguous, so the spelled-out
  // signatures say which overload is meant. An overload left out of this table is not tested by
  // the rows of its namesakes.
  std::vector<Row> rows = {
      // Aligned buffers
      Allocation<unsigned char>("Malloc_Byte, Free", u::Malloc_Byte, u::Free),
      Allocation<short>("Malloc_Int16, Free", u::Malloc_Int16, u::Free),
      Allocation<float>("Malloc_Float, Free", u::Malloc_Float, u::Free),
      Allocation<double>("Malloc_Double, Free", u::Malloc_Double, u::Free),

      // Element-wise arithmetic
      Of<void(unsigned, float const*, float const*, float*)>("Add", u::Add),
      Of<void(unsigned, double const*, double const*, double*)>("Add", u::Add),
      Of<void(unsigned, float const*, float*)>("Add_InPlace", u::Add_InPlace),
      Of<void(unsigned, double const*, double*)>("Add_InPlace", u::Add_InPlace),
      Of<void(unsigned, float const*, float, float*)>("AddConstant", u::AddConstant),
      Of<void(unsigned, float*, float)>("AddConstant_InPlace", u::AddConstant_InPlace),
      Of<void(unsigned, double*, double)>("AddConstant_InPlace", u::AddConstant_InPlace),
      Of<void(unsigned, float const*, float const*, float*)>("AddProduct", u::AddProduct),
      Of<void(unsigned, float const*, float*, float)>("Add_ConstantProduct", u::Add_ConstantProduct),
      Of<void(unsigned, float const*, float const*, float*)>("Sub", u::Sub),
      Of<void(unsigned, float const*, float*)>("Sub_InPlace", u::Sub_InPlace),
      Of<void(unsigned, double const*, double*)>("Sub_InPlace", u::Sub_InPlace),
      Of<void(unsigned, float*, float)>("SubConstant_InPlace", u::SubConstant_InPlace),
      Of<void(unsigned, double*, double)>("SubConstant_InPlace", u::SubConstant_InPlace),
      Of<void(unsigned, float*, float)>("SubConstantRev_InPlace", u::SubConstantRev_InPlace),
      Of<void(unsigned, double*, double)>("SubConstantRev_InPlace", u::SubConstantRev_InPlace),
      Of<void(unsigned, float const*, float const*, float*)>("Mul", u::Mul),
      Of<void(unsigned, double const*, double const*, double*)>("Mul", u::Mul),
      Of<void(unsigned, C32 const*, C32 const*, C32*)>("Mul", u::Mul),
      Of<void(unsigned, float const*, float*)>("Mul_InPlace", u::Mul_InPlace),
      Of<void(unsigned, double const*, double*)>("Mul_InPlace", u::Mul_InPlace),
      Of<void(unsigned, C32 const*, C32*)>("Mul_InPlace", u::Mul_InPlace),
      Of<void(unsigned, C64 const*, C64*)>("Mul_InPlace", u::Mul_InPlace),
      Of<void(unsigned, float const*, float*, float)>("MulConstant", u::MulConstant),
      Of<void(unsigned, double const*, double*, double)>("MulConstant", u::MulConstant),
      Of<void(unsigned, float*, float)>("MulConstant_InPlace", u::MulConstant_InPlace),
      Of<void(unsigned, double*, double)>("MulConstant_InPlace", u::MulConstant_InPlace),
      Of<void(unsigned, short*, short, int)>("MulConstant_InPlace", u::MulConstant_InPlace),
      Of<void(unsigned, float const*, float const*, float*)>("Div", u::Div),
      Of<void(unsigned, float const*, float*)>("Div_InPlace", u::Div_InPlace),
      Of<void(unsigned, double const*, double*)>("Div_InPlace", u::Div_InPlace),
      Of<void(unsigned, float*, float)>("DivConstant_InPlace", u::DivConstant_InPlace),
      Of<void(unsigned, double*, double)>("DivConstant_InPlace", u::DivConstant_InPlace),
      Of<void(unsigned, float, float const*, float*)>("DivConstantRev", u::DivConstantRev),

      // Element-wise functions and thresholds
      Of<void(unsigned, float const*, float*)>("Abs", u::Abs),
      Of<void(unsigned, double const*, double*)>("Abs", u::Abs),
      Of<void(unsigned, float*)>("Abs_InPlace", u::Abs_InPlace),
      Of<void(unsigned, double*)>("Abs_InPlace", u::Abs_InPlace),
      Of<void(unsigned, float const*, float*)>("Sqr", u::Sqr),
      Of<void(unsigned, float const*, float*)>("Ln", u::Ln),
      Of<void(unsigned, double const*, double*)>("Ln", u::Ln),
      Of<void(unsigned, float*)>("Ln_InPlace", u::Ln_InPlace),
      Of<void(unsigned, float const*, float*)>("Ln_Prec11", u::Ln_Prec11),
      Of<void(unsigned, float const*, float*)>("Ln_Prec21", u::Ln_Prec21),
      Of<void(unsigned, float const*, float*)>("Ln_Prec24", u::Ln_Prec24),
      Of<void(unsigned, float const*, float*)>("Exp_Prec11", u::Exp_Prec11),
      Of<void(unsigned, float const*, float*)>("Flip", u::Flip),
      Of<void(unsigned, double const*, double*)>("Flip", u::Flip),
      Of<void(unsigned, float*)>("Flip_InPlace", u::Flip_InPlace),
      Of<void(unsigned, double*)>("Flip_InPlace", u::Flip_InPlace),
      Of<void(unsigned, float*, float)>("Threshold_GT_InPlace", u::Threshold_GT_InPlace),
      Of<void(unsigned, double*, double)>("Threshold_GT_InPlace", u::Threshold_GT_InPlace),
      Of<void(unsigned, float*, float)>("Threshold_LT_InPlace", u::Threshold_LT_InPlace),
      Of<void(unsigned, double*, double)>("Threshold_LT_InPlace", u::Threshold_LT_InPlace),
      Of<void(unsigned, float*, float)>("Invert_Threshold_InPlace", u::Invert_Threshold_InPlace),
      Of<void(unsigned, double*, double)>("Invert_Threshold_InPlace", u::Invert_Threshold_InPlace),
      Of<void(unsigned, C32*, float)>("Invert_Threshold_InPlace", u::Invert_Threshold_InPlace),
      Of<void(unsigned, C64*, double)>("Invert_Threshold_InPlace", u::Invert_Threshold_InPlace),
      Of<void(unsigned, float*, float, float)>("Trim", u::Trim),
      Of<void(unsigned, float const*, float*, float, float)>("Normalize", u::Normalize),
      Of<void(unsigned, double const*, double*, double, double)>("Normalize", u::Normalize),

      // Reductions and extrema
      Of<float(unsigned, float const*)>("Sum", u::Sum),
      Of<float(unsigned, float const*)>("NormL2", u::NormL2),
      Of<float(unsigned, float const*)>("Max", u::Max),
      Of<double(unsigned, double const*)>("Max", u::Max),
      Of<float(unsigned, float const*)>("Min", u::Min),
      Of<double(unsigned, double const*)>("Min", u::Min),
      Of<unsigned(unsigned, float const*, float*)>("MaxIndex", u::MaxIndex).One(1).Optional(1).ClearedWhenRefused(1),
      Of<unsigned(unsigned, float const*, float*)>("MinIndex", u::MinIndex).One(1).Optional(1).ClearedWhenRefused(1),
      Of<void(unsigned, float const*, float*, float*)>("MinMax", u::MinMax).One(1).One(2),
      Shaped("MinMax(float const*, unsigned)", {In<float>()},
             [](unsigned n, void* const* p) { return u::MinMax(As<float const>(p[0]), n); })
          .Unchecked(),
      Of<void(unsigned, float const*, float*)>("MaxEvery", u::MaxEvery).HugeServed(),
      Of<void(unsigned, float const*, float*)>("MinEvery", u::MinEvery).HugeServed(),

      // Complex and polar operations
      Of<void(unsigned, C32 const*, float*)>("Magnitude", u::Magnitude),
      Of<void(unsigned, double const*, double const*, double*)>("Magnitude", u::Magnitude),
      Of<void(unsigned, double const*, double const*, double*)>("cpp::Magnitude", u::cpp::Magnitude).Unchecked(),
      Of<void(unsigned, C32 const*, float*)>("PowerSpectr", u::PowerSpectr),
      Of<void(unsigned, float const*, float*, float*)>("CartToPolar", u::CartToPolar).Pairs(0).Optional(1).Optional(2),
      Of<void(unsigned, float const*, float const*, float*)>("PolarToCart", u::PolarToCart).Pairs(2),
      Of<void(unsigned, float const*, float*)>("Real", u::Real).Pairs(0),
      Of<void(unsigned, float const*, float*)>("Imag", u::Imag).Pairs(0),
      Of<void(unsigned, float const*, float const*, float*)>("RealToComplex", u::RealToComplex).Pairs(2),

      // Copy, move, fill, compare and byte swap
      Of<void(unsigned, signed char const*, signed char*)>("Copy", u::Copy),
      Of<void(unsigned, unsigned char const*, unsigned char*)>("Copy", u::Copy),
      Of<void(unsigned, short const*, short*)>("Copy", u::Copy),
      Of<void(unsigned, int const*, int*)>("Copy", u::Copy),
      Of<void(unsigned, unsigned const*, unsigned*)>("Copy", u::Copy),
      Of<void(unsigned, float const*, float*)>("Copy", u::Copy),
      Of<void(unsigned, double const*, double*)>("Copy", u::Copy),
      Of<void(unsigned, unsigned char const*, unsigned char*)>("Move", u::Move),
      Of<void(unsigned, short const*, short*)>("Move", u::Move),
      Of<void(unsigned, unsigned const*, unsigned*)>("Move", u::Move),
      Of<void(unsigned, float const*, float*)>("Move", u::Move),
      Of<void(unsigned, double const*, double*)>("Move", u::Move),
      Of<void(unsigned, unsigned char*, unsigned char)>("Set", u::Set),
      Of<void(unsigned, short*, short)>("Set", u::Set),
      Of<void(unsigned, int*, int)>("Set", u::Set),
      Of<void(unsigned, unsigned*, unsigned)>("Set", u::Set),
      Of<void(unsigned, float*, float)>("Set", u::Set),
      Of<void(unsigned, double*, double)>("Set", u::Set),
      Of<void(unsigned, unsigned char*)>("Zero", u::Zero),
      Of<void(unsigned, short*)>("Zero", u::Zero),
      Of<void(unsigned, int*)>("Zero", u::Zero),
      Of<void(unsigned, unsigned*)>("Zero", u::Zero),
      Of<void(unsigned, float*)>("Zero", u::Zero),
      Of<void(unsigned, double*)>("Zero", u::Zero),
      Of<bool(unsigned, unsigned char const*, unsigned char const*)>("Equal", u::Equal).EmptyIsTrue(),
      Of<void(unsigned, unsigned short*)>("SwapBytes", u::SwapBytes),
      Of<void(unsigned, unsigned*)>("SwapBytes", u::SwapBytes),
      Of<void(unsigned, unsigned long long*)>("SwapBytes", u::SwapBytes),
      Of<void(unsigned, unsigned short const*, unsigned short*)>("SwapBytes", u::SwapBytes),
      Of<void(unsigned, unsigned const*, unsigned*)>("SwapBytes", u::SwapBytes),
      Of<void(unsigned, unsigned long long const*, unsigned long long*)>("SwapBytes", u::SwapBytes),

      // Numeric conversion
      Of<void(unsigned, unsigned char const*, float*)>("Convert", u::Convert),
      Of<void(unsigned, short const*, float*, int)>("Convert", u::Convert),
      Of<void(unsigned, short const*, double*, int)>("Convert", u::Convert),
      Of<void(unsigned, int const*, float*, int)>("Convert", u::Convert),
      Of<void(unsigned, int const*, double*, int)>("Convert", u::Convert),
      Of<void(unsigned, float const*, unsigned char*, int, bool)>("Convert", u::Convert),
      Of<void(unsigned, float const*, short*, int, bool)>("Convert", u::Convert),
      Of<void(unsigned, float const*, int*, int, bool)>("Convert", u::Convert),
      Of<void(unsigned, float const*, double*)>("Convert", u::Convert),
      Of<void(unsigned, double const*, int*, int, bool)>("Convert", u::Convert),
      Of<void(unsigned, double const*, float*)>("Convert", u::Convert),

      // Interleave and deinterleave: the counts are frames, which no count bound refuses.
      Shaped("Interleave(3 channels)", {In<float>(), In<float>(), In<float>(), Out<float>(3)},
             [](unsigned n, void* const* p) {
               // The export takes a table of channel pointers, built here from the guarded
               // buffers. The table itself is an ordinary local of three entries; a null buffer
               // shows up in it as a null channel.
               float const* const planar[] = {As<float const>(p[0]), As<float const>(p[1]), As<float const>(p[2])};
               // The channel count goes first, then the frames. Four frames of three channels fill
               // 12 values, which is why the output is declared with three per count.
               u::Interleave(3, n, planar, As<float>(p[3]));
               return 0.0;
             })
          .HugeServed(),
      Of<void(unsigned, float const*, float const*, float*)>("Interleave", u::Interleave).Pairs(2).HugeServed(),
      Shaped("Deinterleave(3 channels)", {In<float>(3), Out<float>(), Out<float>(), Out<float>()},
             [](unsigned n, void* const* p) {
               // The mirror image: one input with three values per frame and three outputs with
               // one each. The entries are pointers to writable samples, but the table is const.
               float* const planar[] = {As<float>(p[1]), As<float>(p[2]), As<float>(p[3])};
               // Each output is a guarded buffer of its own, so a channel that runs over is caught
               // even when the other two keep to their sizes.
               u::Deinterleave(3, n, As<float const>(p[0]), planar);
               return 0.0;
             })
          .HugeServed(),
      Of<void(unsigned, float const*, float*, float*)>("Deinterleave", u::Deinterleave).Pairs(0).HugeServed(),

      // FFT states and transforms
      States<t::FFTState_Float>("FFTInit, FFTGetBufSize, FFTFree"),
      States<t::FFTState_Double>("FFTInit, FFTGetBufSize, FFTFree"),
      States<t::FFTState_Complex_Float_Interleaved>("FFTInit, FFTGetBufSize, FFTFree"),
      States<t::FFTState_Complex_Float_Deinterleaved>("FFTInit, FFTGetBufSize, FFTFree"),
      States<t::FFTState_Complex_Double_Interleaved>("FFTInit, FFTGetBufSize, FFTFree"),
      States<t::FFTState_Complex_Double_Deinterleaved>("FFTInit, FFTGetBufSize, FFTFree"),
      Transform<void(float const*, float*, t::FFTState_Float*, unsigned char*)>("FFTFwd", t::FFTFwd, {0, 2}),
      Transform<void(float const*, float*, t::FFTState_Float*, unsigned char*)>("FFTInv", t::FFTInv, {2, 0}),
      Transform<void(double const*, double*, t::FFTState_Double*, unsigned char*)>("FFTFwd", t::FFTFwd, {0, 2}),
      Transform<void(double const*, double*, t::FFTState_Double*, unsigned char*)>("FFTInv", t::FFTInv, {2, 0}),
      Transform<void(C32 const*, C32*, t::FFTState_Complex_Float_Interleaved*, unsigned char*)>("FFTFwd", t::FFTFwd),
      Transform<void(C32 const*, C32*, t::FFTState_Complex_Float_Interleaved*, unsigned char*)>("FFTInv", t::FFTInv),
      Transform<void(C64 const*, C64*, t::FFTState_Complex_Double_Interleaved*, unsigned char*)>("FFTFwd", t::FFTFwd),
      Transform<void(C64 const*, C64*, t::FFTState_Complex_Double_Interleaved*, unsigned char*)>("FFTInv", t::FFTInv),
      Transform<void(float const*, float const*, float*, float*, t::FFTState_Complex_Float_Deinterleaved*,
                     unsigned char*)>("FFTFwd", t::FFTFwd),
      Transform<void(float const*, float const*, float*, float*, t::FFTState_Complex_Float_Deinterleaved*,
                     unsigned char*)>("FFTInv", t::FFTInv),
      Transform<void(double const*, double const*, double*, double*, t::FFTState_Complex_Double_Deinterleaved*,
                     unsigned char*)>("FFTFwd", t::FFTFwd),
      Transform<void(double const*, double const*, double*, double*, t::FFTState_Complex_Double_Deinterleaved*,
                     unsigned char*)>("FFTInv", t::FFTInv),

      // Windows
      Of<void(unsigned, float const*, float*)>("WindowBartlett", u::WindowBartlett),
      Of<void(unsigned, double const*, double*)>("WindowBartlett", u::WindowBartlett),
      Of<void(unsigned, float const*, float*)>("WindowHann", u::WindowHann),
      Of<void(unsigned, double const*, double*)>("WindowHann", u::WindowHann),
      Of<void(unsigned, float const*, float*)>("WindowHamming", u::WindowHamming),
      Of<void(unsigned, double const*, double*)>("WindowHamming", u::WindowHamming),
      Of<void(unsigned, float const*, float*, float)>("WindowBlackman", u::WindowBlackman),
      Of<void(unsigned, double const*, double*, float)>("WindowBlackman", u::WindowBlackman),
      Of<void(unsigned, float const*, float*, float)>("WindowKaiser", u::WindowKaiser),
      Of<void(unsigned, double const*, double*, float)>("WindowKaiser", u::WindowKaiser),

      // Dot product and the convolution's work size, over either length
      Of<float(unsigned, float const*, float const*)>("DotProduct", u::DotProduct),
      Of<double(unsigned, double const*, double const*)>("DotProduct", u::DotProduct),
      Of<unsigned long long(unsigned, unsigned)>("ConvolutionWorkBufferSize", u::ConvolutionWorkBufferSize),
      Shaped("ConvolutionWorkBufferSize(second length)", {},
             [](unsigned n, void* const*) { return static_cast<double>(u::ConvolutionWorkBufferSize(5, n)); }),

      // Filter states
      FirStateRow(),
      FirBlockRow(1),
      FirBlockRow(5),
      IirStateRow<float>(false),
      IirStateRow<float>(true),
      IirStateRow<double>(false),
      IirStateRow<double>(true),
  };
  // Adds 23 rows for each sample type: 12 for convolution, 2 for sampling, 4 for the IIR blocks, 3
  // for the MRF states and 2 for the MRF processing. A new row builder has to be listed here, once
  // for each type, or its rows are never run.
  for (auto const& more : {ConvolutionRows<float>(), ConvolutionRows<double>(), SamplingRows<float>(),
                           SamplingRows<double>(), IirBlockRows<float>(), IirBlockRows<double>(), MrfStateRows<float>(),
                           MrfStateRows<double>(), MrfProcessRows<float>(),
                           MrfProcessRows<double>()}) {
    // Copies the rows, as the elements of an initializer list are const and cannot be moved from.
    rows.insert(rows.end(), more.begin(), more.end());
  }
  return rows;
}

// The whole table is one test, so the row names have to tell the failures apart.
TEST(Hostile, EveryExportStaysInsideItsBuffersAndRefusesCleanly) { testing::hostile::ExpectSafe(Rows()); }

// The driver itself: each row that strays is reported with what it did, and the run goes on.
void StoreOne(unsigned n, void* const* p, std::size_t at) {
  // Behaves like a well-made export up to the index: zero, counts from 0x80000000 up and null
  // buffers are left alone. Only `at` decides whether the store strays. An index computed as n - 1
  // wraps for a count of zero, but it is then never used.
  if (n != 0 && n < 0x80000000u && p[0] != nullptr && p[1] != nullptr) As<float>(p[1])[at] = 1.0f;
}

// Runs the driver on rows that are meant to fail and returns its messages as text, so that those
// failures do not count against the calling test.
std::string Reported(std::vector<Row> const& rows) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter const reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    // The reporter catches only what is reported on this thread. The block ends right after the
    // call, which puts the usual reporter back before the results are read.
    testing::hostile::ExpectSafe(rows);
  }
  std::string text;
  // Joins the messages into one string, so a search covers all rows at once but does not tell
  // which message a text came from.
  for (int i = 0; i < results.size(); ++i) text += results.GetTestPartResult(i).message();
  return text;
}

// Six rows break one rule each and the seventh keeps them all. Rows that die stand before rows
// that do not, so the later reports show that a dead child does not end the run.
TEST(Hostile, ReportsEveryStrayRowAndGoesOn) {
  // With n values in the buffer, index n is the first one past the end. The index of size_t -1
  // wraps in the address arithmetic and lands one float before the start.
  std::string const reported = Reported({
      Shaped("one past the end", {In<float>(), Out<float>()},
             [](unsigned n, void* const* p) { return StoreOne(n, p, n), 0.0; }),
      Shaped("before the start", {In<float>(), Out<float>()},
             [](unsigned n, void* const* p) { return StoreOne(n, p, static_cast<std::size_t>(-1)), 0.0; }),
      Shaped("reads past", {In<float>()},
             [](unsigned n, void* const* p) {
               // Reads one value past the end. It is returned as the result, so the read is really
               // needed and cannot be dropped as unused.
               return n != 0 && n < 0x80000000u && p[0] != nullptr ? double{As<float const>(p[0])[n]} : 0.0;
             }),
      Shaped("writes when refused", {Out<float>()},
             [](unsigned, void* const* p) {
               // Checks for null but not for the count, so it also writes when the count is zero
               // or too large and the call should have been refused.
               if (p[0] != nullptr) As<float>(p[0])[0] = 1.0f;
               return 0.0;
             }),
      Shaped("wrong result", {In<float>()}, [](unsigned, void* const*) { return 1.0; }),
      Shaped("writes its input", {In<float>()},
             [](unsigned n, void* const* p) {
               // The store is within bounds and the count is valid; the fault is that the buffer
               // was declared as an input.
               if (n != 0 && n < 0x80000000u && p[0] != nullptr) As<float>(p[0])[0] = 1.0f;
               return 0.0;
             }),
      Shaped("stays inside", {In<float>(), Out<float>()},
             [](unsigned n, void* const* p) { return StoreOne(n, p, n - 1), 0.0; }),
  });
  // Each text is searched for on its own. The name of a row shows that the row was reported, and
  // the phrase beside it that this kind of fault was recognised.
  for (char const* expected :
       {"one past the end: died", "output 1 written out of bounds",
        "before the start: died", "reads past: died", "writes when refused: ", "written by a refused call",
        "wrong result: ", "not the fixed result", "writes its input: ", "input 0 written"}) {
    // The whole report is added to the message, since a missing text alone would not show what the
    // driver said instead.
    EXPECT_NE(reported.find(expected), std::string::npos) << expected << " in\n" << reported;
  }
  // This row writes the last value, at n - 1, so a check that is off by one would report it. Its
  // name must not occur anywhere in the report.
  EXPECT_EQ(reported.find("stays inside"), std::string::npos) << reported;
}

}  // namespace
}  // namespace velsig
