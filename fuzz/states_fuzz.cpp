// Fuzz target: random sequences of calls on the library's states (the FFT and filter states),
// with random arguments, valid and not. Up to four states live at once; each step makes one (its Init, with an order or
// parameters the input chooses, refused ones among them), frees one, or makes a call on one.
// Every call runs on a variant the input chooses and is checked: a refused call leaves its
// outputs as they were, any other agrees with the same call on the portable variant (within the
// rounding of a transform, whose variants group its arithmetic differently) and writes nothing
// else, and no call touches memory outside its buffers (AddressSanitizer: every buffer ends where
// its data ends).
//
// A family of states joins with a subclass of State (its Init in the constructor, its Free in the
// destructor, its calls in Step) and a line in kFamilies.

#include "fuzz.h"

#include "support/fft_harness.h"

#include "engine/fft/fft.h"
#include "transform/fft_state.h"

#include <velsig/filter.h>
#include <velsig/transform.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

namespace velsig::fuzz {
namespace {

class State {
 public:
  virtual ~State() = default;
  virtual void Step(Input& in) = 0;
};
using MakeState = std::unique_ptr<State> (*)(Input& in);

// ---- FFT states -----------------------------------------------------------------------------

// The largest order the fuzzer sets up: larger plans only take longer.
constexpr unsigned kLargestOrder = 12;

template <typename T>
double Rms(std::vector<T> const& v) {
  double sum = 0;
  for (T x : v) sum += static_cast<double>(x) * x;
  return v.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(v.size()));
}

template <typename T>
double LargestDifference(std::vector<T> const& a, std::vector<T> const& b) {
  double largest = 0;
  for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::fabs(static_cast<double>(a[i]) - b[i]));
  return largest;
}

template <class S>
class FftState final : public State {
  using K = testing::fft::KindOf<S>;
  using T = typename K::T;

 public:
  explicit FftState(Input& in) {
    order_ = in.Below(kLargestOrder + 1);
    ready_ = !in.OneIn(8);
    if (!ready_) {
      // Orders the engine refuses: just above the kind's largest, up to 30, then 31 and beyond.
      unsigned const first = static_cast<unsigned>(engine::fft::MaxOrder(S::kKind)) + 1;
      static constexpr unsigned kBeyond[] = {31, 32, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
      unsigned const order = in.Below(2) == 0 && first <= 30 ? first + in.Below(31 - first)
                                                             : kBeyond[in.Below(std::size(kBeyond))];
      FFTInit(&state_, order);
      order_ = in.Below(5);  // the buffers a caller might pass to it
    } else {
      FFTInit(&state_, order_);
    }
    Require(state_ != nullptr, "FFTInit stores a state");
    FFTGetBufSize(state_, &work_size_);
    Require(ready_ || work_size_ == 0, "a refused order needs no work buffer");
  }
  ~FftState() override { FFTFree(state_); }

  void Step(Input& in) override {
    if (in.OneIn(8)) {
      unsigned size = 12345;
      FFTGetBufSize(state_, &size);
      Require(size == work_size_, "FFTGetBufSize answers the same every time");
      NullStateArguments();
      return;
    }
    Transform(in);
  }

 private:
  std::size_t n() const { return std::size_t{1} << order_; }

  // The elements of the first (or only) array of the source and of the destination.
  std::size_t SourceSize(bool inverse) const {
    return K::kDeinterleaved ? n() : (K::kReal ? (inverse ? n() + 2 : n()) : 2 * n());
  }
  std::size_t DestinationSize(bool inverse) const {
    return K::kDeinterleaved ? n() : (K::kReal ? (inverse ? n() : n() + 2) : 2 * n());
  }
  // The elements a transform writes: the real forward of one point writes two.
  std::size_t Written(bool inverse) const {
    return K::kReal && !inverse && n() == 1 ? 2 : DestinationSize(inverse);
  }

  // The work buffer of a call: exactly the size asked for, at an alignment the input chooses.
  struct Work {
    std::vector<unsigned char> storage;
    unsigned char* data = nullptr;
  };
  Work MakeWork(std::size_t skew) const {
    Work work;
    work.storage.resize(skew + work_size_);
    work.data = work_size_ == 0 ? nullptr : work.storage.data() + skew;
    return work;
  }

  void Transform(Input& in) {
    bool const inverse = in.Below(2) == 1;
    bool const in_place = in.OneIn(3);
    bool const null_work = in.OneIn(8);
    // 1 + which data pointer is null (source, destination, and for deinterleaved data the
    // imaginary parts), or 0.
    uint32_t const null_data = in.OneIn(16) ? 1 + in.Below(K::kDeinterleaved ? 4 : 2) : 0;
    std::size_t const skew = in.Below(64);
    int64_t const target = ChooseVariant(in);

    // In place, one array of each pair holds the source and then the destination.
    std::size_t const size = in_place ? std::max(SourceSize(inverse), DestinationSize(inverse)) : 0;
    std::vector<T> src_a(in_place ? size : SourceSize(inverse)), src_b(K::kDeinterleaved ? n() : 0);
    Fill(in, src_a.data(), SourceSize(inverse), true);
    Fill(in, src_b.data(), src_b.size(), true);
    std::vector<T> before_a(DestinationSize(inverse)), before_b(src_b.size());
    Fill(in, before_a.data(), before_a.size());
    Fill(in, before_b.data(), before_b.size());

    // The portable variant, out of place, with its own work buffer.
    Use(PortableVariant());
    std::vector<T> expected_a = before_a, expected_b = before_b;
    Work work = MakeWork(0);
    testing::fft::Transform(state_, inverse, src_a.data(), src_b.data(), expected_a.data(), expected_b.data(), work.data);

    // The chosen variant, in the chosen form.
    Use(target);
    std::vector<T> a = in_place ? src_a : before_a, b = in_place ? src_b : before_b;
    Work chosen_work = MakeWork(skew);
    auto const pointer = [&](std::vector<T>& v, uint32_t which) { return null_data == which || v.empty() ? nullptr : v.data(); };
    T const* const from_a = in_place ? a.data() : src_a.data();
    T const* const from_b = in_place ? b.data() : src_b.data();
    testing::fft::Transform(state_, inverse, null_data == 1 ? nullptr : from_a,
                            null_data == 3 || src_b.empty() ? nullptr : from_b, pointer(a, 2), pointer(b, 4),
                            null_work ? nullptr : chosen_work.data);

    bool const refused = !ready_ || null_data != 0 || (null_work && work_size_ != 0);
    std::vector<T> const& unchanged_a = in_place ? src_a : before_a;
    std::vector<T> const& unchanged_b = in_place ? src_b : before_b;
    if (refused) {
      Require(SameBits(a, unchanged_a) && SameBits(b, unchanged_b), "a refused transform writes nothing");
      return;
    }
    // Out of place the whole destination is compared, what the transform leaves alone included.
    if (!in_place) {
      Require(std::memcmp(expected_a.data() + Written(inverse), a.data() + Written(inverse),
                          (a.size() - Written(inverse)) * sizeof(T)) == 0,
              "a transform writes nothing past its output");
    }
    // The variants group the same arithmetic differently: each output lies within the rounding of
    // the transform, at the scale of the whole result.
    expected_a.resize(Written(inverse));
    a.resize(Written(inverse));
    double const scale = std::max(Rms(expected_a), Rms(expected_b));
    double const allowed = 4.0 * (order_ + 1) * std::numeric_limits<T>::epsilon() * scale;
    double const off = std::max(LargestDifference(expected_a, a), LargestDifference(expected_b, b));
    Require(off <= allowed, "every variant and form transforms as the portable variant does out of place");
  }

  // A null state given to a transform or to FFTGetBufSize, a null size pointer and a null
  // out-pointer given to FFTInit: each refused, nothing written.
  void NullStateArguments() {
    std::vector<T> src(SourceSize(false) + 2 * n()), dst(src.size());
    std::vector<T> const before = dst;
    testing::fft::Transform(static_cast<S*>(nullptr), false, src.data(), src.data() + n(), dst.data(),
                            dst.data() + n(), nullptr);
    Require(SameBits(dst, before), "a transform without a state writes nothing");
    unsigned size = 12345;
    FFTGetBufSize(static_cast<S const*>(nullptr), &size);
    Require(size == 12345, "FFTGetBufSize without a state writes nothing");
    FFTGetBufSize(state_, nullptr);
    FFTInit(static_cast<S**>(nullptr), order_);
  }

  S* state_ = nullptr;
  unsigned order_ = 0;
  bool ready_ = true;
  unsigned work_size_ = 0;
};

template <class S>
std::unique_ptr<State> MakeFft(Input& in) {
  return std::make_unique<FftState<S>>(in);
}

// ---- Filter states --------------------------------------------------------------------------

// A filter gives the same bits on every variant and for any split of its signal into blocks and
// single samples. So each filter state has a twin made with the same arguments: every accepted
// call runs on the twin on the portable variant, in one block, and on the state itself on a
// variant and in a form the input chooses, and the two agree to the bit (any NaN matching any
// NaN: random filters overflow). A call that must be refused goes to the state alone: it writes
// nothing, and the next comparison with the twin shows it left the state as it was. A refused
// Init leaves no state, and every call on the null state is refused the same way.

using namespace filter;

template <typename T>
bool SameValues(std::vector<T> const& a, std::vector<T> const& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::isnan(a[i]) && std::isnan(b[i])) continue;
    if (std::memcmp(&a[i], &b[i], sizeof(T)) != 0) return false;
  }
  return true;
}

// Counts and lengths past the range every filter call and Init refuses.
constexpr unsigned kRefusedCounts[] = {0, 0x80000000u, 0x80000001u, 0xFFFFFFFFu};
unsigned RefusedCount(Input& in) { return kRefusedCounts[in.Below(std::size(kRefusedCounts))]; }

// Mostly short, sometimes up to `longest`.
unsigned Length(Input& in, unsigned longest) { return 1 + in.Below(in.OneIn(4) ? longest : std::min(longest, 40u)); }

template <typename T>
std::vector<T> Values(Input& in, std::size_t n, bool finite = false) {
  std::vector<T> v(n);
  Fill(in, v.data(), n, finite);
  return v;
}

// A record an Init must leave in place when it refuses (the IIR and multi-rate Inits): never used.
template <class S>
S* Untouched() {
  static unsigned char record;
  return reinterpret_cast<S*>(&record);
}

// A filter state and its twin, with what every family does on them: the run of one block on both
// (Block), and the calls on a null state.
template <class S>
class Twins : public State {
 protected:
  bool Ready() const { return state_ != nullptr; }

  // One block of `count` through `filter(state, count, src, dst)`: on the twin out of place on the
  // portable variant, and on the state on a variant the input chooses, in place where `in_place`
  // (src == dst, the block's buffer receiving the output). Now and then a pointer is null (in place
  // both); then, or when `refused` (no state, a count out of range), the call goes to the state
  // alone and writes nothing. `outputs` is the size of the destination out of place.
  template <typename T, class Filter>
  void Block(Input& in, Filter&& filter, unsigned count, std::vector<T> const& src, std::size_t outputs,
             bool in_place, bool refused, char const* what) {
    std::vector<T> const before = Values<T>(in, outputs);
    bool const null_pointer = in.OneIn(8);
    bool const null_src = null_pointer && (in_place || in.Below(2) == 0), null_dst = null_pointer && (in_place || !null_src);
    refused = refused || null_pointer;
    int64_t const target = ChooseVariant(in);
    std::vector<T> expected = before;
    if (!refused) {
      Use(PortableVariant());
      filter(twin_, count, src.data(), expected.data());
    }
    Use(target);
    std::vector<T> got = in_place ? src : before;
    T const* const from = null_src ? nullptr : (in_place ? got.data() : src.data());
    filter(state_, count, from, null_dst ? nullptr : got.data());
    if (refused) {
      Require(SameBits(got, in_place ? src : before), "a refused filter call writes nothing");
      return;
    }
    Require(SameValues(got, expected), what);
  }

  // The delay line of `length` values read back through `get(state, dly)` (and into a null
  // pointer), then set through `set(state, dly)` on both to random values or, given none, zeros.
  template <typename T, class Get, class Set>
  void DelayLine(Input& in, std::size_t length, Get&& get, Set&& set) {
    std::vector<T> got = Values<T>(in, length), expected = got;
    std::vector<T> const before = got;
    get(state_, got.data());
    get(state_, static_cast<T*>(nullptr));
    if (!Ready()) {
      Require(SameBits(got, before), "reading the delay line without a state writes nothing");
    } else {
      get(twin_, expected.data());
      Require(SameValues(got, expected), "the delay line agrees with the portable variant's");
    }
    std::vector<T> const dly = Values<T>(in, length);
    T const* const to = in.OneIn(3) || dly.empty() ? nullptr : dly.data();
    set(state_, to);
    if (Ready()) set(twin_, to);
  }

  // Samples one at a time through `one(state, x)` on a variant the input chooses, against one
  // block through `block(state, count, src, dst)` on the twin on the portable variant. Without a
  // state each answers 0.
  template <typename T, class One, class Block>
  void Samples(Input& in, One&& one, Block&& block) {
    unsigned const count = Length(in, 200);
    std::vector<T> const x = Values<T>(in, count);
    std::vector<T> got(count), expected(count);
    if (Ready()) {
      Use(PortableVariant());
      block(twin_, count, x.data(), expected.data());
    }
    Use(ChooseVariant(in));
    for (unsigned i = 0; i < count; ++i) got[i] = one(state_, x[i]);
    Require(SameValues(got, expected), "single samples give the bits of one block on the portable variant");
  }

  S* state_ = nullptr;
  S* twin_ = nullptr;
};

class FirState final : public Twins<FIRState_Float> {
 public:
  explicit FirState(Input& in) {
    bool const refused = in.OneIn(8);
    taps_len_ = refused ? RefusedCount(in) : Length(in, 300);
    unsigned const size = refused ? 1 + in.Below(8) : taps_len_;  // what a caller might pass
    bool const null_taps = !refused && in.OneIn(16);
    std::vector<float> const taps = Values<float>(in, size), dly = Values<float>(in, size - 1);
    float const* const history = in.Below(2) == 0 || dly.empty() ? nullptr : dly.data();
    if (in.OneIn(16)) FIRInit(nullptr, taps.data(), taps_len_, history);  // does nothing
    state_ = Untouched<FIRState_Float>();
    FIRInit(&state_, null_taps ? nullptr : taps.data(), taps_len_, history);
    if (refused || null_taps) {
      Require(state_ == nullptr, "a refused FIRInit stores null");
      taps_len_ = size;
      return;
    }
    Require(state_ != nullptr && state_ != Untouched<FIRState_Float>(), "FIRInit stores a state");
    FIRInit(&twin_, taps.data(), taps_len_, history);
  }
  ~FirState() override {
    FIRFree(state_);
    FIRFree(twin_);
  }

  void Step(Input& in) override {
    switch (in.Below(6)) {
      case 0: {  // no taps (refused), then new taps to both; the delay lines stay
        std::vector<float> const taps = Values<float>(in, taps_len_);
        FIRSetTaps(state_, nullptr);
        if (in.OneIn(2)) return;
        FIRSetTaps(state_, taps.data());
        if (Ready()) FIRSetTaps(twin_, taps.data());
        return;
      }
      case 1:
        DelayLine<float>(
            in, taps_len_ - 1, [](FIRState_Float const* s, float* d) { FIRGetDlyLine(s, d); },
            [](FIRState_Float* s, float const* d) { FIRSetDlyLine(s, d); });
        return;
      case 2:
        Samples<float>(
            in, [](FIRState_Float* s, float x) { return FIR(s, x); },
            [](FIRState_Float* s, unsigned c, float const* src, float* dst) { FIR(s, c, src, dst); });
        return;
      case 3:  // the calls without a state
        NullState(in);
        return;
      default: {  // a block, refused or not
        bool const refused_count = in.OneIn(8);
        unsigned const count = refused_count ? RefusedCount(in) : Length(in, 2000);
        std::size_t const n = refused_count ? 1 + in.Below(8) : count;  // the buffers a caller might pass
        Block<float>(in, [](FIRState_Float* s, unsigned c, float const* src, float* dst) { FIR(s, c, src, dst); },
                     count, Values<float>(in, n), n, in.OneIn(3), !Ready() || refused_count,
                     "a block agrees with the portable variant's");
        return;
      }
    }
  }

 private:
  void NullState(Input& in) {
    std::vector<float> buffer = Values<float>(in, 1 + in.Below(64));
    std::vector<float> const before = buffer;
    Require(FIR(nullptr, 1.0f) == 0.0f, "FIR without a state answers 0");
    FIR(nullptr, static_cast<unsigned>(buffer.size()), before.data(), buffer.data());
    FIRGetDlyLine(nullptr, buffer.data());
    Require(SameBits(buffer, before), "FIR calls without a state write nothing");
    FIRSetDlyLine(nullptr, before.data());
    FIRSetTaps(nullptr, before.data());
    FIRFree(nullptr);
  }

  unsigned taps_len_ = 0;
};

template <typename T, class S>
class IirState final : public Twins<S> {
  using Twins<S>::state_;
  using Twins<S>::twin_;
  using Twins<S>::Ready;

 public:
  explicit IirState(Input& in) {
    cascade_ = in.Below(2) == 1;
    bool const refused_size = in.OneIn(16);
    n_ = refused_size ? RefusedCount(in) : Length(in, 24);
    unsigned const shape = refused_size ? 1 + in.Below(4) : n_;
    std::vector<T> taps = Taps(in, shape);
    std::vector<T> const dly = Values<T>(in, DelayLength(shape));
    T const* const history = in.Below(2) == 0 ? nullptr : dly.data();
    bool const null_taps = in.OneIn(16);
    if (in.OneIn(16)) Init(nullptr, taps.data(), history);  // does nothing
    state_ = Untouched<S>();
    Init(&state_, null_taps ? nullptr : taps.data(), history);
    bool const refused = refused_size || null_taps || Refused(taps, shape);
    if (refused) {
      Require(state_ == Untouched<S>(), "a refused IIRInit leaves the state pointer as it was");
      state_ = nullptr;
      n_ = shape;
      return;
    }
    Require(state_ != Untouched<S>() && state_ != nullptr, "IIRInit stores a state");
    Init(&twin_, taps.data(), history);
  }
  ~IirState() override {
    IIRFree(state_);
    IIRFree(twin_);
  }

  void Step(Input& in) override {
    switch (in.Below(6)) {
      case 0:
        if constexpr (std::is_same_v<T, double>) {  // new taps; refused ones to the state alone
          std::vector<T> const taps = Taps(in, n_);
          if (in.OneIn(8)) {
            IIRSetTaps(state_, nullptr);
            return;
          }
          IIRSetTaps(state_, taps.data());
          if (!Refused(taps, n_) && Ready()) IIRSetTaps(twin_, taps.data());
        }
        return;
      case 1:
        this->template DelayLine<T>(
            in, DelayLength(n_), [](S const* s, T* d) { IIRGetDlyLine(s, d); },
            [](S* s, T const* d) { IIRSetDlyLine(s, d); });
        return;
      case 2:
        this->template Samples<T>(
            in, [](S* s, T x) { return IIR(x, s); },
            [](S* s, unsigned c, T const* src, T* dst) { IIR(c, src, dst, s); });
        return;
      case 3:
        NullState(in);
        return;
      default: {
        bool const refused_count = in.OneIn(8);
        unsigned const count = refused_count ? RefusedCount(in) : Length(in, 2000);
        std::size_t const n = refused_count ? 1 + in.Below(8) : count;
        bool const in_place = in.OneIn(3);
        auto const filter = [](S* s, unsigned c, T const* src, T* dst) {
          if (src == dst) {
            IIR_InPlace(c, dst, s);
          } else {
            IIR(c, src, dst, s);
          }
        };
        this->template Block<T>(in, filter, count, Values<T>(in, n), n, in_place, !Ready() || refused_count,
                                "a block agrees with the portable variant's");
        return;
      }
    }
  }

 private:
  std::size_t TapsLength(unsigned shape) const { return cascade_ ? 6 * std::size_t{shape} : 2 * (std::size_t{shape} + 1); }
  std::size_t DelayLength(unsigned shape) const { return cascade_ ? 2 * std::size_t{shape} : shape; }

  // Random taps, now and then with a zero a0 (or in a cascade a zero b0) somewhere.
  std::vector<T> Taps(Input& in, unsigned shape) const {
    std::vector<T> taps = Values<T>(in, TapsLength(shape), !in.OneIn(8));
    if (in.OneIn(8)) {
      std::size_t const section = in.Below(cascade_ ? shape : 1);
      taps[cascade_ ? 6 * section + (in.Below(2) == 0 ? 0 : 3) : shape + 1] = T(0);
    }
    return taps;
  }
  bool Refused(std::vector<T> const& taps, unsigned shape) const {
    if (!cascade_) return taps[shape + 1] == T(0);
    for (unsigned s = 0; s < shape; ++s) {
      if (taps[6 * s] == T(0) || taps[6 * s + 3] == T(0)) return true;
    }
    return false;
  }
  void Init(S** state, T const* taps, T const* dly) const {
    if (cascade_) {
      IIRInit_BiQuad(state, taps, n_, dly);
    } else {
      IIRInit(state, taps, n_, dly);
    }
  }

  void NullState(Input& in) {
    std::vector<T> buffer = Values<T>(in, 1 + in.Below(64));
    std::vector<T> const before = buffer;
    Require(IIR(T(1), static_cast<S*>(nullptr)) == T(0), "IIR without a state answers 0");
    IIR(static_cast<unsigned>(buffer.size()), before.data(), buffer.data(), static_cast<S*>(nullptr));
    IIR_InPlace(static_cast<unsigned>(buffer.size()), buffer.data(), static_cast<S*>(nullptr));
    IIRGetDlyLine(static_cast<S const*>(nullptr), buffer.data());
    Require(SameBits(buffer, before), "IIR calls without a state write nothing");
    IIRSetDlyLine(static_cast<S*>(nullptr), before.data());
    if constexpr (std::is_same_v<T, double>) IIRSetTaps(static_cast<S*>(nullptr), before.data());
    IIRFree(static_cast<S*>(nullptr));
  }

  bool cascade_ = false;
  unsigned n_ = 0;
};

template <typename T, class S>
class MrfState final : public Twins<S> {
  using Twins<S>::state_;
  using Twins<S>::twin_;
  using Twins<S>::Ready;
  using Delay = typename brenlo::utility::SmallBlockAllocator::vector<T>;

 public:
  explicit MrfState(Input& in) {
    if (in.OneIn(8)) {
      up_ = 147;
      down_ = 160;
      if (in.Below(2) == 0) std::swap(up_, down_);
    } else {
      up_ = Length(in, 64);
      down_ = Length(in, 64);
    }
    unsigned taps_len = 1 + in.Below(std::min(up_ * 12, 2000u));
    unsigned up_phase = in.Below(up_), down_phase = in.Below(down_);
    std::vector<T> const taps = Values<T>(in, taps_len);
    std::size_t const delay = (taps_len + up_ - 1) / up_;
    std::size_t const kept = std::array<std::size_t, 4>{0, 1 + in.Below(static_cast<uint32_t>(delay)), delay,
                                                        delay + 1 + in.Below(8)}[in.Below(4)];
    std::vector<T> const history = Values<T>(in, kept);
    Delay const dly(history.begin(), history.end());
    carries_ = kept != 0;

    // Out of range: a factor of 0 or 2^31 and more, a phase at or past its factor, no taps.
    unsigned up = up_, down = down_;
    bool refused = true, null_taps = false;
    switch (in.OneIn(8) ? 1 + in.Below(5) : 0) {
      case 0: refused = false; break;
      case 1: (in.Below(2) == 0 ? up : down) = RefusedCount(in); break;
      case 2: up_phase = up_ + in.Below(3); break;
      case 3: down_phase = down_ + in.Below(3); break;
      case 4: taps_len = RefusedCount(in); break;
      default: null_taps = true; break;
    }
    T const* const from = null_taps ? nullptr : taps.data();
    if (in.OneIn(16)) MRFInit(static_cast<S**>(nullptr), up, down, from, taps_len, dly, up_phase, down_phase);
    state_ = Untouched<S>();
    MRFInit(&state_, up, down, from, taps_len, dly, up_phase, down_phase);
    if (refused) {
      Require(state_ == Untouched<S>(), "a refused MRFInit leaves the state pointer as it was");
      state_ = nullptr;
      return;
    }
    Require(state_ != Untouched<S>() && state_ != nullptr, "MRFInit stores a state");
    MRFInit(&twin_, up, down, from, taps_len, dly, up_phase, down_phase);
  }
  ~MrfState() override {
    MRFFree(state_);
    MRFFree(twin_);
  }

  void Step(Input& in) override {
    if (in.OneIn(8)) {
      NullState(in);
      return;
    }
    bool const refused_count = in.OneIn(8);
    unsigned const most = std::max(1u, 4096 / std::max(up_, down_));
    unsigned const count = refused_count ? RefusedCount(in) : Length(in, most);
    bool const sane = !refused_count;
    std::size_t const iterations = sane ? count : 1 + in.Below(4);
    // With a history the filter carries it across calls: the state may take the block in two.
    unsigned const first = carries_ && sane && count > 1 && in.OneIn(2) ? 1 + in.Below(count - 1) : 0;
    auto const filter = [this, first](S* s, unsigned c, T const* src, T* dst) {
      if (s != state_ || first == 0) {
        MRFProcess(src, dst, c, s);
        return;
      }
      MRFProcess(src, dst, first, s);
      MRFProcess(src == nullptr ? nullptr : src + std::size_t{first} * down_,
                 dst == nullptr ? nullptr : dst + std::size_t{first} * up_, c - first, s);
    };
    this->template Block<T>(in, filter, count, Values<T>(in, iterations * down_), iterations * up_, false,
                            !Ready() || !sane, "a block agrees with the portable variant's");
  }

 private:
  void NullState(Input& in) {
    std::vector<T> buffer = Values<T>(in, 1 + in.Below(64));
    std::vector<T> const before = buffer;
    MRFProcess(before.data(), buffer.data(), 1, static_cast<S*>(nullptr));
    Require(SameBits(buffer, before), "MRFProcess without a state writes nothing");
    MRFFree(static_cast<S*>(nullptr));
  }

  unsigned up_ = 1, down_ = 1;
  bool carries_ = false;
};

template <class F>
std::unique_ptr<State> Make(Input& in) {
  return std::make_unique<F>(in);
}

// ---- The families ---------------------------------------------------------------------------

MakeState const kFamilies[] = {
    &MakeFft<transform::FFTState_Float>,
    &MakeFft<transform::FFTState_Double>,
    &MakeFft<transform::FFTState_Complex_Float_Interleaved>,
    &MakeFft<transform::FFTState_Complex_Float_Deinterleaved>,
    &MakeFft<transform::FFTState_Complex_Double_Interleaved>,
    &MakeFft<transform::FFTState_Complex_Double_Deinterleaved>,
    &Make<FirState>,
    &Make<IirState<float, IIRState_Float>>,
    &Make<IirState<double, IIRState_Double>>,
    &Make<MrfState<float, MRFState_Float>>,
    &Make<MrfState<double, MRFState_Double>>,
};

}  // namespace
}  // namespace velsig::fuzz

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
  using namespace velsig::fuzz;
  Input in(data, size);
  std::vector<std::unique_ptr<State>> live;
  for (int step = 0; step < 64 && !in.Exhausted(); ++step) {
    uint32_t const action = in.Below(8);
    if (live.empty() || (action == 0 && live.size() < 4)) {
      live.push_back(kFamilies[in.Below(std::size(kFamilies))](in));
    } else if (action == 1) {
      live.erase(live.begin() + in.Below(static_cast<uint32_t>(live.size())));
    } else {
      live[in.Below(static_cast<uint32_t>(live.size()))]->Step(in);
    }
  }
  return 0;
}
